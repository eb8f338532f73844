// dictagro-cli crear-base as the build and a user run it, and the splitting of
// the SQL scripts it runs.

#include "persistence/EsquemaBase.h"
#include "persistence/UDMCommon.h"

#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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
