/*
 * Opens the program's database, either as a local SQLite file or on a PostgreSQL server as
 * ConexionBase::leer decides, checks and migrates its schema version, and keeps two named Qt
 * connections. conexion_ carries every write and the loading of cached state; conexionLectura_ is
 * opened read-only for the cursors that abrirConsulta returns. Every statement goes through
 * ejecutar, ejecutarVarias, consultar or abrirConsulta. Each of them first reconnects if an
 * earlier failure marked the server connection lost, then binds named values without regard to
 * case. The coefficient matrices and critical levels are cached and reloaded after each change or
 * restore. DataModuleCreate must run before any statement, and cerrar drops both connections.
 */
#include "persistence/UDMCommon.h"

#include "interpretation/NivelesSuelo.h"
#include "persistence/ComparacionSinAcentos.h"
#include "persistence/EsquemaBase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Qt registers connections globally by name, so each instance needs names of its own. The atomic
// counter keeps the names distinct even when instances are created on different threads.
QString nuevaConexion() {
    static QAtomicInteger<quint64> contador;
    return QStringLiteral("DMCommon-%1").arg(contador.fetchAndAddRelaxed(1));
}

// A placeholder name must start like an identifier, so ":1" or ": x" is not taken as one.
bool esInicioNombre(QChar c) {
    return c.isLetter() || c == u'_';
}

bool esParteNombre(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// chmod a-w means "do not change this file", also to root, whom the kernel
// lets write anyway: look at the permission bits, not only at access().
bool escribible(const QFileInfo& info) {
    // Both tests must pass: a file whose write bits are all cleared counts as read-only even where
    // isWritable() reports true.
    constexpr QFile::Permissions escritura =
        QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & escritura);
}

// A URI, so that SQLite opens the file only if it exists ("mode=rw" never
// creates it) and so that "?", "#" or "%" in a folder name stay part of the path.
// In a folder nobody may write, the WAL's "-shm" cannot be made: SQLite then
// reads the file only when told that nothing changes it ("immutable").
QString uriDe(const QString& ruta, bool soloLectura, bool inmutable) {
    // Example: soloLectura true and inmutable false give the encoded file URL of the absolute path
    // followed by "?mode=ro".
    return QUrl::fromLocalFile(QFileInfo(ruta).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           (soloLectura ? QStringLiteral("?mode=ro") : QStringLiteral("?mode=rw")) +
           (inmutable ? QStringLiteral("&immutable=1") : QString());
}

// The values by their names without regard to case; a name given twice is an error.
using IndiceParametros = QHash<QString, qsizetype>;
Resultado indexar(const Parametros& ps, IndiceParametros& indice) {
    // Keys are lower-cased, so "prmValor" and "PRMVALOR" collide. The error names the spelling
    // that came first.
    indice.clear();
    indice.reserve(ps.size());
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const QString clave = ps[i].nombre.toLower();
        if (const auto it = indice.constFind(clave); it != indice.cend())
            return Resultado::error(QStringLiteral("Parámetro repetido: %1.").arg(ps[*it].nombre));
        indice.insert(clave, i);
    }
    return Resultado::exito();
}

// Binds every placeholder of the prepared statement from the values.
Resultado enlazar(QSqlQuery& q, const QStringList& marcas, const Parametros& ps) {
    IndiceParametros indice;
    if (Resultado r = indexar(ps, indice); !r.ok()) return r;
    // Each placeholder is bound under its own spelling; a name used twice in the statement is
    // bound twice with the same value.
    for (const QString& m : marcas) {
        const auto it = indice.constFind(m.toLower());
        if (it == indice.cend())
            return Resultado::error(QStringLiteral("Falta el valor del parámetro %1.").arg(m));
        q.bindValue(u':' + m, ps[*it].valor);
    }
    return Resultado::exito();
}

// Qt binds ":name" only when the spelling matches exactly; the program's
// statements and their callers agree on names but not always on case. So the
// values are bound under the statement's own spelling.
Resultado preparar(QSqlQuery& q, const QString& sentencia, const Parametros& ps) {
    // The names are checked both ways before preparing. A value the statement never uses fails,
    // and so does a placeholder with no value, so a misspelling on either side is reported by its
    // name before anything runs.
    const QStringList marcas = TDMCommon::marcadores(sentencia);
    QSet<QString> enSentencia;
    for (const QString& m : marcas)
        enSentencia.insert(m.toLower());
    IndiceParametros indice;
    if (Resultado r = indexar(ps, indice); !r.ok()) return r;
    for (const Parametro& p : ps)
        if (!enSentencia.contains(p.nombre.toLower()))
            return Resultado::error(
                QStringLiteral("La sentencia no tiene el parámetro %1.").arg(p.nombre));
    for (const QString& m : marcas)
        if (!indice.contains(m.toLower()))
            return Resultado::error(QStringLiteral("Falta el valor del parámetro %1.").arg(m));
    if (!q.prepare(sentencia)) return Resultado::error(TDMCommon::textoError(q.lastError()));
    return enlazar(q, marcas, ps);
}

// The server's own text, as libpq gave it (it never holds a password).
QString textoServidor(const QSqlError& e) {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.driverText().trimmed();
    return t;
}

// The first row's column positions, by name (Qt compares names without case).
bool posiciones(const QSqlQuery& q, std::initializer_list<const char16_t*> nombres, int* out) {
    // Positions are written to out in the order of nombres, so out needs room for every name. The
    // scan stops at the first missing name and returns false, leaving the later entries unwritten.
    const QSqlRecord r = q.record();
    for (const char16_t* n : nombres) {
        *out = r.indexOf(QString::fromUtf16(n));
        if (*out++ < 0) return false;
    }
    return true;
}

} // namespace

TDMCommon::TDMCommon()
    : conexion_(nuevaConexion()), conexionLectura_(conexion_ + QStringLiteral("-lectura")) {}

TDMCommon::~TDMCommon() {
    cerrar();
}

QString TDMCommon::rutaBase(const QString& carpetaPrograma) {
    return QDir(carpetaPrograma).filePath(QStringLiteral("DATA/DICTAGRO.sqlite"));
}

QSqlDatabase TDMCommon::DBDICTAGRO() const {
    // The false argument fetches the registered connection without opening it, so callers test
    // isOpen() themselves.
    return QSqlDatabase::database(conexion_, false);
}

QSqlDatabase TDMCommon::dbLectura() const {
    return QSqlDatabase::database(conexionLectura_, false);
}

// The read connection goes first. Levels return to their factory values, so a closed module does
// not keep the previous database's levels.
void TDMCommon::cerrar() {
    niveles_ = NivelesCriticos::fabrica();
    for (const QString& nombre : {conexionLectura_, conexion_}) {
        if (!QSqlDatabase::contains(nombre)) continue;
        QSqlDatabase::database(nombre, false).close();
        QSqlDatabase::removeDatabase(nombre);
    }
    abierta_ = false;
}

// The most specific text available is used: the database's text, then the driver's, then Qt's
// combined text.
QString TDMCommon::textoError(const QSqlError& error) {
    QString texto = error.databaseText();
    if (texto.isEmpty()) texto = error.driverText();
    if (texto.isEmpty()) texto = error.text();
    // The server names each error by a five-character SQLSTATE; SQLite by a number.
    const QString codigo = error.nativeErrorCode();
    // SQLite's codes have at most four digits.
    if (codigo.size() == 5) return mensajePostgres(codigo, texto);
    return mensajeSqlite(texto);
}

QString TDMCommon::mensajePostgres(const QString& sqlstate, const QString& texto) {
    // The server speaks its own language; what it means, in Spanish, and its
    // own words after it for the administrator.
    QString servidor = texto.trimmed();
    // The severity prefix is removed and only the first line is kept. For example, "ERROR:
    // duplicate key value\nDETAIL: …" becomes "duplicate key value".
    for (const QString& prefijo : {QStringLiteral("ERROR:"), QStringLiteral("FATAL:")})
        if (servidor.startsWith(prefijo)) servidor = servidor.mid(prefijo.size()).trimmed();
    servidor = servidor.section(u'\n', 0, 0).trimmed();
    static const std::pair<const char16_t*, const char16_t*> kCodigos[] = {
        {u"42501", u"El servidor rechazó la operación: este usuario no tiene permiso para hacerla. "
                   u"No se cambió nada."},
        {u"25006", u"La conexión es de solo lectura: no se cambió nada."},
        {u"23505", u"Ya existe un registro con los mismos datos; revise los valores e inténtelo de "
                   u"nuevo."},
        {u"23514", u"Un dato no cumple una regla de la base de datos; revise los valores e "
                   u"inténtelo de nuevo."},
        {u"23502", u"Falta un dato obligatorio; revise los valores e inténtelo de nuevo."},
        {u"22001", u"Un texto es más largo de lo que admite la base de datos."},
        {u"40P01", u"Otro usuario cambiaba los mismos datos al mismo tiempo; no se cambió nada. "
                   u"Inténtelo de nuevo."},
        {u"40001", u"Otro usuario cambiaba los mismos datos al mismo tiempo; no se cambió nada. "
                   u"Inténtelo de nuevo."},
        {u"53100", u"El disco del servidor está lleno. Avise al administrador del servidor."},
        {u"53200", u"El servidor no tiene memoria suficiente."},
        {u"53300", u"El servidor no admite más conexiones. Inténtelo de nuevo en unos minutos."},
        {u"3D000", u"La base de datos no existe en el servidor."},
        {u"28000", u"El servidor no aceptó al usuario: revise el usuario de la dirección."},
        {u"28P01", u"El servidor no aceptó la contraseña (de ~/.pgpass o PGPASSWORD)."},
        {u"57P01", u"El servidor de la base de datos se detuvo."},
        {u"57P03", u"El servidor de la base de datos está arrancando; inténtelo de nuevo."},
    };
    QString mensaje;
    for (const auto& [codigo, espanol] : kCodigos)
        if (sqlstate == QString::fromUtf16(codigo)) mensaje = QString::fromUtf16(espanol);
    // Any other code of class 08, a connection exception, shares one message. Every code still
    // unknown gets the generic rejection.
    if (mensaje.isEmpty() && sqlstate.startsWith(QStringLiteral("08")))
        mensaje = QStringLiteral("Se perdió la conexión con el servidor de la base de datos.");
    if (mensaje.isEmpty())
        mensaje = QStringLiteral("El servidor de la base de datos rechazó la "
                                 "operación.");
    // Example: SQLSTATE 23505 with server text "duplicate key value" gives the Spanish duplicate
    // message followed by " (servidor: duplicate key value)".
    return servidor.isEmpty() ? mensaje : mensaje + QStringLiteral(" (servidor: %1)").arg(servidor);
}

QString TDMCommon::mensajeSqlite(const QString& texto) {
    // A constraint's text names it after a colon.
    const auto regla = [&](const char16_t* prefijo, const char16_t* mensaje) -> QString {
        const QString p = QString::fromUtf16(prefijo);
        if (!texto.startsWith(p)) return {};
        const QString cual = texto.mid(p.size()).remove(0, 1).trimmed();
        return QString::fromUtf16(mensaje) + (cual.isEmpty() ? QString() : u" ("_s + cual + u')') +
               u"; revise los valores e inténtelo de nuevo."_s;
    };
    for (const auto& [prefijo, mensaje] :
         {std::pair{u"CHECK constraint failed", u"Un dato no cumple una regla de la base de datos"},
          std::pair{u"UNIQUE constraint failed", u"Ya existe un registro con los mismos datos"},
          std::pair{u"NOT NULL constraint failed", u"Falta un dato obligatorio"}}) {
        const QString m = regla(prefijo, mensaje);
        if (!m.isEmpty()) return m;
    }
    static const std::pair<const char16_t*, const char16_t*> kTextos[] = {
        {u"attempt to write a readonly database",
         u"La base de datos es de solo lectura: este usuario no tiene permiso para modificar el "
         u"archivo o su carpeta. Ábrala con un usuario que pueda escribirla."},
        {u"disk I/O error", u"Error de lectura o escritura del disco: puede estar lleno o dañado. "
                            u"Libere espacio o revise el disco e inténtelo de nuevo."},
        {u"database or disk is full", u"El disco está lleno. Libere espacio e inténtelo de nuevo."},
        {u"database is locked",
         u"Otro programa está usando la base de datos. Inténtelo de nuevo en unos segundos."},
        {u"unable to open database file",
         u"No se puede abrir el archivo de la base de datos: compruebe que existe y que tiene "
         u"permiso para leerlo."},
        {u"file is not a database", u"El archivo no es una base de datos."},
        {u"database disk image is malformed",
         u"El archivo de la base de datos está dañado. Restaure una copia de seguridad."},
        {u"out of memory", u"No hay memoria suficiente."},
        {u"Unknown error", u"Error desconocido de la base de datos."},
    };
    // The whole text must match, ignoring case. A text with anything added to it falls through and
    // is returned in English as it came.
    for (const auto& [ingles, espanol] : kTextos)
        if (texto.compare(QString::fromUtf16(ingles), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(espanol);
    if (texto.trimmed().isEmpty()) return QStringLiteral("Error desconocido de la base de datos.");
    return texto;
}

// Collects the :name placeholders in order, repeats included, and skips anything inside quotes.
// Example: "select a::text from t where x = :prmId and y = ':no'" gives only "prmId".
QStringList TDMCommon::marcadores(const QString& sentencia) {
    QStringList nombres;
    const qsizetype n = sentencia.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sentencia[i];
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside quoted text is the quote itself: skipping
            // to each closing quote in turn handles it.
            const qsizetype fin = sentencia.indexOf(c, i + 1);
            // An unclosed quote ends the scan, so nothing after it is taken as a placeholder.
            i = fin < 0 ? n : fin + 1;
        } else if (c == u':' && i + 1 < n && sentencia[i + 1] == u':') {
            // A PostgreSQL cast "::" is skipped as a whole, so the type name after it is not read
            // as a placeholder.
            i += 2;
        } else if (c == u':' && i + 1 < n && esInicioNombre(sentencia[i + 1])) {
            qsizetype fin = i + 2;
            while (fin < n && esParteNombre(sentencia[fin]))
                ++fin;
            nombres.append(sentencia.mid(i + 1, fin - i - 1));
            i = fin;
        } else {
            ++i;
        }
    }
    return nombres;
}

QString TDMCommon::mensajeSinBase(const QString& rutaBase) {
    // Which file was looked for, and the way to make it, so the message is a way out.
    return QStringLiteral("La Base de Datos no está disponible.\n\nNo se encontró el archivo "
                          "%1.\nSe crea con: dictagro-cli crear-base \"%1\"")
        .arg(QDir::toNativeSeparators(rutaBase));
}

// State from any earlier database is cleared before anything else. A local path must already be a
// file: the message says how to create it, since opening would fail anyway. A failed open is
// closed again, so nothing is left half-registered. A non-empty opening notice is returned as
// informacion, which ok() still counts as success.
Resultado TDMCommon::DataModuleCreate(const QString& rutaBase) {
    cerrar();
    rutaBase_ = rutaBase;
    avisoApertura_.clear();
    perdida_ = false;
    const auto leido = ConexionBase::leer(rutaBase);
    if (const QString* e = std::get_if<QString>(&leido))
        return Resultado::error(QStringLiteral("DBError: ") + *e);
    // The error alternative has already returned, so the Destino alternative is the one held here.
    destino_ = std::get<ConexionBase::Destino>(leido);
    if (!destino_.servidor() && !QFileInfo(rutaBase).isFile())
        return Resultado::error(mensajeSinBase(rutaBase));
    const Resultado r = abrirDestino();
    if (!r.ok()) {
        cerrar();
        return Resultado::error(QStringLiteral("DBError: ") + r.mensaje);
    }
    if (!avisoApertura_.isEmpty()) return Resultado::informacion(avisoApertura_);
    return Resultado::exito();
}

Resultado TDMCommon::abrirDestino() {
    // A server connection is never treated as immutable or read-only at this level; permissions
    // show up as rejected statements instead. abierta_ is set as soon as the schema is accepted,
    // before the caches load.
    if (destino_.servidor()) {
        inmutable_ = false;
        soloLectura_ = false;
        int version = 0;
        Resultado r = abrirServidor(conexion_, false, &version);
        if (r.ok() && version < kVersionEsquema) r = migrar(version);
        // version_ tells cargarNiveles whether the levels table exists. A successful open of a
        // server database always ends at kVersionEsquema.
        version_ = r.ok() ? kVersionEsquema : 0;
        if (r.ok()) {
            abierta_ = true;
            r = CargarCoeficientes();
        }
        if (r.ok()) r = cargarNiveles();
        if (r.ok()) r = abrirServidor(conexionLectura_, true, nullptr);
        return r;
    }
    const QString& rutaBase = destino_.ruta;
    // Writing needs the folder too (the WAL's files live beside the database).
    const bool carpetaEscribible = escribible(QFileInfo(QFileInfo(rutaBase).absolutePath()));
    inmutable_ = !carpetaEscribible;
    const bool soloLectura = !escribible(QFileInfo(rutaBase)) || !carpetaEscribible;
    soloLectura_ = soloLectura;
    int version = 0;
    Resultado r = abrir(conexion_, rutaBase, soloLectura, &version);
    // A read-only file is not migrated, so version_ keeps the file's own version and cargarNiveles
    // can tell whether the levels table is there.
    if (r.ok() && version < kVersionEsquema && !soloLectura) r = migrar(version);
    version_ = r.ok() ? (soloLectura ? version : kVersionEsquema) : 0;
    if (r.ok()) {
        abierta_ = true;
        r = CargarCoeficientes();
    }
    if (r.ok()) r = cargarNiveles();
    // Once the file has proved to be ours.
    if (r.ok() && !soloLectura) r = asegurarClaveUnica();
    if (r.ok() && !soloLectura) r = activarWal();
    // The read connection always opens last and read-only, after every write at opening is done.
    if (r.ok()) r = abrir(conexionLectura_, rutaBase, true);
    return r;
}

Resultado TDMCommon::abrirServidor(const QString& conexion, bool soloLectura, int* versionArchivo) {
    // The connection is invalid when Qt's PostgreSQL driver plugin cannot be loaded.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conexion);
    if (!db.isValid())
        return Resultado::error(QStringLiteral("falta el controlador de PostgreSQL de Qt (el "
                                               "paquete libqt6sql6-psql)."));
    ConexionBase::configurar(db, destino_);
    if (!db.open())
        return Resultado::error(QStringLiteral("no se pudo conectar con la base de datos %1:\n%2")
                                    .arg(destino_.mostrable(), textoServidor(db.lastError())));
    QSqlQuery q(db);
    // The schema's folding ~~ before the built-in one (see esquema_pg.sql).
    if (!q.exec(QStringLiteral("set search_path to dictagro, pg_catalog, \"$user\", public")))
        return Resultado::error(textoServidor(q.lastError()));
    // Only the write connection checks the schema; the read connection passes a null pointer.
    if (versionArchivo) {
        // A database without our schema: say how to make it.
        if (!q.exec(QStringLiteral("select max(Version) from Dictagro_Esquema")) || !q.next())
            return Resultado::error(
                QStringLiteral("la base de datos %1 no tiene el esquema de Dictagro (%2).\nSe crea "
                               "con: dictagro-cli crear-base \"%1\"")
                    .arg(destino_.mostrable(), textoServidor(q.lastError())));
        const int version = q.value(0).toInt();
        q.finish();
        // Versions from kVersionMinima to kVersionEsquema are accepted. A newer one is refused, so
        // this program never writes a schema it does not know.
        if (version < kVersionMinima || version > kVersionEsquema)
            return Resultado::error(
                QStringLiteral("la base de datos no es de Dictagro de la versión %1 (versión de "
                               "la base: %2).")
                    .arg(kVersionEsquema)
                    .arg(version));
        *versionArchivo = version;
    }
    // The search's connection never writes, whatever the role may do.
    if (soloLectura &&
        !q.exec(QStringLiteral("set session characteristics as transaction read only")))
        return Resultado::error(textoError(q.lastError()));
    return Resultado::exito();
}

Resultado TDMCommon::abrir(const QString& conexion, const QString& ruta, bool soloLectura,
                           int* versionArchivo) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    if (!db.isValid()) return Resultado::error(textoError(db.lastError()));
    db.setDatabaseName(uriDe(ruta, soloLectura, inmutable_));
    // These options only take effect if set before open(). The busy timeout, kEsperaBloqueoMs,
    // lets a statement wait for another program's lock before failing with "database is locked".
    QString opciones =
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kEsperaBloqueoMs);
    if (soloLectura) opciones += QStringLiteral(";QSQLITE_OPEN_READONLY");
    db.setConnectOptions(opciones);
    if (!db.open()) return Resultado::error(textoError(db.lastError()));
    // The accent-free comparison is installed on each connection, so searches on the read
    // connection get it too.
    if (!ComparacionSinAcentos::instalar(db))
        return Resultado::error(QStringLiteral("no se pudo preparar la búsqueda sin acentos."));

    // The connection settings are the engine's own; the statements stay portable.
    // Read before writing anything: a file that is not ours is left as it was.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return Resultado::error(textoError(q.lastError()));
    const int version = q.value(0).toInt();
    q.finish();
    if (version < kVersionMinima || version > kVersionEsquema)
        return Resultado::error(
            QStringLiteral("el archivo no es una base de datos de Dictagro de la "
                           "versión %1 (versión del archivo: %2).")
                .arg(kVersionEsquema)
                .arg(version));
    if (versionArchivo) *versionArchivo = version;
    // A confirmed save must survive a killed process and a power cut.
    if (!q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return Resultado::error(textoError(q.lastError()));
    return Resultado::exito();
}

// Runs one resource script per version step in a single transaction. Example: desde 1 and
// kVersionEsquema 3 run migracion_2 and then migracion_3, using the _pg variants on a server. A
// missing script, a failing statement or a failed commit rolls everything back.
Resultado TDMCommon::migrar(int desde) {
    // All steps or none: a failure leaves the file at its old version, which
    // this program still reads.
    QSqlDatabase db = DBDICTAGRO();
    if (!db.transaction()) return Resultado::error(textoError(db.lastError()));
    QSqlQuery q(db);
    for (int v = desde + 1; v <= kVersionEsquema; ++v) {
        QFile f((destino_.servidor() ? QStringLiteral(":/persistencia/migracion_%1_pg.sql")
                                     : QStringLiteral(":/persistencia/migracion_%1.sql"))
                    .arg(v));
        if (!f.open(QIODevice::ReadOnly)) {
            db.rollback();
            return Resultado::error(
                QStringLiteral("falta el paso de la versión %1 a la %2.").arg(v - 1).arg(v));
        }
        for (const QString& sentencia : dividirSentencias(QString::fromUtf8(f.readAll()))) {
            if (!q.exec(sentencia)) {
                const QString e = textoError(q.lastError());
                q.finish();
                db.rollback();
                return Resultado::error(e);
            }
        }
    }
    q.finish();
    if (!db.commit()) {
        const QString e = textoError(db.lastError());
        db.rollback();
        return Resultado::error(e);
    }
    return Resultado::exito();
}

Resultado TDMCommon::activarWal() {
    // crear-base already made the file WAL; this converts one that is not,
    // once it has proved to be ours (it writes the file's header).
    QSqlQuery q(DBDICTAGRO());
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
        return Resultado::error(textoError(q.lastError()));
    return Resultado::exito();
}

Resultado TDMCommon::asegurarClaveUnica() {
    // A file made before the key may hold one analysis several times (two
    // saves that raced). The first row, the one saves always updated, stays;
    // the others move, whole, to Analisis_Suelo_Repetidos in the same file, so
    // nothing is lost; then the key makes every save one insert-or-update.
    QSqlDatabase db = DBDICTAGRO();
    QSqlQuery q(db);
    // Once the unique index exists this returns at once, so the move of repeated rows happens at
    // most once per file.
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'index' and "
                               "name = 'Analisis_Suelo_Clave'")) ||
        !q.next())
        return Resultado::error(textoError(q.lastError()));
    const bool hecha = q.value(0).toInt() > 0;
    q.finish();
    if (hecha) return Resultado::exito();
    // A row is repeated when an earlier row, one with a smaller IDAnalisisSuelos, has the same
    // Fecha, Propietario and Lote. Example: ids 4, 9 and 12 share a key, so 9 and 12 move, 4
    // stays, and movidas is 2.
    const QString repetidas =
        QStringLiteral("from Analisis_Suelo a where exists (select 1 from Analisis_Suelo b "
                       "where b.Fecha = a.Fecha and b.Propietario = a.Propietario and b.Lote = "
                       "a.Lote and b.IDAnalisisSuelos < a.IDAnalisisSuelos)");
    if (!db.transaction()) return Resultado::error(textoError(db.lastError()));
    const auto fallo = [&](const QSqlError& e) {
        const QString texto = textoError(e);
        q.finish();
        db.rollback();
        return Resultado::error(texto);
    };
    if (!q.exec(QStringLiteral("select count(*) ") + repetidas) || !q.next())
        return fallo(q.lastError());
    const int movidas = q.value(0).toInt();
    q.finish();
    QStringList pasos;
    // "where 0" copies the columns with no rows. The delete removes every id found in
    // Analisis_Suelo_Repetidos.
    if (movidas > 0)
        pasos << QStringLiteral("create table if not exists Analisis_Suelo_Repetidos as select * "
                                "from Analisis_Suelo where 0")
              << QStringLiteral("insert into Analisis_Suelo_Repetidos select * ") + repetidas
              << QStringLiteral("delete from Analisis_Suelo where IDAnalisisSuelos in (select "
                                "IDAnalisisSuelos from Analisis_Suelo_Repetidos)");
    // The old index Analisis_Suelo_Identidad is replaced by the unique key. Creating the key would
    // fail if repeated rows were still there.
    pasos << QStringLiteral("drop index if exists Analisis_Suelo_Identidad")
          << QStringLiteral("create unique index Analisis_Suelo_Clave on Analisis_Suelo (Fecha, "
                            "Propietario, Lote)");
    for (const QString& paso : pasos)
        if (!q.exec(paso)) return fallo(q.lastError());
    q.finish();
    if (!db.commit()) return fallo(db.lastError());
    // The notice is set only after the commit, so a move that was rolled back is never reported.
    if (movidas > 0)
        avisoApertura_ =
            QStringLiteral("La base de datos tenía %1 análisis repetidos (con la misma fecha, "
                           "propietario y lote que otro). Se dejó en la lista el primero de cada "
                           "uno, el que el programa actualizaba, y los demás se movieron sin "
                           "cambios a la tabla Analisis_Suelo_Repetidos del mismo archivo, "
                           "donde se pueden consultar.")
                .arg(movidas);
    return Resultado::exito();
}

QString TDMCommon::mensajeConexionPerdida() {
    return QStringLiteral("Se perdió la conexión con el servidor de la base de datos; la "
                          "operación no se hizo. La próxima acción volverá a conectarse.");
}

bool TDMCommon::conexionPerdida(const QSqlError& error) {
    // A local file never counts as a lost connection. The listed codes are class 08 and the 57P0x
    // shutdown and startup states.
    if (!destino_.servidor() || !error.isValid()) return false;
    const QString codigo = error.nativeErrorCode();
    bool perdida = codigo.startsWith(QStringLiteral("08")) || codigo == QStringLiteral("57P01") ||
                   codigo == QStringLiteral("57P02") || codigo == QStringLiteral("57P03");
    if (!perdida && codigo.isEmpty()) {
        // No SQLSTATE: the answer never came. Ask once more to be sure.
        QSqlQuery prueba(DBDICTAGRO());
        perdida = !prueba.exec(QStringLiteral("select 1"));
    }
    // perdida_ stays set until reconectarSiHaceFalta succeeds, so the next statement of any kind
    // reconnects first.
    if (perdida) perdida_ = true;
    return perdida;
}

Resultado TDMCommon::perdidaOError(const QSqlQuery& q, const Resultado& r) {
    // The server prepares a statement too: a dropped connection shows there first.
    if (q.lastError().isValid() && conexionPerdida(q.lastError()))
        return Resultado::error(mensajeConexionPerdida());
    return r;
}

// Both connections are dropped and the whole opening runs again, including the coefficient and
// level reloads. On failure perdida_ is set again, so every later action retries instead of using
// a dead connection.
Resultado TDMCommon::reconectarSiHaceFalta() {
    if (!perdida_) return Resultado::exito();
    for (const QString& nombre : {conexionLectura_, conexion_}) {
        if (!QSqlDatabase::contains(nombre)) continue;
        QSqlDatabase::database(nombre, false).close();
        QSqlDatabase::removeDatabase(nombre);
    }
    abierta_ = false;
    perdida_ = false;
    const Resultado r = abrirDestino();
    if (r.ok()) return r;
    // Still unreachable: the next action tries again.
    perdida_ = true;
    return Resultado::error(QStringLiteral("No se pudo volver a conectar con la base de datos: ") +
                            r.mensaje);
}

Resultado TDMCommon::ejecutar(const QString& sentencia, const Parametros& parametros,
                              int* filasAfectadas) {
    if (Resultado r = reconectarSiHaceFalta(); !r.ok()) return r;
    QSqlDatabase db = DBDICTAGRO();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    QSqlQuery q(db);
    // Without values, run as it is: a server prepares only queries and
    // changes of rows, not a savepoint.
    const bool directa = parametros.isEmpty() && marcadores(sentencia).isEmpty();
    // A statement with neither values nor placeholders is run directly. Any other is prepared, so
    // missing or extra names are caught before it runs.
    if (!directa) {
        Resultado r = preparar(q, sentencia, parametros);
        if (!r.ok()) return perdidaOError(q, r);
    }
    if (directa ? !q.exec(sentencia) : !q.exec()) {
        if (conexionPerdida(q.lastError())) return Resultado::error(mensajeConexionPerdida());
        return Resultado::error(textoError(q.lastError()));
    }
    // The affected row count lets callers tell an update that matched no row from one that changed
    // something.
    if (filasAfectadas) *filasAfectadas = q.numRowsAffected();
    return Resultado::exito();
}

// Runs one prepared statement once per row of values. No transaction is opened here, so rows run
// before a failure stay written unless the caller's own transaction is rolled back. An empty list
// does nothing and returns success.
Resultado TDMCommon::ejecutarVarias(const QString& sentencia, const QList<Parametros>& filas) {
    if (filas.isEmpty()) return Resultado::exito();
    if (Resultado r = reconectarSiHaceFalta(); !r.ok()) return r;
    QSqlDatabase db = DBDICTAGRO();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    QSqlQuery q(db);
    Resultado r = preparar(q, sentencia, filas.first());
    if (!r.ok()) return perdidaOError(q, r);
    const QStringList marcas = marcadores(sentencia);
    // Where the first row holds each placeholder's value: the rows of a copy
    // come in one layout, so the others are bound by position when they match.
    QList<qsizetype> lugar;
    {
        // preparar has already checked the first row, so indexar cannot fail here. Example: a
        // first row {prmA, prmB} with the statement "values (:prmB, :prmA)" gives lugar {1, 0}.
        IndiceParametros indice;
        indexar(filas.first(), indice);
        for (const QString& m : marcas)
            lugar.append(indice.value(m.toLower()));
    }
    for (qsizetype i = 0; i < filas.size(); ++i) {
        if (i > 0) {
            const Parametros& ps = filas[i];
            bool igual = ps.size() == filas.first().size();
            // A later row is bound by position only when it is the same size and has the same
            // names at the recorded indices. Position k matches the order of placeholders in
            // marcadores. Any other row is bound by name through enlazar.
            for (qsizetype k = 0; igual && k < marcas.size(); ++k)
                igual = ps[lugar[k]].nombre == filas.first()[lugar[k]].nombre;
            if (igual) {
                for (qsizetype k = 0; k < marcas.size(); ++k)
                    q.bindValue(int(k), ps[lugar[k]].valor);
            } else if (r = enlazar(q, marcas, ps); !r.ok()) {
                return r;
            }
        }
        if (!q.exec()) {
            if (conexionPerdida(q.lastError())) return Resultado::error(mensajeConexionPerdida());
            // Row numbers in the message start at 1.
            return Resultado::error(
                QStringLiteral("fila %1: %2").arg(i + 1).arg(textoError(q.lastError())));
        }
    }
    return Resultado::exito();
}

// Runs on the write connection and passes each row to porFila while the query is positioned on it.
// The callback must not keep the query.
Resultado TDMCommon::consultar(const QString& sentencia, const Parametros& parametros,
                               const std::function<void(const QSqlQuery&)>& porFila) {
    if (Resultado r = reconectarSiHaceFalta(); !r.ok()) return r;
    QSqlDatabase db = DBDICTAGRO();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    Resultado r = preparar(q, sentencia, parametros);
    if (!r.ok()) return perdidaOError(q, r);
    if (!q.exec()) {
        if (conexionPerdida(q.lastError())) return Resultado::error(mensajeConexionPerdida());
        return Resultado::error(textoError(q.lastError()));
    }
    while (q.next())
        porFila(q);
    // next() also ends on a failing step (a damaged page, say), not only at the end.
    if (q.lastError().isValid()) r = Resultado::error(textoError(q.lastError()));
    q.finish();
    return r;
}

// Runs on the read connection and leaves the cursor with the caller. If it fails, consulta is set
// to an empty query, so the caller never holds a half-executed one.
Resultado TDMCommon::abrirConsulta(QSqlQuery& consulta, const QString& sentencia,
                                   const Parametros& parametros) {
    if (Resultado r = reconectarSiHaceFalta(); !r.ok()) return r;
    QSqlDatabase db = dbLectura();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    consulta = QSqlQuery(db);
    consulta.setForwardOnly(true);
    Resultado r = preparar(consulta, sentencia, parametros);
    if (!r.ok()) return perdidaOError(consulta, r);
    if (!consulta.exec()) {
        const QSqlError e = consulta.lastError();
        consulta = QSqlQuery();
        if (conexionPerdida(e)) return Resultado::error(mensajeConexionPerdida());
        return Resultado::error(textoError(e));
    }
    return Resultado::exito();
}

bool TDMCommon::puedeConfigurar(QString* motivo) {
    const auto no = [&](const QString& texto) {
        if (motivo) *motivo = texto;
        return false;
    };
    if (!abierta_) return no(QStringLiteral("La Base de Datos no está abierta."));
    if (soloLectura_)
        return no(QStringLiteral("Solo lectura: este usuario no puede modificar el archivo de "
                                 "la base de datos ni su carpeta."));
    // For a local file, the module's open and permission state is the whole answer. On a server,
    // only an actual write attempt can show the role's rights, and the server's reason is added to
    // the message.
    if (!destino_.servidor()) return true;
    // The probe matches no row: it changes nothing even when allowed.
    const Resultado r = ejecutar(Sentencias::ProbarEscrituraCoeficientes);
    if (r.ok()) return true;
    return no(
        QStringLiteral("Solo lectura: este usuario (%1) no tiene el papel dictagro_admin, el "
                       "único que puede cambiar los coeficientes y los niveles críticos.\n\n%2")
            .arg(destino_.usuario.isEmpty() ? QStringLiteral("el del sistema") : destino_.usuario,
                 r.mensaje));
}

// Both matrices and the warnings are cleared first. Each table is read by column name: the
// positions come from the first row, and missing columns are an error. An unreadable row is
// skipped with a warning. After each table, every cell that CeldaEditable marks as used and that
// has no row also gets a warning.
Resultado TDMCommon::CargarCoeficientes() {
    Coef_UREA = {};
    Coef_Nitrato = {};
    avisosCoeficientes_.clear();
    const struct {
        const QString& sentencia;
        TMatrizCoeficientes& matriz;
        TablaCoeficientes tabla;
        const char16_t* nombre;
    } tablas[] = {
        {Sentencias::LeerUrea, Coef_UREA, TablaCoeficientes::Urea, u"Formulas_UREA"},
        {Sentencias::LeerNitrato, Coef_Nitrato, TablaCoeficientes::Nitrato, u"Formulas_Nitrato"}};
    for (const auto& t : tablas) {
        const QString tabla = QString::fromUtf16(t.nombre);
        std::vector<TFilaCoeficiente> filas;
        int col[3] = {-1, -1, -1};
        bool columnas = true;
        // numero counts every row, including skipped ones, so a warning's row number is its
        // position in the query result.
        int numero = 0;
        Resultado r = consultar(t.sentencia, {}, [&](const QSqlQuery& q) {
            ++numero;
            if (col[0] < 0)
                columnas = posiciones(q, {u"IdElemento", u"IdComponente", u"Valor"}, col);
            if (!columnas) return;
            // A field that cannot be read skips its row (by rule), and says so.
            bool okE = false, okC = false, okV = false;
            const QVariant e = q.value(col[0]), c = q.value(col[1]), v = q.value(col[2]);
            TFilaCoeficiente f;
            f.IdElemento = e.toInt(&okE);
            f.IdComponente = c.toInt(&okC);
            f.Valor = v.toDouble(&okV);
            // A NULL field skips its row as well as an unconvertible one.
            if (okE && okC && okV && !e.isNull() && !c.isNull() && !v.isNull())
                filas.push_back(f);
            else
                avisosCoeficientes_ << u"%1, fila %2 (IdComponente %3, IdElemento %4): no se "
                                       u"puede leer el valor «%5»."_s.arg(tabla)
                                           .arg(numero)
                                           .arg(c.toString(), e.toString(), v.toString());
        });
        if (r.ok() && !columnas)
            r = Resultado::error(QStringLiteral("faltan columnas en la tabla de coeficientes."));
        // The matrix is filled before the error check, so a failed read still leaves it holding
        // the rows read before the failure.
        llenarCoeficientes(t.matriz, filas);
        if (!r.ok()) return r;
        // Every cell the formulas use must have come from a readable row.
        for (int comp = 1; comp <= kComponentes; ++comp) {
            for (int elem = 1; elem <= kElementos; ++elem) {
                if (!CeldaEditable(comp, elem, t.tabla)) continue;
                const bool hay = std::ranges::any_of(filas, [&](const TFilaCoeficiente& f) {
                    return f.IdComponente == comp && f.IdElemento == elem;
                });
                if (!hay)
                    avisosCoeficientes_ << u"%1: falta el coeficiente de IdComponente %2, "
                                           u"IdElemento %3."_s.arg(tabla)
                                               .arg(comp)
                                               .arg(elem);
            }
        }
    }
    return Resultado::exito();
}

Resultado TDMCommon::ActualizarCoeficiente(TablaCoeficientes tabla, int idComponente,
                                           int idElemento, double valor, bool* guardado) {
    if (guardado) *guardado = false;
    // SQLite would store NaN as NULL.
    if (!std::isfinite(valor)) return Resultado::error(QStringLiteral("El valor no es un número."));
    // A run that matches no row still returns success, with guardado false. Callers learn that
    // nothing was saved through that flag.
    int filas = 0;
    const Resultado r =
        ejecutar(tabla == TablaCoeficientes::Urea ? Sentencias::ActualizarCoeficienteUrea
                                                  : Sentencias::ActualizarCoeficienteNitrato,
                 {{QStringLiteral("prmValor"), QVariant(valor)},
                  {QStringLiteral("prmIdComponente"), QVariant(idComponente)},
                  {QStringLiteral("prmIdElemento"), QVariant(idElemento)}},
                 &filas);
    if (guardado) *guardado = r.ok() && filas > 0;
    return r;
}

Resultado TDMCommon::restaurarValores(TablaCoeficientes tabla) {
    const bool urea = tabla == TablaCoeficientes::Urea;
    QSqlDatabase db = DBDICTAGRO();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    // The delete and the restore share one transaction on the connection that ejecutar also uses.
    // A failure rolls back both and leaves the cached matrices unchanged.
    if (!db.transaction()) return Resultado::error(textoError(db.lastError()));
    Resultado r = ejecutar(urea ? Sentencias::BorrarUrea : Sentencias::BorrarNitrato);
    if (r.ok()) r = ejecutar(urea ? Sentencias::RestaurarUrea : Sentencias::RestaurarNitrato);
    if (r.ok() && !db.commit()) r = Resultado::error(textoError(db.lastError()));
    if (!r.ok()) {
        db.rollback();
        return r;
    }
    // The reload runs only after the commit. On success informacion is returned, which ok() still
    // treats as success.
    r = CargarCoeficientes();
    if (!r.ok()) return r;
    return Resultado::informacion(QStringLiteral("Los valores han sido restaurados."));
}

Resultado TDMCommon::cargarNiveles() {
    // Factory levels are set first, so after a failed read the module holds those instead of stale
    // values.
    niveles_ = NivelesCriticos::fabrica();
    // A read-only file of an older version has no levels table.
    if (version_ < 3) return Resultado::exito();
    NivelesCriticos leidos;
    Resultado r = consultar(Sentencias::LeerNiveles, {}, [&](const QSqlQuery& q) {
        // A row is skipped if its key is unknown, its critical value is NULL or unreadable, its
        // upper bound is present but unreadable, or validar returns an error for its range.
        const auto id = NivelesSuelo::buscar(q.value(0).toString().toStdString());
        bool okC = false, okS = false;
        const double critico = q.value(1).toDouble(&okC);
        const QVariant s = q.value(2);
        Rango rango{critico, std::nullopt};
        if (!s.isNull()) rango.superior = s.toDouble(&okS);
        if (!id || q.value(1).isNull() || !okC || (!s.isNull() && !okS) ||
            NivelesSuelo::validar(*id, rango))
            return;
        leidos.poner(*id, rango);
    });
    // The levels read replace the cache only when the whole query succeeded.
    if (r.ok()) niveles_ = leidos;
    return r;
}

Resultado TDMCommon::actualizarNivel(Indicador indicador, const Rango& rango) {
    // The range is checked before any statement runs. A missing upper bound is bound as a typed
    // null double, so the column is set to NULL.
    if (const auto error = NivelesSuelo::validar(indicador, rango))
        return Resultado::error(QString::fromStdString(*error));
    const std::string_view clave = NivelesSuelo::de(indicador).clave;
    int filas = 0;
    Resultado r = ejecutar(
        Sentencias::ActualizarNivel,
        {{QStringLiteral("prmCritico"), QVariant(rango.critico)},
         {QStringLiteral("prmSuperior"),
          rango.superior ? QVariant(*rango.superior) : QVariant(QMetaType::fromType<double>())},
         {QStringLiteral("prmIndicador"),
          QString::fromLatin1(clave.data(), static_cast<qsizetype>(clave.size()))}},
        &filas);
    // Zero affected rows means the table has no row for this key; that is reported as an error,
    // not as a save.
    if (r.ok() && filas == 0)
        r = Resultado::error(
            QStringLiteral("La tabla de niveles críticos no tiene la fila %1.")
                .arg(QString::fromLatin1(clave.data(), static_cast<qsizetype>(clave.size()))));
    // The levels are reloaded even after a failed update, so the cache matches the table. The
    // update's own error takes precedence over the reload's result.
    const Resultado carga = cargarNiveles();
    return r.ok() ? carga : r;
}

Resultado TDMCommon::restaurarNiveles() {
    QSqlDatabase db = DBDICTAGRO();
    if (!db.isOpen()) return Resultado::error(QStringLiteral("La Base de Datos no está abierta."));
    // The delete and the restore run in one transaction, so a failure leaves the previous levels
    // in the table and in the cache.
    if (!db.transaction()) return Resultado::error(textoError(db.lastError()));
    Resultado r = ejecutar(Sentencias::BorrarNiveles);
    if (r.ok()) r = ejecutar(Sentencias::RestaurarNiveles);
    if (r.ok() && !db.commit()) r = Resultado::error(textoError(db.lastError()));
    if (!r.ok()) {
        db.rollback();
        return r;
    }
    r = cargarNiveles();
    if (!r.ok()) return r;
    return Resultado::informacion(QStringLiteral("Los valores han sido restaurados."));
}
