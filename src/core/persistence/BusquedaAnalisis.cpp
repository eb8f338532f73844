#include "persistence/BusquedaAnalisis.h"

#include "persistence/UDMCommon.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <array>

namespace {

// One column's value as the row holds it: a NULL stays empty.
void leer(const QVariant& v, qint64& f) {
    f = v.toLongLong();
}
void leer(const QVariant& v, std::optional<qint64>& f) {
    if (!v.isNull()) f = v.toLongLong();
}
void leer(const QVariant& v, std::optional<double>& f) {
    if (!v.isNull()) f = v.toDouble();
}
void leer(const QVariant& v, std::optional<QString>& f) {
    if (!v.isNull()) f = v.toString();
}
void leer(const QVariant& v, std::optional<QDate>& f) {
    if (!v.isNull()) f = v.toDate();
}

// A column the file lacks reads as NULL.
QVariant valorEn(const QSqlQuery& q, int posicion) {
    return posicion < 0 ? QVariant() : q.value(posicion);
}

// A column as the main window takes it: a NULL number is 0, a NULL text empty
// text, a NULL date an invalid QDate.
void trasladar(const std::optional<double>& f, double& d) {
    d = f.value_or(0.0);
}
void trasladar(const std::optional<qint64>& f, double& d) {
    d = double(f.value_or(0));
}
void trasladar(const std::optional<QString>& f, QString& d) {
    d = f.value_or(QStringLiteral(""));
}
void trasladar(const std::optional<QDate>& f, QDate& d) {
    d = f.value_or(QDate());
}
void trasladar(const std::optional<double>& f, std::optional<double>& d) {
    d = f;
}

// The connection's LIKE folds accents and case on both sides (so "perez"
// finds "PÉREZ").
QVariant patron(const QString& texto) {
    return QVariant(u'%' + texto + u'%');
}

const QString kSinDatos = QStringLiteral("No hay datos disponibles para la consulta hecha.");

ResultadoBusqueda todo(TBusquedaAnalisis& b, Resultado r) {
    if (r.ok()) {
        const Resultado resto = b.leerTodo();
        if (!resto.ok()) r = resto;
    }
    ResultadoBusqueda res{r, r.ok() ? b.filas() : QList<FilaAnalisis>{}, b.filtro()};
    b.cerrar();
    return res;
}

} // namespace

bool ubicarColumnas(const QSqlRecord& r, PosicionesAnalisis& pos) {
    bool completas = true;
    for (std::size_t i = 0; i < kNumColumnasAnalisis; ++i) {
        const std::u16string_view n = kColumnasAnalisis[i].columna;
        pos[i] = r.indexOf(QString::fromUtf16(n.data(), n.size()));
        // Only the columns a newer version added may be missing.
        if (pos[i] < 0 && kColumnasAnalisis[i].tipo != TipoColumna::Opcional) completas = false;
    }
    return completas;
}

FilaAnalisis leerFilaAnalisis(const QSqlQuery& q, const PosicionesAnalisis& pos) {
    FilaAnalisis f;
    std::size_t i = 0;
#define DICTAGRO_LEER(tipo, miembro, ...) leer(valorEn(q, pos[i++]), f.miembro);
    DICTAGRO_ANALISIS_COLUMNAS(DICTAGRO_LEER)
#undef DICTAGRO_LEER
    return f;
}

void corregirFechas(FiltroAnalisis& f) {
    if (f.PorFecha && f.Hasta < f.Desde) f.Desde = f.Hasta;
}

Resultado TBusquedaAnalisis::buscar(TDMCommon& dm, const FiltroAnalisis& filtro) {
    cerrar();
    dm_ = &dm;
    filtro_ = filtro;
    corregirFechas(filtro_);
    const FiltroAnalisis& f = filtro_;
    parametros_ = {
        {QStringLiteral("prmPropietario"), patron(f.Propietario)},
        {QStringLiteral("prmLote"), patron(f.Lote)},
        {QStringLiteral("prmFinca"), patron(f.Finca)},
        {QStringLiteral("prmProvincia"), patron(f.Provincia)},
        {QStringLiteral("prmCanton"), patron(f.Canton)},
        {QStringLiteral("prmDistrito"), patron(f.Distrito)},
    };
    sentencia_ = Sentencias::BuscarAnalisis;
    if (f.PorFecha) {
        // Strict comparisons with the day before and the day after: whole
        // days, both ends included.
        sentencia_ = Sentencias::BuscarAnalisisFechas;
        parametros_.append({QStringLiteral("prmFechaDesde"), QVariant(f.Desde.addDays(-1))});
        parametros_.append({QStringLiteral("prmFechaHasta"), QVariant(f.Hasta.addDays(1))});
    }
    return ejecutar(true);
}

Resultado TBusquedaAnalisis::listarTodos(TDMCommon& dm) {
    cerrar();
    dm_ = &dm;
    sentencia_ = Sentencias::ListarAnalisis;
    return ejecutar(true);
}

Resultado TBusquedaAnalisis::refrescar() {
    if (!dm_) return Resultado::exito();
    return ejecutar(false);
}

Resultado TBusquedaAnalisis::ejecutar(bool avisarSinDatos) {
    consulta_.reset();
    filas_.clear();
    QSqlQuery q;
    Resultado r = dm_->abrirConsulta(q, sentencia_, parametros_);
    if (!r.ok()) return r;
    consulta_ = std::move(q);
    r = leerMas();
    if (r.ok() && avisarSinDatos && filas_.isEmpty()) return Resultado::informacion(kSinDatos);
    return r;
}

Resultado TBusquedaAnalisis::leerMas(qsizetype n) {
    if (!consulta_) return Resultado::exito();
    QSqlQuery& q = *consulta_;
    PosicionesAnalisis pos;
    if (!ubicarColumnas(q.record(), pos)) {
        consulta_.reset();
        return Resultado::error(
            QStringLiteral("La tabla Analisis_Suelo no tiene las columnas esperadas."));
    }
    for (qsizetype leidas = 0; leidas < n; ++leidas) {
        if (!q.next()) {
            // next() also ends on a failing step (a damaged page, say).
            const Resultado r = q.lastError().isValid()
                                    ? Resultado::error(TDMCommon::textoError(q.lastError()))
                                    : Resultado::exito();
            consulta_.reset(); // at its end: the snapshot is released
            return r;
        }
        filas_.append(leerFilaAnalisis(q, pos));
    }
    return Resultado::exito();
}

Resultado TBusquedaAnalisis::leerTodo() {
    while (consulta_) {
        const Resultado r = leerMas(4096);
        if (!r.ok()) return r;
    }
    return Resultado::exito();
}

void TBusquedaAnalisis::cerrar() {
    consulta_.reset();
    filas_.clear();
    dm_ = nullptr;
    sentencia_.clear();
    parametros_.clear();
    filtro_ = {};
}

ResultadoBusqueda buscarAnalisis(TDMCommon& dm, const FiltroAnalisis& filtro) {
    TBusquedaAnalisis b;
    return todo(b, b.buscar(dm, filtro));
}

ResultadoBusqueda listarAnalisis(TDMCommon& dm) {
    TBusquedaAnalisis b;
    return todo(b, b.listarTodos(dm));
}

QStringList EliminarAnalisis(TDMCommon& dm, const QList<qint64>& ids) {
    QStringList errores;
    // One durable commit for the whole walk instead of one per row: deleting
    // a long list row by row took minutes. A row that fails still only fails
    // its own statement, and the walk goes on.
    QSqlDatabase db = dm.DBDICTAGRO();
    const bool enTransaccion = ids.size() > 1 && db.transaction();
    for (qint64 id : ids) {
        if (enTransaccion) dm.ejecutar(Sentencias::MarcarPunto);
        const Resultado r = dm.ejecutar(Sentencias::EliminarAnalisis,
                                        {{QStringLiteral("prmIDAnalisisSuelos"), QVariant(id)}});
        if (!r.ok()) errores.append(r.mensaje);
        if (enTransaccion)
            dm.ejecutar(r.ok() ? Sentencias::LiberarPunto : Sentencias::VolverAlPunto);
    }
    if (enTransaccion && !db.commit()) {
        errores.append(TDMCommon::textoError(db.lastError()));
        db.rollback();
    }
    return errores;
}

DatosAnalisis datosDeFila(const FilaAnalisis& fila) {
    DatosAnalisis d;
#define DICTAGRO_TRASLADAR(tipo, miembro, ...) trasladar(fila.miembro, d.miembro);
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_TRASLADAR)
#undef DICTAGRO_TRASLADAR
    return d;
}

ResultadoTraslado trasladar(const QList<FilaAnalisis>& filas, qsizetype filaFoco) {
    if (filaFoco < 0 || filaFoco >= filas.size())
        return {Resultado::error(QStringLiteral("No hay análisis disponible")), std::nullopt};
    return {Resultado::exito(), datosDeFila(filas[filaFoco])};
}
