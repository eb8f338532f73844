#include <QProcess>
#include <QTest>

namespace {

struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

Run cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DICTAGRO_CLI), args);
    if (!p.waitForFinished(30000)) return {-1, {}, {}};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private slots:
    void evaluar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("nitrogen limited from above")
            << QStringLiteral("IFF((3*100)+90>350,350,IFF((3*100)+90<150,150,(3*100)+90))")
            << QByteArray("350\n");
        QTest::newRow("fraction keeps 15 digits")
            << QStringLiteral("1/3") << QByteArray("0.333333333333333\n");
        QTest::newRow("exponent form") << QStringLiteral("2.5E-7") << QByteArray("2.5E-7\n");
        QTest::newRow("failure gives 0") << QStringLiteral("1/0") << QByteArray("0\n");
        QTest::newRow("endless loop ends") << QStringLiteral("LOOP(1,1)") << QByteArray("0\n");
        QTest::newRow("string result") << QStringLiteral("'a'+4") << QByteArray("a4\n");
    }
    void evaluar() {
        QFETCH(QString, text);
        QFETCH(QByteArray, result);
        const Run r = cli({QStringLiteral("evaluar"), text});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, result);
    }

    void traducir() {
        const Run ok = cli({QStringLiteral("traducir"), QStringLiteral("IFF(1>2,3,4)")});
        QCOMPARE(ok.exitCode, 0);
        QCOMPARE(ok.out, QByteArray("254 0 0 0 0 0 0 240 63 254 0 0 0 0 0 0 0 64 62 "
                                    "254 0 0 0 0 0 0 8 64 254 0 0 0 0 0 0 16 64 245 40 3 0\n"));

        const Run bad = cli({QStringLiteral("traducir"), QStringLiteral("IFF(1,2)")});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.out.isEmpty());
        QCOMPARE(bad.err, QByteArray("Not enough parameters\n"));
    }

    void usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("missing text") << QStringList{QStringLiteral("evaluar")};
        QTest::newRow("unknown subcommand")
            << QStringList{QStringLiteral("calcular"), QStringLiteral("1")};
        QTest::newRow("extra argument")
            << QStringList{QStringLiteral("evaluar"), QStringLiteral("1"), QStringLiteral("2")};
    }
    void usage() {
        QFETCH(QStringList, args);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith("uso: dictagro-cli"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
