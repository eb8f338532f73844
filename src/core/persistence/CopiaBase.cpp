#include "persistence/CopiaBase.h"

#include "persistence/BusquedaAnalisis.h"
#include "persistence/UDMCommon.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <set>
#include <tuple>

namespace {

// A stored value as it is, NULL included, typed for the statement.
QVariant valor(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>());
}
QVariant valor(const std::optional<QDate>& v) {
    return v && v->isValid() ? QVariant(*v) : QVariant(QMetaType::fromType<QDate>());
}
QVariant valor(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}
QVariant valor(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

Parametros parametrosDe(const FilaAnalisis& f) {
    Parametros ps;
#define DICTAGRO_PARAMETRO_DE(tipo, miembro, ...)                                                  \
    ps.append({QString::fromUtf16(DICTAGRO_PARAMETRO(miembro)), valor(f.miembro)});
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_PARAMETRO_DE)
#undef DICTAGRO_PARAMETRO_DE
    return ps;
}

// Rows per statement: one round trip to a server carries this many analyses
// (28 values each, well under both engines' limits on parameters).
constexpr int kFilasPorSentencia = 200;

// The save statement for n rows at once: its values list repeated, each
// row's parameters numbered ("prmFecha_3"), and the same conflict clause.
QString guardarVarias(int n) {
    const QString una = Sentencias::GuardarAnalisis;
    const qsizetype inicio = una.indexOf(QStringLiteral(" Values ("));
    const qsizetype fin = una.indexOf(QStringLiteral(") on conflict"));
    const QString valores = una.mid(inicio + 8, fin - inicio - 7); // "(...)"
    QStringList filas;
    for (int i = 0; i < n; ++i) {
        QString fila = valores;
        fila.replace(QRegularExpression(QStringLiteral(":(prm\\w+)")),
                     QStringLiteral(":\\1_%1").arg(i));
        filas << fila;
    }
    return una.left(inicio + 8) + filas.join(u',') + una.mid(fin + 1);
}

// Row i's values under row i's names, the names made once for all pages.
Parametros numerados(const Parametros& ps, int i) {
    static QList<QStringList> nombres;
    while (nombres.size() <= i) {
        QStringList n;
        for (const Parametro& p : ps)
            n << p.nombre + u'_' + QString::number(nombres.size());
        nombres << n;
    }
    Parametros r;
    r.reserve(ps.size());
    for (qsizetype k = 0; k < ps.size(); ++k)
        r.append({nombres[i][k], ps[k].valor});
    return r;
}

// The rows of a page as few statements: full ones prepared once, then the rest.
Resultado guardarPagina(TDMCommon& dm, const QList<Parametros>& pagina) {
    const qsizetype llenas = pagina.size() / kFilasPorSentencia;
    QList<Parametros> grupos;
    for (qsizetype g = 0; g < llenas; ++g) {
        Parametros ps;
        ps.reserve(kFilasPorSentencia * pagina.first().size());
        for (int i = 0; i < kFilasPorSentencia; ++i)
            ps += numerados(pagina[g * kFilasPorSentencia + i], i);
        grupos.append(ps);
    }
    if (Resultado r = dm.ejecutarVarias(guardarVarias(kFilasPorSentencia), grupos); !r.ok())
        return r;
    const int resto = int(pagina.size() - llenas * kFilasPorSentencia);
    if (resto == 0) return Resultado::exito();
    Parametros ps;
    for (int i = 0; i < resto; ++i)
        ps += numerados(pagina[llenas * kFilasPorSentencia + i], i);
    return dm.ejecutar(guardarVarias(resto), ps);
}

bool identificada(const FilaAnalisis& f) {
    return f.Fecha && f.Fecha->isValid() && f.Propietario && f.Lote;
}

Resultado contar(TDMCommon& dm, int& n) {
    return dm.consultar(Sentencias::ContarAnalisis, {},
                        [&](const QSqlQuery& q) { n = q.value(0).toInt(); });
}

// A working table of the source as insert values for the destination.
Resultado filasDe(TDMCommon& dm, const QString& lectura, QList<Parametros>& filas) {
    return dm.consultar(lectura, {}, [&](const QSqlQuery& q) {
        filas.append({{QStringLiteral("prmIdComponente"), q.value(0)},
                      {QStringLiteral("prmIdElemento"), q.value(1)},
                      {QStringLiteral("prmValor"), q.value(2)}});
    });
}

} // namespace

Resultado copiarBase(TDMCommon& desde, TDMCommon& hasta, ResumenCopia& resumen) {
    resumen = {};
    if (!desde.BaseDisponible() || !hasta.BaseDisponible())
        return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));

    // The sources first: nothing is written until they are all read.
    QList<Parametros> urea, nitrato, niveles;
    Resultado r = filasDe(desde,
                          QStringLiteral("Select IdComponente, IdElemento, Valor From "
                                         "Formulas_UREA"),
                          urea);
    if (r.ok())
        r = filasDe(desde,
                    QStringLiteral("Select IdComponente, IdElemento, Valor From Formulas_Nitrato"),
                    nitrato);
    if (r.ok() && desde.versionArchivo() >= 3)
        r = desde.consultar(Sentencias::LeerNiveles, {}, [&](const QSqlQuery& q) {
            niveles.append(
                {{QStringLiteral("prmIndicador"), q.value(0)},
                 {QStringLiteral("prmCritico"), q.value(1)},
                 {QStringLiteral("prmSuperior"),
                  q.value(2).isNull() ? QVariant(QMetaType::fromType<double>()) : q.value(2)}});
        });
    if (!r.ok()) return r;

    QSqlDatabase db = hasta.DBDICTAGRO();
    int antes = 0;
    if (r = contar(hasta, antes); !r.ok()) return r;
    if (!db.transaction()) return Resultado::error(TDMCommon::textoError(db.lastError()));
    const auto deshacer = [&](Resultado e) {
        db.rollback();
        resumen = {};
        return e;
    };
    for (const auto& [borrar, insertar, filas] :
         {std::tuple{&Sentencias::BorrarUrea, &Sentencias::InsertarCoeficienteUrea, &urea},
          std::tuple{&Sentencias::BorrarNitrato, &Sentencias::InsertarCoeficienteNitrato,
                     &nitrato}}) {
        if (r = hasta.ejecutar(*borrar); !r.ok()) return deshacer(r);
        if (r = hasta.ejecutarVarias(*insertar, *filas); !r.ok()) return deshacer(r);
    }
    if (!niveles.isEmpty()) {
        if (r = hasta.ejecutar(Sentencias::BorrarNiveles); !r.ok()) return deshacer(r);
        if (r = hasta.ejecutarVarias(Sentencias::InsertarNivel, niveles); !r.ok())
            return deshacer(r);
    }

    // The analyses a page at a time: a large file is never held whole.
    TBusquedaAnalisis lectura;
    if (r = lectura.listarTodos(desde); !r.ok()) return deshacer(r);
    int copiados = 0;
    std::set<std::tuple<QDate, QString, QString>> claves;
    while (true) {
        QList<Parametros> pagina;
        for (const FilaAnalisis& f : lectura.filas()) {
            // One statement may not name a row twice: a file read as it is,
            // before its key, may hold one analysis twice; the first counts,
            // as it is the one the program shows and updates.
            if (!identificada(f) || !claves.insert({*f.Fecha, *f.Propietario, *f.Lote}).second) {
                ++resumen.analisisOmitidos;
                continue;
            }
            pagina.append(parametrosDe(f));
        }
        if (r = guardarPagina(hasta, pagina); !r.ok()) {
            lectura.cerrar();
            return deshacer(r);
        }
        copiados += int(pagina.size());
        if (!lectura.puedeLeerMas()) break;
        // Only the new page stays in memory.
        lectura.olvidarFilas();
        if (r = lectura.leerMas(4096); !r.ok()) {
            lectura.cerrar();
            return deshacer(r);
        }
    }
    lectura.cerrar();
    int despues = 0;
    if (r = contar(hasta, despues); !r.ok()) return deshacer(r);
    if (!db.commit()) {
        const QString e = TDMCommon::textoError(db.lastError());
        return deshacer(Resultado::error(e));
    }
    resumen.analisisNuevos = despues - antes;
    resumen.analisisActualizados = copiados - resumen.analisisNuevos;
    resumen.coeficientesUrea = int(urea.size());
    resumen.coeficientesNitrato = int(nitrato.size());
    resumen.niveles = int(niveles.size());
    return hasta.CargarCoeficientes();
}
