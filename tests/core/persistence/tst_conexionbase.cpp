// Choosing the database: a file or a PostgreSQL URL, from --base or from the
// connection file beside the database; a password is never kept nor shown.

#include "persistence/ConexionBase.h"
#include "persistence/UbicacionBase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <variant>

using ConexionBase::Destino;

class TstConexionBase : public QObject {
    Q_OBJECT
private slots:
    void buenas_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("puerto");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("mostrable");
        QTest::newRow("host and port") << "postgresql://tecnico@servidor.lab:5433/dictagro"
                                       << "tecnico"
                                       << "servidor.lab" << 5433 << "dictagro"
                                       << "postgresql://tecnico@servidor.lab:5433/dictagro";
        QTest::newRow("default port") << "postgresql://ana@10.0.0.5/suelos"
                                      << "ana"
                                      << "10.0.0.5" << 0 << "suelos"
                                      << "postgresql://ana@10.0.0.5/suelos";
        QTest::newRow("socket folder") << "postgresql://ana@/suelos?host=/var/run/postgresql"
                                       << "ana"
                                       << "/var/run/postgresql" << 0 << "suelos"
                                       << "postgresql://ana@/suelos?host=/var/run/postgresql";
        QTest::newRow("socket folder, percent-encoded")
            << "postgresql://ana@/suelos?host=%2Ftmp%2Fmi%20carpeta"
            << "ana"
            << "/tmp/mi carpeta" << 0 << "suelos"
            << "postgresql://ana@/suelos?host=/tmp/mi%20carpeta";
        QTest::newRow("short scheme, no user") << "postgres://servidor/dictagro"
                                               << ""
                                               << "servidor" << 0 << "dictagro"
                                               << "postgresql://servidor/dictagro";
        QTest::newRow("encoded names") << "postgresql://jos%C3%A9@h/base%20uno"
                                       << "josé"
                                       << "h" << 0 << "base uno"
                                       << "postgresql://jos%C3%A9@h/base%20uno";
        QTest::newRow("IPv6 address") << "postgresql://ana@[::1]:5432/d"
                                      << "ana"
                                      << "::1" << 5432 << "d"
                                      << "postgresql://ana@[::1]:5432/d";
    }
    void buenas() {
        QFETCH(QString, texto);
        const auto r = ConexionBase::leer(texto);
        QVERIFY2(std::holds_alternative<Destino>(r),
                 qPrintable(std::holds_alternative<QString>(r) ? std::get<QString>(r) : QString()));
        const Destino& d = std::get<Destino>(r);
        QVERIFY(d.servidor());
        QTEST(d.usuario, "usuario");
        QTEST(d.host, "host");
        QTEST(d.puerto, "puerto");
        QTEST(d.base, "base");
        QTEST(d.mostrable(), "mostrable");
        // What it shows reads back as the same destination.
        const auto otra = ConexionBase::leer(d.mostrable());
        QVERIFY(std::holds_alternative<Destino>(otra));
        QCOMPARE(std::get<Destino>(otra).base, d.base);
        QCOMPARE(std::get<Destino>(otra).host, d.host);
    }

    // Refused with a reason, and the reason never holds the password.
    void malas_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("password") << "postgresql://ana:s3cr3t0@servidor/dictagro"
                                  << "contraseña";
        QTest::newRow("empty password") << "postgresql://ana:@servidor/dictagro"
                                        << "contraseña";
        QTest::newRow("password with / and @") << "postgresql://ana:s3cr3t0/x@y@servidor/dictagro"
                                               << "contraseña";
        QTest::newRow("password with socket") << "postgresql://ana:s3cr3t0@/dictagro?host=/tmp"
                                              << "contraseña";
        QTest::newRow("no database") << "postgresql://ana@servidor"
                                     << "falta el nombre";
        QTest::newRow("empty database") << "postgresql://ana@servidor/"
                                        << "falta el nombre";
        QTest::newRow("path in database") << "postgresql://ana@servidor/a/b"
                                          << "falta el nombre";
        QTest::newRow("port 0") << "postgresql://ana@servidor:0/d"
                                << "puerto";
        QTest::newRow("port too big") << "postgresql://ana@servidor:70000/d"
                                      << "no es una URL";
        QTest::newRow("port not a number") << "postgresql://ana@servidor:abc/d"
                                           << "no es una URL";
        QTest::newRow("unknown option") << "postgresql://ana@servidor/d?sslmode=disable"
                                        << "sslmode";
        QTest::newRow("two hosts") << "postgresql://ana@servidor/d?host=/tmp"
                                   << "host";
        QTest::newRow("relative socket") << "postgresql://ana@/d?host=tmp"
                                         << "host";
        QTest::newRow("fragment") << "postgresql://ana@servidor/d#x"
                                  << "#";
        QTest::newRow("NUL byte") << "postgresql://ana@servidor/d%00x"
                                  << "nulo";
    }
    void malas() {
        QFETCH(QString, texto);
        QFETCH(QString, motivo);
        const auto r = ConexionBase::leer(texto);
        QVERIFY(std::holds_alternative<QString>(r));
        const QString& e = std::get<QString>(r);
        QVERIFY2(e.contains(motivo), qPrintable(e));
        QVERIFY2(!e.contains(QStringLiteral("s3cr3t0")), qPrintable(e));
        QVERIFY(!ConexionBase::sinContrasena(texto).contains(QStringLiteral("s3cr3t0")));
    }

    // Anything else is a file's path, as before.
    void archivos_data() {
        QTest::addColumn<QString>("texto");
        QTest::newRow("absolute") << "/datos/DICTAGRO.sqlite";
        QTest::newRow("relative") << "DATA/DICTAGRO.sqlite";
        QTest::newRow("other scheme") << "mysql://ana@h/d";
        QTest::newRow("a folder named like a URL") << "./postgresql://x";
    }
    void archivos() {
        QFETCH(QString, texto);
        const auto r = ConexionBase::leer(texto);
        QVERIFY(std::holds_alternative<Destino>(r));
        QVERIFY(!std::get<Destino>(r).servidor());
        QCOMPARE(std::get<Destino>(r).ruta, texto);
    }

    // DATA/conexion.ini beside the program (or in the user's folder) chooses
    // the database; without it, the default file as before.
    void archivoConexion_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("esperada"); // "§" stands for the DATA folder
        QTest::addColumn<bool>("error");
        QTest::newRow("no file") << QByteArray() << "§/DICTAGRO.sqlite" << false;
        QTest::newRow("server") << QByteArray("[Conexion]\nbase = postgresql://ana@h/d\n")
                                << "postgresql://ana@h/d" << false;
        QTest::newRow("comments and no section")
            << QByteArray(
                   "# la red del laboratorio\n; otra nota\nbase=postgresql://ana@/d?host=/s\n")
            << "postgresql://ana@/d?host=/s" << false;
        QTest::newRow("another file, relative to DATA")
            << QByteArray("[Conexion]\nbase = otra.sqlite\n") << "§/otra.sqlite" << false;
        QTest::newRow("other section only")
            << QByteArray("[Otra]\nbase = x.sqlite\n") << "§/DICTAGRO.sqlite" << false;
        QTest::newRow("a line without =")
            << QByteArray("[Conexion]\nbase postgresql://x\n") << "§/DICTAGRO.sqlite" << true;
    }
    void archivoConexion() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, esperada);
        QFETCH(bool, error);
        QTemporaryDir tmp;
        const QString datos = tmp.filePath(QStringLiteral("programa/DATA"));
        QVERIFY(QDir().mkpath(datos));
        if (!ini.isNull()) {
            QFile f(QDir(datos).filePath(QStringLiteral("conexion.ini")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        const UbicacionBase::Ubicacion u =
            UbicacionBase::ubicar(tmp.filePath(QStringLiteral("programa")), QString());
        QCOMPARE(u.ruta, QString(esperada).replace(u'§', datos));
        QCOMPARE(!u.error.isEmpty(), error);
        QCOMPARE(UbicacionBase::prepararBase(u).ok(), !error);
    }
};

QTEST_GUILESS_MAIN(TstConexionBase)
#include "tst_conexionbase.moc"
