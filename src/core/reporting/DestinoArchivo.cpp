/*
 * Checks a save target with stat and turns any failure into a Spanish reason through
 * ErroresArchivo.
 */
#include "reporting/DestinoArchivo.h"

#include "reporting/ErroresArchivo.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

QString errorDestino(const QString& ruta) {
    struct stat st {};
    // stat follows a link: what would be replaced is what it points to.
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0)
        return errno == ENOENT ? QString() : razonDelSistema(errno);
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("es una carpeta");
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return QStringLiteral("es una tubería o un socket, no un archivo; elija un archivo normal");
    // Any remaining file type gets this message.
    return QStringLiteral("es un dispositivo, no un archivo; elija un archivo normal");
}

QString razonDelSistema(int numeroError) {
    return ErroresArchivo::enEspanol(QString::fromLocal8Bit(std::strerror(numeroError)));
}
