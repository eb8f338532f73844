/*
 * Runs the dictagro-cli executable named by DICTAGRO_CLI as a child process and checks its exit
 * code, stdout and stderr, mostly byte for byte. The cli helper starts one process per call, can
 * set LC_ALL for it, and gathers both streams into a Run. Most slots are data-driven: each *_data
 * slot fills rows and its partner runs the same check on every row. Across the slots, exit 0 means
 * success, 1 a failed translation, and 2 a usage error or rejected input, with nothing on stdout.
 * The generar and materias-primas slots first build a fresh database with crear-base in a
 * temporary folder.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One finished run. exitCode is -1 when the process did not finish within the helper's wait; that
// value differs from every code the tests expect (0, 1, 2).
struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// LC_ALL is set only when a locale is given. Otherwise the child inherits the test's environment
// unchanged.
Run cli(const QStringList& args, const QByteArray& locale = {}) {
    QProcess p;
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(DICTAGRO_CLI), args);
    // waitForFinished also returns false when the program cannot be started, so a missing binary
    // gives {-1, empty, empty} and fails the exit-code comparison.
    if (!p.waitForFinished(30000)) return {-1, {}, {}};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

} // namespace

class TstCli : public QObject {
    Q_OBJECT
private slots:
    // Each row is a formula and the exact stdout it must produce, final newline included.
    void evaluar_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("result");
        // The inner value is (3*100)+90 = 390. Since 390 > 350, the outer IFF returns 350, and the
        // inner lower bound of 150 is never reached.
        QTest::newRow("nitrogen limited from above")
            << QStringLiteral("IFF((3*100)+90>350,350,IFF((3*100)+90<150,150,(3*100)+90))")
            << QByteArray("350\n");
        // Fifteen significant digits with no trailing rounding artefacts: 1/3 prints as
        // 0.333333333333333.
        QTest::newRow("fraction keeps 15 digits")
            << QStringLiteral("1/3") << QByteArray("0.333333333333333\n");
        QTest::newRow("exponent form") << QStringLiteral("2.5E-7") << QByteArray("2.5E-7\n");
        // A failed evaluation still exits 0. Only the printed value, 0, shows the failure.
        QTest::newRow("failure gives 0") << QStringLiteral("1/0") << QByteArray("0\n");
        // LOOP(1,1) must stop on its own within the 30 s wait and print 0. Otherwise the run
        // reports -1.
        QTest::newRow("endless loop ends") << QStringLiteral("LOOP(1,1)") << QByteArray("0\n");
        // A string operand makes + concatenate, so 'a'+4 gives a4.
        QTest::newRow("string result") << QStringLiteral("'a'+4") << QByteArray("a4\n");
    }
    void evaluar() {
        QFETCH(QString, text);
        QFETCH(QByteArray, result);
        // Every evaluar row expects exit 0, including the failing ones.
        const Run r = cli({QStringLiteral("evaluar"), text});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, result);
    }

    void traducir() {
        // The expected output is a fixed space-separated listing of decimal byte values, compared
        // whole, including the trailing newline.
        const Run ok = cli({QStringLiteral("traducir"), QStringLiteral("IFF(1>2,3,4)")});
        QCOMPARE(ok.exitCode, 0);
        QCOMPARE(ok.out, QByteArray("254 0 0 0 0 0 0 240 63 254 0 0 0 0 0 0 0 64 62 "
                                    "254 0 0 0 0 0 0 8 64 254 0 0 0 0 0 0 16 64 245 40 3 0\n"));

        // IFF with two arguments fails translation. The result is exit 1, not the usage code 2, an
        // empty stdout and only the message on stderr.
        const Run bad = cli({QStringLiteral("traducir"), QStringLiteral("IFF(1,2)")});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.out.isEmpty());
        QCOMPARE(bad.err, QByteArray("Not enough parameters\n"));
    }

    // Four malformed command lines, each of which must end in the usage text.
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
        // An unrequested usage is an error: exit 2, stdout empty, usage text at the start of
        // stderr.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.startsWith("uso: dictagro-cli"));
    }

    // Asked for, the usage is the answer: on stdout, exit 0.
    void ayuda_data() {
        QTest::addColumn<QString>("opcion");
        QTest::newRow("--help") << QStringLiteral("--help");
        QTest::newRow("-h") << QStringLiteral("-h");
    }
    void ayuda() {
        QFETCH(QString, opcion);
        const Run r = cli({opcion});
        QCOMPARE(r.exitCode, 0);
        // The help text must not also be echoed on stderr.
        QVERIFY(!r.err.contains("uso:"));
        QVERIFY(r.out.startsWith("uso: dictagro-cli"));
        // The full usage is printed, down to the crear-base line.
        QVERIFY(r.out.contains("crear-base RUTA"));
    }

    // 57 lines: name, number text, shown text. Each argument is one change
    // followed by one recalculation, so the order of the changes matters.
    void interpretar_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lineas");
        // With no arguments the defaults still give 57 results. The shown text is rounded:
        // 9.2731392 shows as 9.3, -2.48 as -2, and -100 shows as -100%.
        QTest::newRow("defaults") << QStringList()
                                  << QStringList{
                                         QStringLiteral("cxceIntEC_P2O5\t9.2731392\t9.3"),
                                         QStringLiteral("cxceIntNR_B2O3\t2.48\t2.48"),
                                         QStringLiteral("cxceIntNR_D_B2O3\t-2.48\t-2"),
                                         QStringLiteral("cxceIntNR_Dif_N\t-100\t-100%"),
                                         QStringLiteral(
                                             "cxceIntFRNA_KgHa_K2O\t626.865671641791\t627"),
                                     };
        // The shown text adds comma thousands separators: 1666.66666666667 shows as 1,667, and
        // 4000 shows as 4,000.0 with one decimal.
        QTest::newRow("a formula and thousands")
            << QStringList{QStringLiteral("cxceIntFC_K2O=15"),
                           QStringLiteral("cxceIntRA_Acidez=10"),
                           QStringLiteral("cxceIntRA_Calcio=0.5"), QStringLiteral("cxceIntPRNT=60")}
            << QStringList{QStringLiteral("cxceIntFRFC_KgHa_K2O\t1666.66666666667\t1,667"),
                           QStringLiteral("cxceIntKgCaCO3_Ha\t4000\t4,000.0")};
        // Production 0 zeroes the P2O5 requirement: its percentage is 0 and
        // the later ones are made, in either order of the inputs.
        QTest::newRow("P then production: P2O5 percentage 0, the rest follow")
            << QStringList{QStringLiteral("cxceIntFC_Nitrogeno=18"),
                           QStringLiteral("cxceIntFC_K2O=15"),
                           QStringLiteral("cxceIntFC_MgO=6"),
                           QStringLiteral("cxceIntFC_P2O5=5"),
                           QStringLiteral("cxceIntRA_Fosforo=10"),
                           QStringLiteral("cxceIntProduccion_FaHa=0")}
            << QStringList{QStringLiteral("cxceIntNR_Dif_N\t-5\t-5%"),
                           QStringLiteral("cxceIntNR_Dif_P2O5\t0\t0%"),
                           QStringLiteral("cxceIntNR_Dif_K2O\t-20.8333333333333\t-21%")};
        // The same inputs with production moved before cxceIntRA_Fosforo must give the same N and
        // K2O differences.
        QTest::newRow("production then P")
            << QStringList{QStringLiteral("cxceIntFC_Nitrogeno=18"),
                           QStringLiteral("cxceIntFC_K2O=15"),
                           QStringLiteral("cxceIntFC_MgO=6"),
                           QStringLiteral("cxceIntFC_P2O5=5"),
                           QStringLiteral("cxceIntProduccion_FaHa=0"),
                           QStringLiteral("cxceIntRA_Fosforo=10")}
            << QStringList{QStringLiteral("cxceIntNR_Dif_N\t-5\t-5%"),
                           QStringLiteral("cxceIntNR_Dif_K2O\t-20.8333333333333\t-21%")};
    }
    void interpretar() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, lineas);
        // The subcommand is placed before the row's arguments.
        const Run r = cli(QStringList{QStringLiteral("interpretar")} + args);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // SkipEmptyParts drops the empty piece left after the final newline, so only real lines
        // are counted.
        const QStringList salida =
            QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The 57 results first, then one line per soil rating.
        QCOMPARE(salida.size(), 57 + 16);
        QVERIFY(salida.first().startsWith(QStringLiteral("cxceIntEC_P2O5\t")));
        // Line i starts with "nivel\t" exactly when i >= 57. Results and ratings therefore never
        // interleave.
        for (int i = 0; i < salida.size(); ++i)
            QCOMPARE(salida[i].startsWith(QStringLiteral("nivel\t")), i >= 57);
        // Expected lines may appear in any position. QVERIFY2 prints the missing line on failure.
        for (const QString& l : lineas)
            QVERIFY2(salida.contains(l), qPrintable(l));
    }

    // The ratings follow the typed soil values; a ratio without divisor is "—".
    void interpretarNiveles_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("lineas");
        // With nothing typed, pH and CICE are 0 and are still rated. The ratios whose divisor is 0
        // print "—" both as value and as rating.
        QTest::newRow("defaults: nothing typed")
            << QStringList()
            << QStringList{QStringLiteral("nivel\tcxceIntRA_pH\t0\tÁcido"),
                           QStringLiteral("nivel\tCICE\t0\tBaja"),
                           QStringLiteral("nivel\tSatAcidez\t—\t—"),
                           QStringLiteral("nivel\tCaMg_K\t—\t—")};
        // pH typed as 5,5 is printed as 5.5. The numbers match the inputs: CICE 8.2 = 0.5 + 6 +
        // 1.5 + 0.2; SatAcidez = 0.5 / 8.2 * 100 = 6.0976; Ca_Mg = 6 / 1.5 = 4; Ca_K = 6 / 0.2 =
        // 30; Mg_K = 1.5 / 0.2 = 7.5; CaMg_K = (6 + 1.5) / 0.2 = 37.5.
        QTest::newRow("a typical analysis, comma decimals")
            << QStringList{QStringLiteral("cxceIntRA_pH=5,5"),
                           QStringLiteral("cxceIntRA_Acidez=0.5"),
                           QStringLiteral("cxceIntRA_Calcio=6"),
                           QStringLiteral("cxceIntRA_Magnesio=1.5"),
                           QStringLiteral("cxceIntRA_Potasio=0.2"),
                           QStringLiteral("cxceIntRA_Fosforo=41"),
                           QStringLiteral("cxceIntRA_Zn=2.9")}
            << QStringList{QStringLiteral("nivel\tcxceIntRA_pH\t5.5\tAdecuado"),
                           QStringLiteral("nivel\tcxceIntRA_Acidez\t0.5\tAlta"),
                           QStringLiteral("nivel\tcxceIntRA_Fosforo\t41\tAlto"),
                           QStringLiteral("nivel\tcxceIntRA_Zn\t2.9\tBajo"),
                           QStringLiteral("nivel\tCICE\t8.2\tMedia"),
                           QStringLiteral("nivel\tSatAcidez\t6.09756097560976\tAdecuada"),
                           QStringLiteral("nivel\tCa_Mg\t4\tAdecuado"),
                           QStringLiteral("nivel\tCa_K\t30\tAlto"),
                           QStringLiteral("nivel\tMg_K\t7.5\tAdecuado"),
                           QStringLiteral("nivel\tCaMg_K\t37.5\tAdecuado")};
    }
    void interpretarNiveles() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, lineas);
        // Only the presence of the listed lines is checked here. The line count and stderr are
        // covered by interpretar.
        const Run r = cli(QStringList{QStringLiteral("interpretar")} + args);
        QCOMPARE(r.exitCode, 0);
        const QStringList salida =
            QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& l : lineas)
            QVERIFY2(salida.contains(l), qPrintable(l));
    }

    // The same digits whatever the user's decimal separator.
    void interpretarNoDependeDelLocale() {
        const QStringList args{QStringLiteral("interpretar"), QStringLiteral("cxceIntFC_K2O=15.5"),
                               QStringLiteral("cxceIntRA_Potasio=0.35"),
                               QStringLiteral("cxceIntProduccion_FaHa=1234")};
        // The same arguments run under the C locale and under a Spanish locale that uses a comma
        // as its decimal separator.
        const Run c = cli(args, "C");
        const Run es = cli(args, "es_CR.UTF-8");
        QCOMPARE(c.exitCode, 0);
        // Under C, the number uses a point and the shown text uses a comma for thousands:
        // 2689.606656 shows as 2,689.6.
        QVERIFY(c.out.contains("cxceIntEC_K2O_Ha\t2689.606656\t2,689.6\n"));
        // The whole stdout must match byte for byte, so the output never follows the user's locale
        // separators.
        QCOMPARE(es.out, c.out);
    }

    // Formula generation against a fresh database made by crear-base, so a
    // coefficient edited in the built database cannot change the figures.
    void generar_data() {
        // filas is the number of data rows after the header. primera is the exact first data row,
        // or empty when there are none.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("filas");
        QTest::addColumn<QString>("primera");
        // With defaults, the first row's Urea column is 25.9493090094885 and its NIA column is 0.
        // The last two cost columns are empty.
        QTest::newRow("defaults")
            << QStringList() << 5
            << QStringLiteral("1,1030,13.4563106796116,3.88349514563107,24.2718446601942,"
                              "6.50485436893204,0.240776699029126,71.4,213.134328358209,"
                              "0.66260725460171,25.9493090094885,0,27.2024451636102,"
                              "36.1380798274002,8.44238075137189,0,1.60517799352751,0,100,,");
        // With --fuente 1, the first row's Urea column is 0 and NIA is 43.29423615214, and seven
        // rows are produced.
        QTest::newRow("formula only, ammonium nitrate")
            << QStringList{QStringLiteral("--recomendacion"), QStringLiteral("1"),
                           QStringLiteral("--fuente"), QStringLiteral("1")}
            << 7
            << QStringLiteral("1,1340,15.6716417910448,2.98507462686567,18.6567164179104,5,"
                              "0.185074626865672,0,0,0.295520379212888,0,43.29423615214,"
                              "20.9093421779989,27.7777777777778,6.48929266709928,0,"
                              "1.23383084577114,0,100,,");
        // An upper bound below the lower bound yields no rows, only the header. --sugerida then
        // prints 0,0,0,0,0.
        QTest::newRow("upper below lower: one dose, none fits")
            << QStringList{QStringLiteral("--desde"), QStringLiteral("900"),
                           QStringLiteral("--hasta"), QStringLiteral("500")}
            << 0 << QString();
        // Production 0 with cxceIntRA_Potasio=0.8 also gives only the header.
        QTest::newRow("required K2O 0 faults at once")
            << QStringList{QStringLiteral("cxceIntProduccion_FaHa=0"),
                           QStringLiteral("cxceIntRA_Potasio=0.8")}
            << 0 << QString();
    }
    void generar() {
        QFETCH(QStringList, args);
        QFETCH(int, filas);
        QFETCH(QString, primera);
        // The folder and its database are removed when carpeta goes out of scope, so each row
        // starts from a new file.
        QTemporaryDir carpeta;
        const QString base = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QCOMPARE(cli({QStringLiteral("crear-base"), base}).exitCode, 0);
        const Run r =
            cli(QStringList{QStringLiteral("generar"), QStringLiteral("--base"), base} + args);
        QCOMPARE(r.exitCode, 0);
        const QStringList lineas =
            QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // value(0) yields an empty string when there is no output, so a silent run fails this
        // comparison instead of indexing past the end.
        QCOMPARE(lineas.value(0),
                 QStringLiteral("RecId,Dosis,N,P2O5,K2O,MgO,B,ExtraN,ExtraNIA,Relleno,"
                                "Urea,NIA,KCL,KMAG,DAP,MAP,Borato,Kieserita,Total,"
                                "CostoTonelada,CostoHectarea"));
        QCOMPARE(lineas.size(), 1 + filas);
        // The first row is compared only when rows are expected, because lineas[1] would not exist
        // otherwise.
        if (filas) QCOMPARE(lineas[1], primera);

        // The same call with --sugerida must print only the suggested grade.
        const Run s = cli(QStringList{QStringLiteral("generar"), QStringLiteral("--base"), base,
                                      QStringLiteral("--sugerida")} +
                          args);
        QCOMPARE(s.exitCode, 0);
        // Taking five fields from index 2 of the first row gives N, P2O5, K2O, MgO and B, in the
        // header's order.
        const QStringList grado = primera.split(QLatin1Char(',')).mid(2, 5);
        // With rows, the expected line is those five fields joined by commas. With none, it is
        // five zeros.
        QCOMPARE(s.out,
                 filas ? grado.join(QLatin1Char(',')).toUtf8() + "\n" : QByteArray("0,0,0,0,0\n"));
    }

    void materiasPrimas_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("fila");
        // A shared grade of N 18, P2O5 5, K2O 15, MgO 6 and B2O3 0.2. The rows below differ only
        // in --con-urea.
        const QStringList f{QStringLiteral("cxceIntFC_Nitrogeno=18"),
                            QStringLiteral("cxceIntFC_P2O5=5"), QStringLiteral("cxceIntFC_K2O=15"),
                            QStringLiteral("cxceIntFC_MgO=6"),
                            QStringLiteral("cxceIntFC_B2O3=0.2")};
        // The row starts by echoing 1,0 and then the grade 18,5,15,6,0.2.
        QTest::newRow("with urea")
            << f
            << QStringLiteral("1,0,18,5,15,6,0.2,71.4,213.134328358209,6.80886368409998,"
                              "34.8771266540643,0,12.7777777777778,33.3333333333333,"
                              "10.8695652173913,0,1.33333333333333,0,100");
        // With --con-urea 0, the column holding 34.877... in the urea row becomes 0, and the next
        // column takes a value, 47.89....
        QTest::newRow("ammonium nitrate")
            << f + QStringList{QStringLiteral("--con-urea"), QStringLiteral("0")}
            << QStringLiteral("1,0,18,5,15,6,0.2,71.4,213.134328358209,-6.20498954502843,0,"
                              "47.8909798831927,12.7777777777778,33.3333333333333,"
                              "10.8695652173913,0,1.33333333333333,0,100");
        // Without inputs, only the header line is printed.
        QTest::newRow("K2O 0: header only") << QStringList() << QString();
    }
    void materiasPrimas() {
        QFETCH(QStringList, args);
        QFETCH(QString, fila);
        QTemporaryDir carpeta;
        const QString base = carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
        QCOMPARE(cli({QStringLiteral("crear-base"), base}).exitCode, 0);
        const Run r = cli(
            QStringList{QStringLiteral("materias-primas"), QStringLiteral("--base"), base} + args);
        QCOMPARE(r.exitCode, 0);
        const QStringList lineas =
            QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The line count is 1 (header only) when no row is expected, and 2 otherwise.
        QCOMPARE(lineas.size(), fila.isEmpty() ? 1 : 2);
        if (!fila.isEmpty()) QCOMPARE(lineas[1], fila);
    }

    void formulacionRechaza_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("mensaje");
        // Each rejected call must exit 2 with an empty stdout, and stderr must name the offending
        // option, value or path.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("generar"), QStringLiteral("--foo")}
            << QByteArray("--foo");
        QTest::newRow("increment 0")
            << QStringList{QStringLiteral("generar"), QStringLiteral("--incremento"),
                           QStringLiteral("0")}
            << QByteArray("--incremento");
        QTest::newRow("source not 0 or 1")
            << QStringList{QStringLiteral("generar"), QStringLiteral("--fuente"),
                           QStringLiteral("2")}
            << QByteArray("--fuente");
        QTest::newRow("missing value")
            << QStringList{QStringLiteral("generar"), QStringLiteral("--desde")}
            << QByteArray("--desde");
        // A database path in a folder that does not exist is reported as unavailable.
        QTest::newRow("no database")
            << QStringList{QStringLiteral("materias-primas"), QStringLiteral("--base"),
                           QStringLiteral("/nonexistent/DICTAGRO.sqlite")}
            << QByteArray("no está disponible");
        QTest::newRow("unknown input")
            << QStringList{QStringLiteral("materias-primas"), QStringLiteral("cxceIntFoo=1")}
            << QByteArray("cxceIntFoo");
    }
    void formulacionRechaza() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, mensaje);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        // QVERIFY2 shows the actual stderr when the expected text is missing.
        QVERIFY2(r.err.contains(mensaje), r.err.constData());
    }

    // Each argument follows a valid cxceIntFC_K2O=15, so the rejection comes from this argument
    // alone.
    void interpretarRechaza_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QByteArray>("mensaje");
        QTest::newRow("unknown name") << QStringLiteral("cxceIntFoo=1") << QByteArray("cxceIntFoo");
        // A name that exists only as a result cannot be set as an input.
        QTest::newRow("an output is not an input")
            << QStringLiteral("cxceIntNR_K2O=1") << QByteArray("cxceIntNR_K2O");
        QTest::newRow("no value") << QStringLiteral("cxceIntPRNT") << QByteArray("cxceIntPRNT");
        QTest::newRow("not a number") << QStringLiteral("cxceIntPRNT=abc") << QByteArray("abc");
        QTest::newRow("negative production")
            << QStringLiteral("cxceIntProduccion_FaHa=-45")
            << QByteArray("cxceIntProduccion_FaHa no puede ser negativo: -45");
        // The message quotes the value as typed, comma included.
        QTest::newRow("negative laboratory value")
            << QStringLiteral("cxceIntRA_Potasio=-0,35")
            << QByteArray("cxceIntRA_Potasio no puede ser negativo: -0,35");
        // -0 is rejected as negative even though its value is zero.
        QTest::newRow("minus zero")
            << QStringLiteral("cxceIntRA_Zn=-0") << QByteArray("no puede ser negativo");
        // Mixing a comma and a point in one number is rejected, and the message quotes the whole
        // text.
        QTest::newRow("two separators")
            << QStringLiteral("cxceIntRA_Potasio=0,3.5") << QByteArray("0,3.5");
        // An "=" with nothing after it is rejected like a missing value.
        QTest::newRow("empty value") << QStringLiteral("cxceIntPRNT=") << QByteArray("cxceIntPRNT");
    }
    // "," is a decimal separator, as in the window's inputs: the same results.
    void interpretarComaDecimal() {
        const Run coma =
            cli({QStringLiteral("interpretar"), QStringLiteral("cxceIntRA_Potasio=0,35"),
                 QStringLiteral("cxceIntFC_K2O=15,5")});
        const Run punto =
            cli({QStringLiteral("interpretar"), QStringLiteral("cxceIntRA_Potasio=0.35"),
                 QStringLiteral("cxceIntFC_K2O=15.5")});
        QCOMPARE(coma.exitCode, 0);
        QVERIFY(coma.err.isEmpty());
        // A comma and a point as the decimal separator must give identical stdout.
        QCOMPARE(coma.out, punto.out);
        // Checking for a real result line keeps two empty outputs from passing the comparison
        // above.
        QVERIFY(coma.out.contains("cxceIntNR_K2O\t"));
    }

    void interpretarRechaza() {
        QFETCH(QString, arg);
        QFETCH(QByteArray, mensaje);
        // One bad argument rejects the whole run, so even the valid first input produces no
        // output.
        const Run r = cli({QStringLiteral("interpretar"), QStringLiteral("cxceIntFC_K2O=15"), arg});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.contains(mensaje), r.err.constData());
    }
};

// The event loop runs without a GUI. The .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
