/*
 * Runs the migrar subcommand. It checks for exactly two database names that decode to the same
 * bytes and are not the same database, opens each through its own TDMCommon, and hands both to
 * copiarBase, which fills a ResumenCopia with what it copied. Each refusal goes to stderr with the
 * "migrar:" prefix: a wrong call exits 2, and a failed open or copy exits 1.
 */
#include "cli/Migrar.h"

#include "cli/Rutas.h"

#include "persistence/ConexionBase.h"
#include "persistence/CopiaBase.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

int fallo(const QString& texto, int codigo = 1) {
    std::fprintf(stderr, "migrar: %s\n", texto.toLocal8Bit().constData());
    return codigo;
}

// The same database named twice would be read while it is rewritten.
bool mismaBase(const QString& a, const QString& b) {
    // A URL is compared as written; files are compared by canonical path, so two spellings of one
    // file count as the same base.
    if (ConexionBase::esUrl(a) || ConexionBase::esUrl(b)) return a == b;
    return QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
}

} // namespace

int migrar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return fallo(QStringLiteral("uso: dictagro-cli migrar DESDE HASTA"), 2);
    const auto desde = rutaDeArgumento(argv[2]);
    const auto hasta = rutaDeArgumento(argv[3]);
    if (!desde || !hasta) return 2;
    if (mismaBase(*desde, *hasta))
        return fallo(QStringLiteral("DESDE y HASTA son la misma base de datos."), 2);
    TDMCommon origen, destino;
    // The source opens before the destination, and either one failing stops the command before
    // anything is copied.
    for (const auto& [dm, ruta] : {std::pair{&origen, *desde}, std::pair{&destino, *hasta}}) {
        const Resultado r = dm->DataModuleCreate(ruta);
        if (!r.ok() || !dm->BaseDisponible()) return fallo(r.mensaje);
    }
    ResumenCopia c;
    const Resultado r = copiarBase(origen, destino, c);
    if (!r.ok())
        return fallo(QStringLiteral("no se copió nada; %1 quedó como estaba: %2")
                         .arg(destino.destino().mostrable(), r.mensaje));
    // The first count is the sum of new and updated analyses: 3 new and 2 updated print 5.
    std::printf("%d análisis copiados (%d nuevos, %d ya estaban y se actualizaron)\n",
                c.analisisNuevos + c.analisisActualizados, c.analisisNuevos,
                c.analisisActualizados);
    if (c.analisisOmitidos > 0)
        std::printf("%d análisis sin fecha, propietario o lote, o repetidos, no se copiaron\n",
                    c.analisisOmitidos);
    std::printf("%d coeficientes de Formulas_UREA, %d de Formulas_Nitrato\n", c.coeficientesUrea,
                c.coeficientesNitrato);
    std::printf("%d niveles críticos\n", c.niveles);
    return 0;
}
