#pragma once

#include <QString>

#include <variant>

class QSqlDatabase;

// Which database a run uses: an SQLite file (the embedded default) or a
// PostgreSQL database named by a URL, postgresql://USUARIO@HOST:PUERTO/BASE or
// postgresql://USUARIO@/BASE?host=/ruta/socket. The program never keeps a
// password: libpq takes it from ~/.pgpass or PGPASSWORD.
namespace ConexionBase {

enum class Motor { SQLite, PostgreSQL };

struct Destino {
    Motor motor = Motor::SQLite;
    QString ruta;    // the SQLite file
    QString usuario; // empty: libpq's default, the system user
    QString host;    // a name, an address or a socket folder; empty: libpq's default
    int puerto = 0;  // 0: libpq's default
    QString base;

    bool servidor() const { return motor == Motor::PostgreSQL; }
    // What a message may show: the URL rebuilt from its parts (so never a
    // password), or the file's path.
    QString mostrable() const;
};

// Gives a QPSQL connection the destination's parts (a short connect timeout:
// a server that is down answers at once, one that is unreachable in 10 s).
void configurar(QSqlDatabase& db, const Destino& d);

// Whether the text is meant as a server's URL rather than a file's path.
bool esUrl(const QString& texto);

// The destination a --base argument or conexion.ini names. A URL that cannot
// be used gives the reason; a reason never repeats a password the URL held.
std::variant<Destino, QString> leer(const QString& texto);

// The URL as a message may show it: without a password, if it held one.
QString sinContrasena(const QString& texto);

// The connection file beside the database: carpetaDatos/conexion.ini, key
// "base" in section [Conexion]. Empty when the file or the key is missing.
QString leerArchivoConexion(const QString& carpetaDatos, QString* error = nullptr);

} // namespace ConexionBase
