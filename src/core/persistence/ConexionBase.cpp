#include "persistence/ConexionBase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace ConexionBase {

namespace {

const QString kEsquemas[] = {QStringLiteral("postgresql://"), QStringLiteral("postgres://")};

// Percent-encoding keeps an "@", ":" or "/" inside a user or database name from changing how the
// rebuilt URL reads.
QString codificar(const QString& parte) {
    return QString::fromUtf8(QUrl::toPercentEncoding(parte));
}

} // namespace

// An empty user or host and a zero port are left unset so libpq applies its own defaults.
void configurar(QSqlDatabase& db, const Destino& d) {
    db.setDatabaseName(d.base);
    if (!d.host.isEmpty()) db.setHostName(d.host);
    if (d.puerto > 0) db.setPort(d.puerto);
    if (!d.usuario.isEmpty()) db.setUserName(d.usuario);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Dictagro"));
}

bool esUrl(const QString& texto) {
    for (const QString& e : kEsquemas)
        if (texto.startsWith(e, Qt::CaseInsensitive)) return true;
    return false;
}

QString sinContrasena(const QString& texto) {
    if (!esUrl(texto)) return texto;
    // By hand rather than through QUrl: a URL QUrl refuses must not show its
    // password either, whatever characters the password holds. The user part
    // ends at the last "@" before the query.
    const qsizetype inicio = texto.indexOf(QStringLiteral("://")) + 3;
    qsizetype fin = texto.indexOf(u'?', inicio);
    if (fin < 0) fin = texto.size();
    const qsizetype arroba = fin > inicio ? texto.lastIndexOf(u'@', fin - 1) : -1;
    if (arroba < inicio) return texto;
    const qsizetype dosPuntos = texto.indexOf(u':', inicio);
    // Without a ":" before the "@" there is no password; a ":5432" after the "@" is a port and
    // stays.
    if (dosPuntos < 0 || dosPuntos > arroba) return texto;
    return texto.left(dosPuntos) + texto.mid(arroba);
}

QString Destino::mostrable() const {
    if (!servidor()) return QDir::toNativeSeparators(ruta);
    QString t = QStringLiteral("postgresql://");
    if (!usuario.isEmpty()) t += codificar(usuario) + u'@';
    // A host starting with "/" is a socket folder and goes into the ?host= query instead of the
    // authority, its slashes left unencoded; a host holding ":" is an IPv6 address and is
    // bracketed.
    const bool socket = host.startsWith(u'/');
    if (!socket) t += host.contains(u':') ? u'[' + host + u']' : host;
    if (puerto > 0) t += u':' + QString::number(puerto);
    t += u'/' + codificar(base);
    if (socket)
        t += QStringLiteral("?host=") + QString::fromUtf8(QUrl::toPercentEncoding(host, "/"));
    return t;
}

std::variant<Destino, QString> leer(const QString& texto) {
    if (!esUrl(texto)) {
        if (texto.isEmpty()) return QStringLiteral("falta la ruta de la base de datos.");
        Destino d;
        d.ruta = texto;
        return d;
    }
    // Computed first so every later error message shows the URL without its password.
    const QString visible = sinContrasena(texto);
    const auto malo = [&](const QString& motivo) {
        return QStringLiteral("la dirección %1 no sirve: %2").arg(visible, motivo);
    };
    const QUrl url(texto, QUrl::StrictMode);
    // Comparing against the stripped text catches a password even in a URL QUrl's strict mode
    // cannot parse.
    if (visible != texto || !url.password().isEmpty())
        return malo(QStringLiteral("lleva una contraseña, y el programa no guarda contraseñas; "
                                   "póngala en ~/.pgpass o en PGPASSWORD."));
    if (!url.isValid()) return malo(QStringLiteral("no es una URL válida."));
    if (url.hasFragment()) return malo(QStringLiteral("no admite «#»."));
    Destino d;
    d.motor = Motor::PostgreSQL;
    d.usuario = url.userName(QUrl::FullyDecoded);
    d.host = url.host(QUrl::FullyDecoded);
    QString camino = url.path(QUrl::FullyDecoded);
    // The path "/db" gives "db"; an empty path or one with a further "/" names no single database.
    if (camino.startsWith(u'/')) camino.remove(0, 1);
    if (camino.isEmpty() || camino.contains(u'/'))
        return malo(QStringLiteral("falta el nombre de la base de datos, tras la última «/»."));
    d.base = camino;
    // QUrl::port() returns -1 when no port is written, so only an explicit port 0 is refused here.
    if (url.port() == 0) return malo(QStringLiteral("el puerto debe estar entre 1 y 65535."));
    if (url.port() > 0) d.puerto = url.port();
    const QUrlQuery consulta(url);
    for (const auto& [clave, valor] : consulta.queryItems(QUrl::FullyDecoded)) {
        if (clave != QStringLiteral("host"))
            return malo(QStringLiteral("no conoce la opción «%1»; solo admite «host».").arg(clave));
        // The host option is accepted only as an absolute socket path and only when the authority
        // named no host, so a second host option fails as well.
        if (!d.host.isEmpty() || !valor.startsWith(u'/'))
            return malo(QStringLiteral("«host» debe ser la carpeta del socket (una ruta absoluta) "
                                       "y la dirección no debe nombrar otro servidor."));
        d.host = valor;
    }
    // "%00" is checked in the raw text and the decoded parts are checked for nul characters.
    if (texto.contains(QStringLiteral("%00")) || d.base.contains(QChar(0)) ||
        d.usuario.contains(QChar(0)) || d.host.contains(QChar(0)))
        return malo(QStringLiteral("contiene un carácter nulo."));
    return d;
}

QString leerArchivoConexion(const QString& carpetaDatos, QString* error) {
    QFile f(QDir(carpetaDatos).filePath(QStringLiteral("conexion.ini")));
    // A missing or unreadable file gives an empty text and leaves *error untouched.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QString seccion;
    int numero = 0;
    while (!f.atEnd()) {
        ++numero;
        // numero counts every line, skipped ones included, so the message names the line as the
        // file shows it.
        const QString linea = QString::fromUtf8(f.readLine()).trimmed();
        if (linea.isEmpty() || linea.startsWith(u'#') || linea.startsWith(u';')) continue;
        if (linea.startsWith(u'[') && linea.endsWith(u']')) {
            seccion = linea.mid(1, linea.size() - 2).trimmed();
            continue;
        }
        const qsizetype igual = linea.indexOf(u'=');
        if (igual < 0) {
            if (error)
                *error = QStringLiteral("%1, línea %2: falta «=».")
                             .arg(QDir::toNativeSeparators(f.fileName()))
                             .arg(numero);
            return {};
        }
        const QString clave = linea.left(igual).trimmed();
        // Keys before any section header count as [Conexion]; the first base key found wins and
        // later lines are never read.
        if ((seccion.isEmpty() ||
             seccion.compare(QStringLiteral("Conexion"), Qt::CaseInsensitive) == 0) &&
            clave.compare(QStringLiteral("base"), Qt::CaseInsensitive) == 0)
            return linea.mid(igual + 1).trimmed();
    }
    return {};
}

} // namespace ConexionBase
