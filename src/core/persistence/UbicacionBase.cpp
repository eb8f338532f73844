/*
 * Finds the database and makes a missing local one. ubicar prefers the DATA folder beside the
 * program, marked portable, and otherwise uses the user's folder, and the connection file in the
 * chosen folder may replace the path. prepararBase then accepts that result, reports a problem, or
 * creates the file together with its folder.
 */
#include "persistence/UbicacionBase.h"

#include "persistence/ConexionBase.h"
#include "persistence/EsquemaBase.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace UbicacionBase {

// Must run before ubicarBase, because AppDataLocation is built from these names, which is how the
// window program and the command line reach the same folder.
void nombrarAplicacion() {
    QCoreApplication::setOrganizationName(QLatin1String(kOrganizacion));
    QCoreApplication::setApplicationName(QString::fromUtf8(kAplicacion));
}

namespace {

// The connection file's choice, when there is one, over the default file.
Ubicacion elegida(Ubicacion u, const QString& carpeta) {
    // If the connection file cannot be read, its reason goes into u.error and the default path
    // stays; prepararBase reports that error before any other check.
    const QString base = ConexionBase::leerArchivoConexion(carpeta, &u.error);
    if (base.isEmpty()) return u;
    // A URL is kept as written, while a file name is resolved against the folder, so "otra.sqlite"
    // read in DATA becomes DATA/otra.sqlite.
    u.ruta = ConexionBase::esUrl(base) ? base : QDir(carpeta).absoluteFilePath(base);
    return u;
}

} // namespace

Ubicacion ubicar(const QString& carpetaPrograma, const QString& carpetaUsuario) {
    const QString datos = QDir(carpetaPrograma).filePath(QStringLiteral("DATA"));
    if (QFileInfo(datos).isDir())
        return elegida({TDMCommon::rutaBase(carpetaPrograma), true, {}}, datos);
    // With no user folder the result is an empty Ubicacion, which prepararBase turns into the "no
    // folder" error.
    if (carpetaUsuario.isEmpty()) return {};
    return elegida({QDir(carpetaUsuario).filePath(QStringLiteral("DICTAGRO.sqlite")), false, {}},
                   carpetaUsuario);
}

Ubicacion ubicarBase() {
    return ubicar(QCoreApplication::applicationDirPath(),
                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

Resultado prepararBase(const Ubicacion& ubicacion) {
    if (!ubicacion.error.isEmpty())
        return Resultado::error(
            QStringLiteral("No se pudo leer el archivo de conexión: %1").arg(ubicacion.error));
    if (ubicacion.portatil || ConexionBase::esUrl(ubicacion.ruta)) return Resultado::exito();
    if (ubicacion.ruta.isEmpty())
        return Resultado::error(
            QStringLiteral("La Base de Datos no está disponible.\n\nNo hay una carpeta de datos "
                           "del usuario donde crearla."));
    const QFileInfo archivo(ubicacion.ruta);
    if (archivo.exists()) return Resultado::exito();
    const QString carpeta = archivo.absolutePath();
    if (!QDir().mkpath(carpeta))
        return Resultado::error(QStringLiteral("No se pudo crear la carpeta de datos %1.")
                                    .arg(QDir::toNativeSeparators(carpeta)));
    const ResultadoCreacion r = crearBase(ubicacion.ruta);
    switch (r.estado) {
    case EstadoCreacion::Creada:
        return Resultado::informacion(
            QStringLiteral("Se creó la base de datos, con los valores de fábrica, en:\n%1")
                .arg(QDir::toNativeSeparators(ubicacion.ruta)));
    case EstadoCreacion::YaExiste: // another start made it meanwhile
        return Resultado::exito();
    case EstadoCreacion::Fallo:
        break;
    }
    // Reached only for Fallo, and carries crearBase's own message.
    return Resultado::error(QStringLiteral("No se pudo crear la base de datos: %1").arg(r.mensaje));
}

} // namespace UbicacionBase
