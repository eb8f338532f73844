#include "persistence/EsquemaBase.h"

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

namespace {

const char16_t* const kGuiones[] = {u":/persistencia/esquema.sql",
                                    u":/persistencia/datos_fabrica.sql"};

QString leerRecurso(const QString& nombre, bool& ok) {
    QFile f(nombre);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs both scripts into the empty file at ruta.
QString llenar(const QString& conexion, const QString& ruta) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexion);
    if (!db.isValid()) return TDMCommon::textoError(db.lastError());
    db.setDatabaseName(QUrl::fromLocalFile(ruta).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!db.open()) return TDMCommon::textoError(db.lastError());

    QSqlQuery q(db);
    if (!db.transaction()) return TDMCommon::textoError(db.lastError());
    for (const char16_t* recurso : kGuiones) {
        bool ok = false;
        const QString guion = leerRecurso(QString::fromUtf16(recurso), ok);
        if (!ok) {
            db.rollback();
            return QStringLiteral("falta el recurso %1").arg(QString::fromUtf16(recurso));
        }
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

} // namespace

QStringList dividirSentencias(const QString& guion) {
    QStringList sentencias;
    qsizetype inicio = 0;
    bool hayCodigo = false; // a piece made of comments only is no statement
    const qsizetype n = guion.size();
    auto cortar = [&](qsizetype fin) {
        if (hayCodigo) sentencias.append(guion.mid(inicio, fin - inicio).trimmed());
        inicio = fin + 1;
        hayCodigo = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = guion[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype fin = guion.indexOf(c, i + 1);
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
    cortar(n);
    return sentencias;
}

ResultadoCreacion crearBase(const QString& ruta) {
    const QFileInfo destino(ruta);
    if (destino.exists() || destino.isSymLink())
        return {
            EstadoCreacion::YaExiste,
            QStringLiteral("ya existe %1; no se sobrescribe.").arg(QDir::toNativeSeparators(ruta))};
    const QDir carpeta = destino.absoluteDir();
    if (!carpeta.exists())
        return {EstadoCreacion::Fallo, QStringLiteral("no existe la carpeta %1.")
                                           .arg(QDir::toNativeSeparators(carpeta.path()))};

    QTemporaryFile temporal(carpeta.filePath(destino.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporal.open()) return {EstadoCreacion::Fallo, temporal.errorString()};
    temporal.close();
    const QString rutaTemporal = temporal.fileName();

    static QAtomicInteger<quint64> contador;
    const QString conexion = QStringLiteral("CrearBase-%1").arg(contador.fetchAndAddRelaxed(1));
    const QString error = llenar(conexion, rutaTemporal);
    QSqlDatabase::removeDatabase(conexion);
    // Closing the last connection folds the WAL back into the file; remove what
    // a failure may have left beside it.
    QFile::remove(rutaTemporal + QStringLiteral("-wal"));
    QFile::remove(rutaTemporal + QStringLiteral("-shm"));
    if (!error.isEmpty()) return {EstadoCreacion::Fallo, error};

    // QFile::rename never replaces an existing file (renameat2 RENAME_NOREPLACE).
    QFile archivo(rutaTemporal);
    if (!archivo.rename(ruta)) {
        if (QFileInfo(ruta).exists())
            return {EstadoCreacion::YaExiste, QStringLiteral("ya existe %1; no se sobrescribe.")
                                                  .arg(QDir::toNativeSeparators(ruta))};
        return {EstadoCreacion::Fallo, archivo.errorString()};
    }
    temporal.setAutoRemove(false);
    return {EstadoCreacion::Creada, {}};
}
