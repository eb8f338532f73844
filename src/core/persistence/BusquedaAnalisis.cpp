#include "persistence/BusquedaAnalisis.h"

#include "persistence/UDMCommon.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <array>

namespace {

struct ColumnaTexto {
    const char16_t* nombre;
    std::optional<QString> FilaAnalisis::*campo;
    QString DatosAnalisis::*destino; // nullptr: not transferred
};

struct ColumnaNumero {
    const char16_t* nombre;
    std::optional<double> FilaAnalisis::*campo;
    double DatosAnalisis::*destino;
};

constexpr ColumnaTexto kTextos[] = {
    {u"Lote", &FilaAnalisis::Lote, &DatosAnalisis::Lote},
    {u"Finca", &FilaAnalisis::Finca, &DatosAnalisis::Finca},
    {u"Propietario", &FilaAnalisis::Propietario, &DatosAnalisis::Propietario},
    {u"Pais", &FilaAnalisis::Pais, nullptr},
    {u"Provincia", &FilaAnalisis::Provincia, &DatosAnalisis::Provincia},
    {u"Canton", &FilaAnalisis::Canton, &DatosAnalisis::Canton},
    {u"Distrito", &FilaAnalisis::Distrito, &DatosAnalisis::Distrito},
};

constexpr ColumnaNumero kNumeros[] = {
    {u"Acidez", &FilaAnalisis::Acidez, &DatosAnalisis::Acidez},
    {u"Ca", &FilaAnalisis::Ca, &DatosAnalisis::Ca},
    {u"P", &FilaAnalisis::P, &DatosAnalisis::P},
    {u"K", &FilaAnalisis::K, &DatosAnalisis::K},
    {u"Mg", &FilaAnalisis::Mg, &DatosAnalisis::Mg},
    {u"pH", &FilaAnalisis::pH, &DatosAnalisis::pH},
    {u"Cu", &FilaAnalisis::Cu, &DatosAnalisis::Cu},
    {u"Mn", &FilaAnalisis::Mn, &DatosAnalisis::Mn},
    {u"Zn", &FilaAnalisis::Zn, &DatosAnalisis::Zn},
    {u"Fe", &FilaAnalisis::Fe, &DatosAnalisis::Fe},
};

constexpr std::size_t kColumnas = 3 + std::size(kTextos) + std::size(kNumeros);
using Posiciones = std::array<int, kColumnas>;

// Where each column is in "Select *", whatever order the table declares;
// false when one is missing.
bool ubicar(const QSqlRecord& r, Posiciones& pos) {
    std::size_t i = 0;
    for (const char16_t* n : {u"IDAnalisisSuelos", u"Fecha", u"FanegasxHectarea"})
        pos[i++] = r.indexOf(QString::fromUtf16(n));
    for (const ColumnaTexto& c : kTextos)
        pos[i++] = r.indexOf(QString::fromUtf16(c.nombre));
    for (const ColumnaNumero& c : kNumeros)
        pos[i++] = r.indexOf(QString::fromUtf16(c.nombre));
    return std::ranges::none_of(pos, [](int p) { return p < 0; });
}

FilaAnalisis leerFila(const QSqlQuery& q, const Posiciones& pos) {
    FilaAnalisis f;
    std::size_t i = 0;
    f.IDAnalisisSuelos = q.value(pos[i++]).toLongLong();
    const QVariant fecha = q.value(pos[i++]);
    if (!fecha.isNull()) f.Fecha = fecha.toDate();
    const QVariant fanegas = q.value(pos[i++]);
    if (!fanegas.isNull()) f.FanegasxHectarea = fanegas.toLongLong();
    for (const ColumnaTexto& c : kTextos) {
        const QVariant v = q.value(pos[i++]);
        if (!v.isNull()) f.*c.campo = v.toString();
    }
    for (const ColumnaNumero& c : kNumeros) {
        const QVariant v = q.value(pos[i++]);
        if (!v.isNull()) f.*c.campo = v.toDouble();
    }
    return f;
}

// The database folds case for ASCII letters only; stored names are capitals
// (the inputs capitalise), so a capitalised pattern finds "PEÑA" from "peña" too.
QVariant patron(const QString& texto) {
    return QVariant(u'%' + texto.toUpper() + u'%');
}

const QString kSinDatos = QStringLiteral("No hay datos disponibles para la consulta hecha.");

ResultadoBusqueda todo(TBusquedaAnalisis& b, Resultado r) {
    if (r.ok()) {
        const Resultado resto = b.LeerTodo();
        if (!resto.ok()) r = resto;
    }
    ResultadoBusqueda res{r, r.ok() ? b.Filas() : QList<FilaAnalisis>{}, b.Filtro()};
    b.Cerrar();
    return res;
}

} // namespace

void CorregirFechas(FiltroAnalisis& f) {
    if (f.PorFecha && f.Hasta < f.Desde) f.Desde = f.Hasta;
}

Resultado TBusquedaAnalisis::Buscar(TDMCommon& dm, const FiltroAnalisis& filtro) {
    Cerrar();
    m_dm = &dm;
    m_filtro = filtro;
    CorregirFechas(m_filtro);
    const FiltroAnalisis& f = m_filtro;
    m_parametros = {
        {QStringLiteral("prmPropietario"), patron(f.Propietario)},
        {QStringLiteral("prmLote"), patron(f.Lote)},
        {QStringLiteral("prmFinca"), patron(f.Finca)},
        {QStringLiteral("prmProvincia"), patron(f.Provincia)},
        {QStringLiteral("prmCanton"), patron(f.Canton)},
        {QStringLiteral("prmDistrito"), patron(f.Distrito)},
    };
    m_sentencia = Sentencias::BuscarAnalisis;
    if (f.PorFecha) {
        // Strict comparisons with the day before and the day after: whole
        // days, both ends included.
        m_sentencia = Sentencias::BuscarAnalisisFechas;
        m_parametros.append({QStringLiteral("prmFechaDesde"), QVariant(f.Desde.addDays(-1))});
        m_parametros.append({QStringLiteral("prmFechaHasta"), QVariant(f.Hasta.addDays(1))});
    }
    return ejecutar(true);
}

Resultado TBusquedaAnalisis::ListarTodos(TDMCommon& dm) {
    Cerrar();
    m_dm = &dm;
    m_sentencia = Sentencias::ListarAnalisis;
    return ejecutar(true);
}

Resultado TBusquedaAnalisis::Refrescar() {
    if (!m_dm) return Resultado::Exito();
    return ejecutar(false);
}

Resultado TBusquedaAnalisis::ejecutar(bool avisarSinDatos) {
    m_consulta.reset();
    m_filas.clear();
    QSqlQuery q;
    Resultado r = m_dm->AbrirConsulta(q, m_sentencia, m_parametros);
    if (!r.ok()) return r;
    m_consulta = std::move(q);
    r = LeerMas();
    if (r.ok() && avisarSinDatos && m_filas.isEmpty()) return Resultado::Informacion(kSinDatos);
    return r;
}

Resultado TBusquedaAnalisis::LeerMas(qsizetype n) {
    if (!m_consulta) return Resultado::Exito();
    QSqlQuery& q = *m_consulta;
    Posiciones pos;
    if (!ubicar(q.record(), pos)) {
        m_consulta.reset();
        return Resultado::Error(
            QStringLiteral("La tabla Analisis_Suelo no tiene las columnas esperadas."));
    }
    for (qsizetype leidas = 0; leidas < n; ++leidas) {
        if (!q.next()) {
            // next() also ends on a failing step (a damaged page, say).
            const Resultado r = q.lastError().isValid()
                                    ? Resultado::Error(TDMCommon::TextoError(q.lastError()))
                                    : Resultado::Exito();
            m_consulta.reset(); // at its end: the snapshot is released
            return r;
        }
        m_filas.append(leerFila(q, pos));
    }
    return Resultado::Exito();
}

Resultado TBusquedaAnalisis::LeerTodo() {
    while (m_consulta) {
        const Resultado r = LeerMas(4096);
        if (!r.ok()) return r;
    }
    return Resultado::Exito();
}

void TBusquedaAnalisis::Cerrar() {
    m_consulta.reset();
    m_filas.clear();
    m_dm = nullptr;
    m_sentencia.clear();
    m_parametros.clear();
    m_filtro = {};
}

ResultadoBusqueda BuscarAnalisis(TDMCommon& dm, const FiltroAnalisis& filtro) {
    TBusquedaAnalisis b;
    return todo(b, b.Buscar(dm, filtro));
}

ResultadoBusqueda ListarAnalisis(TDMCommon& dm) {
    TBusquedaAnalisis b;
    return todo(b, b.ListarTodos(dm));
}

QStringList EliminarAnalisis(TDMCommon& dm, const QList<qint64>& ids) {
    QStringList errores;
    // One durable commit for the whole walk instead of one per row: deleting
    // a long list row by row took minutes. A row that fails still only fails
    // its own statement, and the walk goes on.
    QSqlDatabase db = dm.DBDICTAGRO();
    const bool enTransaccion = ids.size() > 1 && db.transaction();
    for (qint64 id : ids) {
        const Resultado r = dm.Ejecutar(Sentencias::EliminarAnalisis,
                                        {{QStringLiteral("prmIDAnalisisSuelos"), QVariant(id)}});
        if (!r.ok()) errores.append(r.mensaje);
    }
    if (enTransaccion && !db.commit()) {
        errores.append(TDMCommon::TextoError(db.lastError()));
        db.rollback();
    }
    return errores;
}

DatosAnalisis DatosDeFila(const FilaAnalisis& fila) {
    DatosAnalisis d;
    d.Fecha = fila.Fecha.value_or(QDate());
    for (const ColumnaTexto& c : kTextos) {
        if (c.destino) d.*c.destino = (fila.*c.campo).value_or(QStringLiteral(""));
    }
    d.FanegasxHectarea = double(fila.FanegasxHectarea.value_or(0));
    for (const ColumnaNumero& c : kNumeros)
        d.*c.destino = (fila.*c.campo).value_or(0.0);
    return d;
}

ResultadoTraslado Trasladar(const QList<FilaAnalisis>& filas, qsizetype filaFoco) {
    if (filaFoco < 0 || filaFoco >= filas.size())
        return {Resultado::Error(QStringLiteral("No hay análisis disponible")), std::nullopt};
    return {Resultado::Exito(), DatosDeFila(filas[filaFoco])};
}
