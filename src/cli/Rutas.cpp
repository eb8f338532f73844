/*
 * Converts command-line path arguments to QStrings only when they round-trip through the system's
 * file-name encoding. It also picks the database a subcommand uses.
 */
#include "cli/Rutas.h"

#include "persistence/UbicacionBase.h"

#include <QFile>

#include <cstdio>

std::optional<QString> rutaDeArgumento(const char* argumento) {
    const QByteArray bytes(argumento);
    const QString ruta = QFile::decodeName(bytes);
    // Encoding the decoded text must give back the original bytes; otherwise invalid bytes would
    // name a different file.
    if (QFile::encodeName(ruta) == bytes) return ruta;
    std::fprintf(stderr,
                 "dictagro-cli: la ruta %s no es texto válido en la codificación del sistema "
                 "(UTF-8) y se abriría otro archivo; renombre el archivo o la carpeta\n",
                 argumento);
    return std::nullopt;
}

std::optional<QString> baseElegida(const char* dada) {
    if (dada) return rutaDeArgumento(dada);
    UbicacionBase::nombrarAplicacion();
    const UbicacionBase::Ubicacion u = UbicacionBase::ubicarBase();
    const Resultado creada = UbicacionBase::prepararBase(u);
    // The message is printed even when preparing succeeded, for example to say the base was just
    // made.
    if (!creada.mensaje.isEmpty())
        std::fprintf(stderr, "dictagro-cli: %s\n", creada.mensaje.toLocal8Bit().constData());
    if (!creada.ok()) return std::nullopt;
    return u.ruta;
}
