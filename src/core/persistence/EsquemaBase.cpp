/*
 * Creates a new Dictagro database, either as a local SQLite file or inside an existing PostgreSQL
 * database, from the schema and factory-data scripts built in as Qt resources. For a file,
 * crearBase checks the destination and the name's byte length, clears what killed runs left, and
 * fills a locked temporary file beside the destination through llenar. It then renames that file
 * into place without replacing anything and syncs the folder. For a URL, crearEnServidor refuses a
 * database that already holds the tables and runs both scripts in one transaction. Both paths
 * split scripts with dividirSentencias, check the result against TDMCommon::kVersionEsquema, and
 * use a connection name of their own that is removed afterwards.
 */
#include "persistence/EsquemaBase.h"

#include "persistence/ConexionBase.h"
#include "persistence/UDMCommon.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <variant>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// llenar runs these in this order; the server path uses esquema_pg.sql in place of the first one.
const char16_t* const kGuiones[] = {u":/persistencia/esquema.sql",
                                    u":/persistencia/datos_fabrica.sql"};

// ok tells whether the resource opened; when it did not, the text returned is empty.
QString leerRecurso(const QString& nombre, bool& ok) {
    QFile f(nombre);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs both scripts into the empty file at ruta.
QString llenar(const QString& conexion, const QString& ruta) {
    // Registered under the caller's name; crearBase removes the connection once this returns and
    // db has gone out of scope.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    if (!db.isValid()) return TDMCommon::textoError(db.lastError());
    // SQLite's mode=rw opens only an existing file and never creates one, so a wrong path fails
    // here instead of making a stray file. The URI form needs QSQLITE_OPEN_URI and a
    // percent-encoded path.
    db.setDatabaseName(QUrl::fromLocalFile(ruta).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) return TDMCommon::textoError(db.lastError());

    QSqlQuery q(db);
    // Both scripts share one transaction: any failing statement rolls everything back, and
    // crearBase then discards the temporary file.
    if (!db.transaction()) return TDMCommon::textoError(db.lastError());
    for (const char16_t* recurso : kGuiones) {
        bool ok = false;
        const QString guion = leerRecurso(QString::fromUtf16(recurso), ok);
        if (!ok) {
            db.rollback();
            return QStringLiteral("falta el recurso %1").arg(QString::fromUtf16(recurso));
        }
        // Each statement is executed on its own, because the SQLite driver runs only the first
        // statement of a text passed to one exec.
        for (const QString& s : dividirSentencias(guion)) {
            if (!q.exec(s)) {
                const QString e = TDMCommon::textoError(q.lastError());
                db.rollback();
                return e;
            }
        }
    }
    if (!db.commit()) return TDMCommon::textoError(db.lastError());

    // The version the data module expects: guards against a schema file whose
    // version was changed without the program.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return TDMCommon::textoError(q.lastError());
    // The version read back is whatever the scripts left in user_version.
    if (q.value(0).toInt() != TDMCommon::kVersionEsquema)
        return QStringLiteral("el esquema tiene la versión %1; el programa espera la %2")
            .arg(q.value(0).toInt())
            .arg(TDMCommon::kVersionEsquema);
    q.finish();
    // WAL is a property of the file; the data module sets the rest per connection.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return TDMCommon::textoError(q.lastError());
    q.finish();
    return {};
}

// The server's database: empty, or it already holds our tables.
ResultadoCreacion crearEnServidor(const QString& url) {
    // leer yields either an error text or a parsed Destino.
    const auto leido = ConexionBase::leer(url);
    if (const QString* e = std::get_if<QString>(&leido)) return {EstadoCreacion::Fallo, *e};
    const ConexionBase::Destino destino = std::get<ConexionBase::Destino>(leido);
    // A static atomic counter gives each call a distinct connection name, even when calls come
    // from several threads.
    static QAtomicInteger<quint64> contador;
    const QString conexion =
        QStringLiteral("CrearBaseServidor-%1").arg(contador.fetchAndAddRelaxed(1));
    ResultadoCreacion resultado{EstadoCreacion::Creada, {}};
    {
        // db and q live inside this block, so no handle to the connection remains when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conexion);
        // Every later step runs only while estado is still Creada, so the text of the first
        // failure is the one returned.
        const auto fallo = [&](const QString& texto) {
            resultado = {EstadoCreacion::Fallo, texto};
        };
        if (!db.isValid()) {
            fallo(QStringLiteral("falta el controlador de PostgreSQL de Qt (el paquete "
                                 "libqt6sql6-psql)."));
        } else {
            ConexionBase::configurar(db, destino);
            if (!db.open())
                fallo(QStringLiteral("no se pudo conectar con la base de datos %1:\n%2")
                          .arg(destino.mostrable(), db.lastError().databaseText().trimmed()));
        }
        QSqlQuery q(db);
        if (resultado.estado == EstadoCreacion::Creada) {
            // Only these two table names are looked for in the current schema. A database holding
            // just analisis_suelo gives a count of 1 and is reported as YaExiste; tables with
            // other names do not stop the creation.
            if (!q.exec(QStringLiteral("select count(*) from information_schema.tables where "
                                       "table_schema = current_schema() and table_name in "
                                       "('analisis_suelo', 'dictagro_esquema')")) ||
                !q.next())
                fallo(TDMCommon::textoError(q.lastError()));
            else if (q.value(0).toInt() > 0)
                resultado = {EstadoCreacion::YaExiste,
                             QStringLiteral("la base de datos %1 ya tiene el esquema de Dictagro; "
                                            "no se sobrescribe.")
                                 .arg(destino.mostrable())};
            q.finish();
        }
        // All of it or nothing: a failure leaves the database empty.
        if (resultado.estado == EstadoCreacion::Creada && !db.transaction())
            fallo(TDMCommon::textoError(db.lastError()));
        // The PostgreSQL schema first, then the factory data shared with the SQLite path.
        for (const QString& recurso : {QStringLiteral(":/persistencia/esquema_pg.sql"),
                                       QStringLiteral(":/persistencia/datos_fabrica.sql")}) {
            if (resultado.estado != EstadoCreacion::Creada) break;
            bool ok = false;
            const QString guion = leerRecurso(recurso, ok);
            if (!ok) fallo(QStringLiteral("falta el recurso %1").arg(recurso));
            for (const QString& sentencia : dividirSentencias(guion)) {
                // A statement that succeeds moves on to the next one; the first that fails records
                // its error and ends the script.
                if (!ok || q.exec(sentencia)) continue;
                fallo(TDMCommon::textoError(q.lastError()));
                break;
            }
        }
        if (resultado.estado == EstadoCreacion::Creada) {
            // On the server the version comes from the Dictagro_Esquema table, not from SQLite's
            // user_version.
            if (!q.exec(QStringLiteral("select max(Version) from Dictagro_Esquema")) || !q.next())
                fallo(TDMCommon::textoError(q.lastError()));
            else if (q.value(0).toInt() != TDMCommon::kVersionEsquema)
                fallo(QStringLiteral("el esquema tiene la versión %1; el programa espera la %2")
                          .arg(q.value(0).toInt())
                          .arg(TDMCommon::kVersionEsquema));
            q.finish();
        }
        if (resultado.estado == EstadoCreacion::Creada && !db.commit())
            fallo(TDMCommon::textoError(db.lastError()));
        // A YaExiste result never began a transaction, so only a failure is rolled back.
        if (resultado.estado == EstadoCreacion::Fallo && db.isOpen()) db.rollback();
        // Replacing q drops its hold on the connection before close and removeDatabase.
        q = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(conexion);
    return resultado;
}

} // namespace

// Walks the text one character at a time, jumping over quoted runs and comments, so a ";" inside
// them never cuts. For "-- note\nCREATE TABLE a(x);\n-- end", the result is one statement, "--
// note\nCREATE TABLE a(x)"; the trailing piece is dropped because it holds only a comment. A
// doubled quote such as 'it''s' reads as two quoted runs back to back, so the text still ends
// inside the right string.
QStringList dividirSentencias(const QString& guion) {
    QStringList sentencias;
    qsizetype inicio = 0;
    bool hayCodigo = false; // a piece made of comments only is no statement
    const qsizetype n = guion.size();
    auto cortar = [&](qsizetype fin) {
        if (hayCodigo) sentencias.append(guion.mid(inicio, fin - inicio).trimmed());
        // The next piece starts after the ";" itself, so no statement carries it.
        inicio = fin + 1;
        hayCodigo = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = guion[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype fin = guion.indexOf(c, i + 1);
            // An unterminated quote runs to the end of the text and becomes part of the last
            // statement.
            i = fin < 0 ? n : fin;
            hayCodigo = true;
        } else if (c == u'-' && i + 1 < n && guion[i + 1] == u'-') {
            const qsizetype fin = guion.indexOf(u'\n', i);
            i = fin < 0 ? n : fin;
        } else if (c == u'/' && i + 1 < n && guion[i + 1] == u'*') {
            const qsizetype fin = guion.indexOf(QStringLiteral("*/"), i + 2);
            i = fin < 0 ? n : fin + 1;
        } else if (c == u';') {
            cortar(i);
        } else if (!c.isSpace()) {
            hayCodigo = true;
        }
    }
    // Whatever follows the last ";" forms a final statement only if it holds code.
    cortar(n);
    return sentencias;
}

namespace {

// What the system said, in the user's language.
QString razonDelSistema(int e) {
    // errno values with a known cause get a sentence; any other value is shown as its number.
    switch (e) {
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es más largo de lo que admite el sistema de archivos");
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso para escribir en la carpeta");
    case EROFS:
        return QStringLiteral("la carpeta está en un sistema de archivos de solo lectura");
    case ENOSPC:
        return QStringLiteral("no queda espacio en el disco");
    case EDQUOT:
        return QStringLiteral("se agotó la cuota de disco del usuario");
    case EIO:
        return QStringLiteral("error de lectura o escritura del disco");
    default:
        return QStringLiteral("error del sistema %1").arg(e);
    }
}

// The temporary files of a creation: the database being filled (locked while
// its run lives) and its journals. Older runs named it after the destination.
const QString kPrefijoTemporal = QStringLiteral(".crear-base-");

// Matches a prefix followed by exactly six characters, the length of the XXXXXX in the
// QTemporaryFile template. For example, ".crear-base-" plus six characters gives a name of 18. The
// second prefix is the destination's name followed by a dot.
bool esTemporal(const QString& nombre, const QString& destino) {
    for (const QString& prefijo : {kPrefijoTemporal, destino + u'.'})
        if (nombre.size() == prefijo.size() + 6 && nombre.startsWith(prefijo)) return true;
    return false;
}

// Removes what a killed run left in the folder: a temporary file that no run
// holds locked, with its journals, and journals whose file is gone.
void limpiarRestos(const QDir& carpeta, const QString& destino) {
    static const QString kJournales[] = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                         QStringLiteral("-shm")};
    const QStringList nombres = carpeta.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& nombre : nombres) {
        QString base = nombre;
        for (const QString& j : kJournales)
            if (nombre.endsWith(j)) base.chop(j.size());
        if (!esTemporal(base, destino)) continue;
        const QString ruta = carpeta.filePath(base);
        // The temporary file itself. A non-blocking exclusive lock succeeds only if no live run
        // holds the flock that crearBase keeps for its whole lifetime.
        if (base == nombre) {
            const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
            // A file that cannot be opened is left where it is.
            if (fd < 0) continue;
            const bool libre = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (libre) {
                QFile::remove(ruta);
                for (const QString& j : kJournales)
                    QFile::remove(ruta + j);
            }
            ::close(fd);
        } else if (!QFileInfo::exists(ruta)) {
            QFile::remove(carpeta.filePath(nombre));
        }
    }
}

// The rename is durable only once the folder's entry is on disk.
bool sincronizarCarpeta(const QDir& carpeta) {
    // fsync on the directory's descriptor writes its entries, including the rename, to disk.
    const int fd = ::open(QFile::encodeName(carpeta.absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

ResultadoCreacion crearBase(const QString& ruta) {
    if (ConexionBase::esUrl(ruta)) return crearEnServidor(ruta);
    const QFileInfo destino(ruta);
    // isSymLink also catches a dangling link, which exists() reports as absent because it follows
    // the link.
    if (destino.exists() || destino.isSymLink())
        return {
            EstadoCreacion::YaExiste,
            QStringLiteral("ya existe %1; no se sobrescribe.").arg(QDir::toNativeSeparators(ruta))};
    const QDir carpeta = destino.absoluteDir();
    if (!carpeta.exists())
        return {EstadoCreacion::Fallo, QStringLiteral("no existe la carpeta %1.")
                                           .arg(QDir::toNativeSeparators(carpeta.path()))};
    const auto fallo = [&](int e) {
        return ResultadoCreacion{
            EstadoCreacion::Fallo,
            QStringLiteral("no se puede crear %1: %2.")
                .arg(QDir::toNativeSeparators(destino.absoluteFilePath()), razonDelSistema(e))};
    };
    // The file system's own limit, asked before anything is written.
    const long maximo =
        ::pathconf(QFile::encodeName(carpeta.absolutePath()).constData(), _PC_NAME_MAX);
    // Counted in encoded bytes: 200 two-byte characters come to 400 bytes, which exceeds a limit
    // of 255. A pathconf result of -1 (no limit, or an error) skips the check.
    const qsizetype largo = QFile::encodeName(destino.fileName()).size();
    if (maximo > 0 && largo > maximo)
        return {EstadoCreacion::Fallo,
                QStringLiteral("no se puede crear %1: el nombre tiene %2 bytes y el sistema de "
                               "archivos admite hasta %3.")
                    .arg(QDir::toNativeSeparators(destino.absoluteFilePath()))
                    .arg(largo)
                    .arg(maximo)};

    // Cleaning happens before this run's own temporary file exists, so that file can never be
    // taken for a leftover.
    limpiarRestos(carpeta, destino.fileName());

    // A short name of its own, so that any name the folder takes can be created.
    QTemporaryFile temporal(carpeta.filePath(kPrefijoTemporal + QStringLiteral("XXXXXX")));
    // errno is cleared so that a failure which sets no errno falls back to Qt's own error text.
    errno = 0;
    if (!temporal.open())
        return errno ? fallo(errno)
                     : ResultadoCreacion{EstadoCreacion::Fallo, temporal.errorString()};
    const QString rutaTemporal = temporal.fileName();
    // The path becomes a URI below: it must be the absolute one just made.
    if (rutaTemporal.isEmpty() || QFileInfo(rutaTemporal).isRelative())
        return {EstadoCreacion::Fallo, QStringLiteral("no se pudo crear un archivo temporal en %1.")
                                           .arg(QDir::toNativeSeparators(carpeta.path()))};
    // Held while this run lives: a later run removes the file only once it is free.
    ::flock(temporal.handle(), LOCK_EX);
    // Any new file of the user's gets 0666 less the umask; the temporary file's
    // 0600 would keep the other users of a shared folder out.
    const mode_t mascara = ::umask(0);
    ::umask(mascara);
    if (::fchmod(temporal.handle(), 0666 & ~mascara) != 0) return fallo(errno);

    static QAtomicInteger<quint64> contador;
    const QString conexion = QStringLiteral("CrearBase-%1").arg(contador.fetchAndAddRelaxed(1));
    const QString error = llenar(conexion, rutaTemporal);
    // llenar's db handle is gone by now, so the connection can be removed.
    QSqlDatabase::removeDatabase(conexion);
    // Closing the last connection folds the WAL back into the file; remove what
    // a failure may have left beside it.
    QFile::remove(rutaTemporal + QStringLiteral("-wal"));
    QFile::remove(rutaTemporal + QStringLiteral("-shm"));
    QFile::remove(rutaTemporal + QStringLiteral("-journal"));
    if (!error.isEmpty()) return {EstadoCreacion::Fallo, error};

    // QFile::rename never replaces an existing file (renameat2 RENAME_NOREPLACE).
    QFile archivo(rutaTemporal);
    errno = 0;
    // If the rename fails and the destination now exists, a file appeared after the first check;
    // it is reported as YaExiste, not as a failure.
    if (!archivo.rename(ruta)) {
        if (QFileInfo(ruta).exists())
            return {EstadoCreacion::YaExiste, QStringLiteral("ya existe %1; no se sobrescribe.")
                                                  .arg(QDir::toNativeSeparators(ruta))};
        return errno ? fallo(errno)
                     : ResultadoCreacion{EstadoCreacion::Fallo, archivo.errorString()};
    }
    // The temporary name was moved away by the rename, so the destructor must not act on it.
    temporal.setAutoRemove(false);
    // A failed folder sync is reported as Fallo, even though the file is already in place at ruta.
    if (!sincronizarCarpeta(carpeta)) return fallo(errno);
    return {EstadoCreacion::Creada, {}};
}
