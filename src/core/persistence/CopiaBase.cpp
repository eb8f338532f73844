#include "persistence/CopiaBase.h"

#include "persistence/BusquedaAnalisis.h"
#include "persistence/UDMCommon.h"

#include <QSqlError>
#include <QSqlQuery>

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
    while (true) {
        QList<Parametros> pagina;
        for (const FilaAnalisis& f : lectura.filas()) {
            if (identificada(f))
                pagina.append(parametrosDe(f));
            else
                ++resumen.analisisOmitidos;
        }
        if (r = hasta.ejecutarVarias(Sentencias::GuardarAnalisis, pagina); !r.ok()) {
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
