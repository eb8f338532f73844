/*
 * Puts the system's file-error wording into Spanish. A fixed table pairs errno values with Spanish
 * phrases, and enEspanol returns the phrase whose strerror text equals the given text.
 */
#include "reporting/ErroresArchivo.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace ErroresArchivo {

namespace {

struct Razon {
    int numero;
    const char* texto;
};

// Several numbers share a phrase (EBUSY and ETXTBSY, EMFILE and ENFILE), and the first entry whose
// text matches wins.
const Razon kRazones[] = {
    {ENOENT, "la carpeta o el archivo no existe"},
    {EACCES, "no tiene permiso"},
    {EPERM, "la operación no está permitida"},
    {ENOSPC, "no queda espacio en el disco"},
    {EDQUOT, "se agotó la cuota de disco"},
    {EROFS, "el sistema de archivos es de solo lectura"},
    {EISDIR, "es una carpeta"},
    {ENOTDIR, "una parte de la ruta no es una carpeta"},
    {ENAMETOOLONG, "el nombre es demasiado largo"},
    {EEXIST, "el archivo ya existe"},
    {EIO, "error de lectura o escritura en el disco"},
    {EFBIG, "el archivo es demasiado grande"},
    {EBUSY, "el archivo está en uso"},
    {ETXTBSY, "el archivo está en uso"},
    {EMFILE, "hay demasiados archivos abiertos"},
    {ENFILE, "hay demasiados archivos abiertos"},
    {ELOOP, "la ruta tiene demasiados enlaces simbólicos"},
    {EINVAL, "el nombre no es válido"},
};

} // namespace

QString enEspanol(const QString& textoSistema) {
    const QString t = textoSistema.trimmed();
    // Qt's words are strerror's in the running locale: compare with those.
    for (const Razon& r : kRazones) {
        // The comparison trims and ignores case, so " permission denied" still matches EACCES's
        // text under a C locale.
        if (t.compare(QString::fromLocal8Bit(std::strerror(r.numero)), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(r.texto);
    }
    // Empty text, which falla passes when errno is zero, also becomes "causa desconocida".
    if (t.compare(QStringLiteral("Unknown error"), Qt::CaseInsensitive) == 0 || t.isEmpty())
        return QStringLiteral("causa desconocida");
    // Text that matches nothing is returned trimmed, in the system's own words.
    return t;
}

QString noSeEscribio(const QString& ruta, const QString& textoSistema) {
    return QStringLiteral("No se pudo escribir el archivo %1: %2.")
        .arg(QDir::toNativeSeparators(ruta), enEspanol(textoSistema));
}

} // namespace ErroresArchivo
