// dictagro-cli crear-base as the build and a user run it, and the splitting of
// the SQL scripts it runs.

#include "persistence/EsquemaBase.h"
#include "persistence/UDMCommon.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

struct Salida {
    int codigo;
    QByteArray out;
    QByteArray err;
};

Salida cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DICTAGRO_CLI), args);
    if (!p.waitForFinished(30000)) return {-1, {}, {}};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

QByteArray contenido(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstCrearBase : public QObject {
    Q_OBJECT
private slots:
    void crea_data() {
        QTest::addColumn<QString>("nombre");
        QTest::newRow("plain name") << QStringLiteral("DICTAGRO.sqlite");
        QTest::newRow("blanks and signs in the name") << QStringLiteral("mi base #2 ?100%.sqlite");
    }
    void crea() {
        QFETCH(QString, nombre);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(nombre);
        const Salida s = cli({QStringLiteral("crear-base"), ruta});
        QCOMPARE(s.err, QByteArray());
        QCOMPARE(s.codigo, 0);
        QVERIFY(s.out.isEmpty());
        // Nothing else is left in the folder: no temporary file, no journal.
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden), QStringList{nombre});

        TDMCommon dm;
        const Resultado r = dm.DataModuleCreate(ruta);
        QVERIFY2(r.ok(), qPrintable(r.mensaje));
        QSqlQuery q(dm.DBDICTAGRO());
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        q.finish();
        QVERIFY(q.exec(QStringLiteral("select count(*) from Analisis_Suelo")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        q.finish();
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        QCOMPARE(Coef_UREA[2][1], 0.46);
    }

    void noSobrescribe_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("a file with data") << QByteArray("analisis guardados");
    }
    void noSobrescribe() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const Salida s = cli({QStringLiteral("crear-base"), ruta});
        QCOMPARE(s.codigo, 2);
        QVERIFY(s.err.startsWith("crear-base: ya existe "));
        QCOMPARE(contenido(ruta), bytes);
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A dangling link is an entry of the folder too: following it would create
    // a file somewhere else.
    void noSigueEnlaceRoto() {
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QVERIFY(QFile::link(carpeta.filePath(QStringLiteral("no-existe")), ruta));
        const ResultadoCreacion r = crearBase(ruta);
        QCOMPARE(r.estado, EstadoCreacion::YaExiste);
        QVERIFY(QFileInfo(ruta).isSymLink());
    }

    void fallaSinCarpeta() {
        QTemporaryDir carpeta;
        const Salida s = cli(
            {QStringLiteral("crear-base"), carpeta.filePath(QStringLiteral("no/DICTAGRO.sqlite"))});
        QCOMPARE(s.codigo, 1);
        QVERIFY(s.err.startsWith("crear-base: no existe la carpeta "));
    }

    // The new file has the permissions any new file of the user gets.
    void sigueLaMascara_data() {
        QTest::addColumn<int>("mascara");
        QTest::addColumn<int>("permisos");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
        QTest::newRow("077") << 077 << 0600;
    }
    void sigueLaMascara() {
        QFETCH(int, mascara);
        QFETCH(int, permisos);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        const mode_t antes = ::umask(static_cast<mode_t>(mascara));
        const ResultadoCreacion r = crearBase(ruta);
        ::umask(antes);
        QVERIFY2(r.estado == EstadoCreacion::Creada, qPrintable(r.mensaje));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(ruta).constData(), &st), 0);
        QCOMPARE(static_cast<int>(st.st_mode & 0777), permisos);
    }

    // Any name the folder takes is created where it was asked for; a longer
    // one is refused with the file system's reason, and nothing is written,
    // here or in the current folder.
    void nombresLargos_data() {
        QTest::addColumn<int>("largo");
        QTest::addColumn<int>("codigo");
        QTest::newRow("251 bytes") << 251 << 0;
        QTest::newRow("255 bytes") << 255 << 0;
        QTest::newRow("256 bytes") << 256 << 1;
    }
    void nombresLargos() {
        QFETCH(int, largo);
        QFETCH(int, codigo);
        QTemporaryDir carpeta, actual;
        const QString nombre = QString(largo - 7, u'a') + QStringLiteral(".sqlite");
        QProcess p;
        p.setWorkingDirectory(actual.path());
        p.start(QStringLiteral(DICTAGRO_CLI),
                {QStringLiteral("crear-base"), carpeta.filePath(nombre)});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), codigo);
        const QStringList hay = QDir(carpeta.path()).entryList(QDir::Files | QDir::Hidden);
        if (codigo == 0) {
            QCOMPARE(err, QByteArray());
            QCOMPARE(hay, QStringList{nombre});
        } else {
            QVERIFY2(
                err.contains("el nombre tiene 256 bytes y el sistema de archivos admite hasta"),
                err.constData());
            QVERIFY(hay.isEmpty());
        }
        QCOMPARE(QDir(actual.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // What a killed run left (its temporary file and journals) goes away with
    // the next run; a temporary file that a live run holds, and anything else
    // in the folder, stay.
    void limpiaRestos() {
        QTemporaryDir carpeta;
        const QDir d(carpeta.path());
        const QStringList restos = {
            QStringLiteral(".crear-base-AbC123"), QStringLiteral(".crear-base-AbC123-journal"),
            QStringLiteral(".crear-base-ZZZZZZ-journal"), QStringLiteral("DICTAGRO.sqlite.x1Y2z3"),
            QStringLiteral("DICTAGRO.sqlite.x1Y2z3-journal")};
        const QStringList quedan = {QStringLiteral(".crear-base-Vivo99"),
                                    QStringLiteral("notas.txt"),
                                    QStringLiteral("DICTAGRO.sqlite.viejo")};
        for (const QString& n : restos + quedan) {
            QFile f(d.filePath(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        QFile vivo(d.filePath(QStringLiteral(".crear-base-Vivo99")));
        QVERIFY(vivo.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(vivo.handle(), LOCK_EX), 0);
        const ResultadoCreacion r = crearBase(d.filePath(QStringLiteral("DICTAGRO.sqlite")));
        QVERIFY2(r.estado == EstadoCreacion::Creada, qPrintable(r.mensaje));
        QStringList esperados = quedan;
        esperados << QStringLiteral("DICTAGRO.sqlite");
        esperados.sort();
        QStringList hay = d.entryList(QDir::Files | QDir::Hidden);
        hay.sort();
        QCOMPARE(hay, esperados);
    }

    void uso() {
        const Salida s = cli({QStringLiteral("crear-base")});
        QCOMPARE(s.codigo, 2);
        QVERIFY(s.err.startsWith("uso: dictagro-cli"));
        QVERIFY(s.err.contains("crear-base RUTA"));
    }

    void dividirSentencias_data() {
        QTest::addColumn<QString>("guion");
        QTest::addColumn<QStringList>("sentencias");
        QTest::newRow("two statements")
            << QStringLiteral("create table t (x);\ninsert into t values (1);\n")
            << QStringList{QStringLiteral("create table t (x)"),
                           QStringLiteral("insert into t values (1)")};
        QTest::newRow("last one without a semicolon")
            << QStringLiteral("select 1; select 2")
            << QStringList{QStringLiteral("select 1"), QStringLiteral("select 2")};
        QTest::newRow("semicolon in quotes")
            << QStringLiteral("insert into t values ('a;b', \"c;d\", 'it''s;')")
            << QStringList{QStringLiteral("insert into t values ('a;b', \"c;d\", 'it''s;')")};
        QTest::newRow("semicolon in comments")
            << QStringLiteral("-- one; two\nselect 1 /* ; */;")
            << QStringList{QStringLiteral("-- one; two\nselect 1 /* ; */")};
        QTest::newRow("comments and blanks only")
            << QStringLiteral("select 1;\n-- the end;\n/* really */ ;  \n")
            << QStringList{QStringLiteral("select 1")};
        QTest::newRow("unclosed quote runs to the end")
            << QStringLiteral("select 'a;b") << QStringList{QStringLiteral("select 'a;b")};
    }
    void dividirSentencias() {
        QFETCH(QString, guion);
        QFETCH(QStringList, sentencias);
        QCOMPARE(::dividirSentencias(guion), sentencias);
    }
};

QTEST_GUILESS_MAIN(TstCrearBase)
#include "tst_crearbase.moc"
