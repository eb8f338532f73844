#pragma once

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <unistd.h>

// A throwaway PostgreSQL cluster for one test process: initdb into a temporary
// folder, a server that listens only on a Unix socket in that folder (no TCP),
// stopped and removed when the object goes. Run as root, the cluster belongs
// to the postgres user, as the server refuses to run as root. A watchdog
// stops it and removes the folder even when the test process dies before
// its destructor runs.
class ServidorPostgres {
public:
    ServidorPostgres() {
        if (!carpeta_.isValid()) {
            error_ = QStringLiteral("no se pudo crear la carpeta temporal");
            return;
        }
        bin_ = carpetaBinarios();
        if (bin_.isEmpty()) {
            error_ = QStringLiteral("no se encontró initdb de PostgreSQL 15");
            return;
        }
        raiz_ = ::geteuid() == 0;
        datos_ = carpeta_.filePath(QStringLiteral("datos"));
        if (raiz_ && !ejecutar(QStringLiteral("chown"),
                               {QStringLiteral("postgres:postgres"), carpeta_.path()}, false))
            return;
        if (!comoServidor(QStringLiteral("initdb"),
                          {QStringLiteral("-D"), datos_, QStringLiteral("-U"),
                           QStringLiteral("postgres"), QStringLiteral("-A"),
                           QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                           QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")}))
            return;
        if (!iniciar()) return;
        vigilar();
        listo_ = true;
    }

    ~ServidorPostgres() { detener(); }
    ServidorPostgres(const ServidorPostgres&) = delete;
    ServidorPostgres& operator=(const ServidorPostgres&) = delete;

    bool listo() const { return listo_; }
    QString error() const { return error_; }
    QString carpetaSocket() const { return carpeta_.path(); }

    // The program's address of one database of the cluster.
    QString url(const QString& base, const QString& usuario = QStringLiteral("postgres")) const {
        return QStringLiteral("postgresql://%1@/%2?host=%3")
            .arg(usuario, base, QString::fromUtf8(QUrl::toPercentEncoding(carpeta_.path())));
    }

    // Runs statements as the superuser in the given database ("postgres" for
    // CREATE DATABASE); false with error() set when one fails.
    bool sql(const QStringList& sentencias, const QString& base = QStringLiteral("postgres")) {
        static QAtomicInteger<quint64> contador;
        const QString nombre =
            QStringLiteral("ServidorPostgres-%1").arg(contador.fetchAndAddRelaxed(1));
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nombre);
            db.setHostName(carpeta_.path());
            db.setUserName(QStringLiteral("postgres"));
            db.setDatabaseName(base);
            if (!db.open()) {
                error_ = db.lastError().text();
                ok = false;
            }
            QSqlQuery q(db);
            for (const QString& s : sentencias) {
                if (!ok) break;
                if (!q.exec(s)) {
                    error_ = s + QStringLiteral(": ") + q.lastError().text();
                    ok = false;
                }
            }
        }
        QSqlDatabase::removeDatabase(nombre);
        return ok;
    }

    // SIGKILL to the postmaster, as a crash would end it; iniciar() brings it back.
    bool matar() {
        QFile pid(QDir(datos_).filePath(QStringLiteral("postmaster.pid")));
        if (!pid.open(QIODevice::ReadOnly)) return false;
        const QByteArray numero = pid.readLine().trimmed();
        return ejecutar(QStringLiteral("kill"),
                        {QStringLiteral("-KILL"), QString::fromLatin1(numero)}, false);
    }

    bool iniciar() {
        // The port only names the socket file inside our own folder.
        const QString opciones = QStringLiteral("-k %1 -c listen_addresses='' -p 5432 "
                                                "-c fsync=on -c max_connections=60")
                                     .arg(carpeta_.path());
        // After a SIGKILL the old backends hold the shared memory until they
        // notice the postmaster is gone: a start waits for them.
        for (int intento = 0; intento < 20; ++intento) {
            if (intento > 0) QThread::msleep(500);
            if (comoServidor(QStringLiteral("pg_ctl"),
                             {QStringLiteral("-D"), datos_, QStringLiteral("-l"),
                              carpeta_.filePath(QStringLiteral("servidor.log")),
                              QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                              QStringLiteral("-o"), opciones, QStringLiteral("start")}))
                return true;
        }
        return false;
    }

    // Stops the server and keeps its data, for a restart with iniciar().
    bool parar() {
        return comoServidor(QStringLiteral("pg_ctl"),
                            {QStringLiteral("-D"), datos_, QStringLiteral("-m"),
                             QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    }

    // psql as the superuser, for scripts meant for it (roles.sql).
    bool psql(const QString& base, const QStringList& argumentos) {
        return ejecutar(bin_ + QStringLiteral("/psql"),
                        QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                    QStringLiteral("-h"), carpeta_.path(), QStringLiteral("-U"),
                                    QStringLiteral("postgres"), QStringLiteral("-d"), base} +
                            argumentos,
                        false);
    }

    void detener() {
        if (!bin_.isEmpty() &&
            QFile::exists(QDir(datos_).filePath(QStringLiteral("postmaster.pid"))))
            comoServidor(QStringLiteral("pg_ctl"),
                         {QStringLiteral("-D"), datos_, QStringLiteral("-m"),
                          QStringLiteral("immediate"), QStringLiteral("-w"),
                          QStringLiteral("stop")});
        listo_ = false;
        carpeta_.remove();
    }

private:
    static QString carpetaBinarios() {
        for (const QString& c : {QStringLiteral("/usr/lib/postgresql/15/bin")})
            if (QFile::exists(c + QStringLiteral("/initdb"))) return c;
        const QString enPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
        return enPath.isEmpty() ? QString() : QFileInfo(enPath).absolutePath();
    }

    bool ejecutar(const QString& programa, const QStringList& argumentos, bool deServidor) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The server's own messages in English, whatever the test's locale.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        if (deServidor && raiz_)
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                QStringLiteral("--"), bin_ + u'/' + programa} +
                        argumentos);
        else
            p.start(deServidor ? bin_ + u'/' + programa : programa, argumentos);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            error_ = programa + QStringLiteral(" falló: ") + QString::fromLocal8Bit(p.readAll());
            return false;
        }
        return true;
    }

    bool comoServidor(const QString& programa, const QStringList& argumentos) {
        return ejecutar(programa, argumentos, true);
    }

    // A detached shell that outlives a crashed test: once this process is
    // gone it stops the server and removes the folder.
    void vigilar() {
        const QString pgctl = bin_ + QStringLiteral("/pg_ctl");
        const QString parar = raiz_ ? QStringLiteral("runuser -u postgres -- ") : QString();
        const QString guion =
            QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; "
                           "%2\"$0\" -D \"$1\" -m immediate stop >/dev/null 2>&1; rm -rf \"$2\"")
                .arg(QCoreApplication::applicationPid())
                .arg(parar);
        QProcess::startDetached(QStringLiteral("sh"),
                                {QStringLiteral("-c"), guion, pgctl, datos_, carpeta_.path()});
    }

    QTemporaryDir carpeta_;
    QString bin_;
    QString datos_;
    QString error_;
    bool raiz_ = false;
    bool listo_ = false;
};
