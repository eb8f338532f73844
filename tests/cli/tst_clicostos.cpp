// dictagro-cli mezcla, aporte and generar's cost columns, as a user runs them.

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one CLI run. When the process does not finish within 30 s, exitCode is -1 and both
// outputs are empty.
struct Run {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Starts the binary at DICTAGRO_CLI and waits up to 30 s. It keeps stdout and stderr apart, so a
// caller can require an empty stderr or match an exact message on it.
Run cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DICTAGRO_CLI), args);
    if (!p.waitForFinished(30000)) return {-1, {}, {}};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Three materials and a filler as "Name=N-P-K@price" options. They are appended to most rows so
// that each row starts from the same materials and prices.
const QStringList kBasicos{u"--material"_s,      u"DAP=18-46-0@600"_s, u"--material"_s,
                           u"Urea=46-0-0@500"_s, u"--material"_s,      u"KCl=0-0-60@450"_s,
                           u"--relleno"_s,       u"Relleno@50"_s};

// A new database with prices written past the program, "Nombre=precio" each.
struct Base {
    // carpeta is declared before ruta. Members are built in declaration order, so filePath below
    // runs on a directory that already exists.
    QTemporaryDir carpeta;
    QString ruta = carpeta.filePath(u"DICTAGRO.sqlite"_s);
    // extra is one SQL statement run after the prices are written; an empty extra runs nothing.
    explicit Base(const QStringList& precios, const QString& extra = {}) {
        // The database is made by the CLI itself, so the prices land in the same schema and
        // catalogue that a user's `crear-base` produces.
        if (cli({u"crear-base"_s, ruta}).exitCode != 0) qFatal("crear-base falló");
        {
            // Uses a named connection so Qt's default one is left alone. The enclosing block ends
            // db and q before removeDatabase, which Qt expects to be called only once no handle
            // still uses the connection.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"precios"_s);
            db.setDatabaseName(ruta);
            if (!db.open()) qFatal("no se pudo abrir la base");
            QSqlQuery q(db);
            for (const QString& p : precios) {
                q.prepare(u"update Materias_Primas set Precio = ? where Nombre = ?"_s);
                // "Nitrato de Amonio=700" splits at its first '=': section 1 onward gives 700, and
                // section 0 gives the name with its spaces kept.
                q.addBindValue(p.section(u'=', 1).toDouble());
                q.addBindValue(p.section(u'=', 0, 0));
                // Exactly one row must change. A misspelt name updates zero rows, and qFatal then
                // stops the whole binary instead of leaving that price unset.
                if (!q.exec() || q.numRowsAffected() != 1) qFatal("precio no escrito");
            }
            // An empty extra short-circuits before exec. On an SQL error, the driver's text is
            // printed.
            if (!extra.isEmpty() && !q.exec(extra)) qFatal("%s", qPrintable(q.lastError().text()));
            // Releases the query's statement before the connection is closed.
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"precios"_s);
    }
};

// "Material,Kg,Costo" lines checked by name, with the numbers within margen;
// the last is the total, and its figures are the sums of the others.
void compararCsv(const QByteArray& out, const QString& esperado, double margen) {
    // SkipEmptyParts drops the empty piece after the final newline.
    QStringList lineas = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lineas.value(0), u"Material,Kg,Costo"_s);
    lineas.removeFirst();
    // Each ';' piece is "name=kg", and the rows must come in this order, e.g. "DAP=41.3;Urea=25.2"
    // expects DAP first.
    const QStringList filas = esperado.split(u';');
    // The output must hold one line more than the expected rows: the Total line.
    QCOMPARE(lineas.size(), filas.size() + 1);
    double kg = 0, costo = 0;
    for (qsizetype i = 0; i < filas.size(); ++i) {
        const QStringList dada = lineas[i].split(u',');
        const QStringList pedida = filas[i].split(u'=');
        QCOMPARE(dada.size(), 3);
        QCOMPARE(dada[0], pedida[0]);
        // Only kg is checked against the expectation, with an absolute margin: 0.1 lets "41.3"
        // accept anything from 41.2 to 41.4. Costs are checked only through the total.
        QVERIFY2(std::abs(dada[1].toDouble() - pedida[1].toDouble()) <= margen,
                 qPrintable(lineas[i]));
        kg += dada[1].toDouble();
        costo += dada[2].toDouble();
    }
    const QStringList total = lineas.last().split(u',');
    QCOMPARE(total.value(0), u"Total"_s);
    // Total must equal the sum of the rows to a relative 1e-9, so rows summing to 100 kg allow a
    // difference below 1e-7.
    QVERIFY(std::abs(total.value(1).toDouble() - kg) < 1e-9 * kg);
    QVERIFY(std::abs(total.value(2).toDouble() - costo) < 1e-9 * costo);
}

} // namespace

class TstCliCostos : public QObject {
    Q_OBJECT
private slots:
    void mezcla_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<double>("margen");
        // The expected figures agree with a direct balance. DAP 19·100/46 ≈ 41.3 kg gives the P2O5
        // and KCl 19·100/60 ≈ 31.7 kg the K2O. Urea (19 − 41.3·0.18)/0.46 ≈ 25.2 kg gives the
        // remaining N. Relleno takes the 1.8 kg left to reach 100.
        QTest::newRow("19-19-19 por 100 kg")
            << QStringList{u"19-19-19"_s, u"--kg"_s, u"100"_s} + kBasicos
            << u"DAP=41.3;Urea=25.2;KCl=31.7;Relleno=1.8"_s << 0.1;
        // "1000,0" uses a comma as decimal separator and must read as 1000. The kg are then the
        // first row's figures times ten, held to 1e-6.
        QTest::newRow("por tonelada, decimal con coma")
            << QStringList{u"19-19-19"_s, u"--kg"_s, u"1000,0"_s} + kBasicos
            << u"DAP=413.043478260870;Urea=251.417769376181;KCl=316.666666666667;"
               "Relleno=18.8720856962823"_s
            << 1e-6;
        // With Urea at 500, a kg of N costs 500/46 ≈ 10.9 from Urea against 400/33.5 ≈ 11.9 from
        // Nitrato. Only Urea enters, at 20·100/46 ≈ 43.48 kg, and Nitrato gets no line at all.
        QTest::newRow("urea más barata")
            << QStringList{u"20"_s,
                           u"--kg"_s,
                           u"100"_s,
                           u"--material"_s,
                           u"Nitrato=33.5-0-0@400"_s,
                           u"--material"_s,
                           u"Urea=46-0-0@500"_s,
                           u"--relleno"_s,
                           u"Relleno@50"_s}
            << u"Urea=43.4782608695652;Relleno=56.5217391304348"_s << 1e-9;
        // Here a kg of N costs 300/33.5 ≈ 9.0 from Nitrato against 600/46 ≈ 13.0 from Urea.
        // Nitrato alone gives the N: 20·100/33.5 ≈ 59.70 kg.
        QTest::newRow("nitrato más barato")
            << QStringList{u"20"_s,
                           u"--kg"_s,
                           u"100"_s,
                           u"--material"_s,
                           u"Nitrato=33.5-0-0@300"_s,
                           u"--material"_s,
                           u"Urea=46-0-0@600"_s,
                           u"--relleno"_s,
                           u"Relleno@50"_s}
            << u"Nitrato=59.7014925373134;Relleno=40.2985074626866"_s << 1e-9;
        // Without --kg the mixture is 1000 kg. DAP capped at 300 kg gives 138 kg of P2O5, and 100
        // kg of MAP at 52 % gives the other 52 of the 190 asked. N from both is 54 + 11, so Urea
        // makes up (190 − 65)/0.46 ≈ 271.74 kg. The rows sum to 1000.
        QTest::newRow("máximo de DAP")
            << QStringList{u"19-19-19"_s, u"--material"_s, u"MAP=11-52-0@700"_s, u"--max"_s,
                           u"DAP=300"_s} +
                   kBasicos
            << u"MAP=100;DAP=300;Urea=271.739130434783;KCl=316.666666666667;"
               "Relleno=11.5942028985507"_s
            << 1e-6;
        // In "5-20", DAP 20·100/46 ≈ 43.48 kg covers the P2O5. It brings 43.48·0.18 ≈ 7.83 kg of
        // N, 2.83 over the 5 asked but within --tolerancia 3, so no Urea enters.
        QTest::newRow("tolerancia")
            << QStringList{u"5-20"_s, u"--kg"_s, u"100"_s, u"--tolerancia"_s, u"3"_s} + kBasicos
            << u"DAP=43.4782608695652;Relleno=56.5217391304348"_s << 1e-9;
    }
    void mezcla() {
        QFETCH(QStringList, args);
        QFETCH(QString, esperado);
        QFETCH(double, margen);
        // The subcommand is prepended here. Stderr must be empty on success, so any warning fails
        // the row.
        const Run r = cli(QStringList{u"mezcla"_s} + args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(r.err.isEmpty());
        compararCsv(r.out, esperado, margen);
    }

    // Without --material the catalogue's available materials with a price;
    // those without one are named on stderr and left out.
    void mezclaDelCatalogo() {
        // Prices go to the basic materials and to Nitrato de Amonio. extra then marks Nitrato de
        // Amonio unavailable: it has a price but must be left out without being named.
        Base base(
            {u"DAP=600"_s, u"Urea=500"_s, u"KCl=450"_s, u"Relleno=50"_s,
             u"Nitrato de Amonio=700"_s},
            u"update Materias_Primas set Disponible = 0 where Nombre = 'Nitrato de Amonio'"_s);
        // Without --material, the materials come from the catalogue at base.ruta.
        const Run r = cli({u"mezcla"_s, u"19-19-19"_s, u"--base"_s, base.ruta});
        QCOMPARE(r.exitCode, 0);
        // The same kg as the 1000-kg row, to two decimals, in catalogue order with Urea first.
        compararCsv(r.out, u"Urea=251.42;DAP=413.04;KCl=316.67;Relleno=18.87"_s, 0.01);
        // Sulfato de Amonio and MAP received no price in this database. They are named in this
        // order at the start of stderr, while the run still exits 0.
        QVERIFY2(r.err.startsWith("dictagro-cli: sin precio, no entran: Sulfato de Amonio, MAP"),
                 r.err.constData());
        QVERIFY(!r.err.contains("Nitrato"));
        // --relleno takes the place of the catalogue's filler.
        const Run otro = cli(
            {u"mezcla"_s, u"19-19-19"_s, u"--base"_s, base.ruta, u"--relleno"_s, u"Arena@10"_s});
        QCOMPARE(otro.exitCode, 0);
        // Arena takes Relleno's 18.87 kg. The leading newline anchors the name at the start of a
        // line.
        QVERIFY(otro.out.contains("\nArena,18.87"));
        QVERIFY(!otro.out.contains("Relleno"));
    }

    // A grade the materials cannot make: exit 1, the reasons on stderr, no CSV.
    void mezclaImposible_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("err");
        // Each unreachable grade gets its own line, in grade order, with the highest share the
        // materials allow: DAP's 46 % P2O5, and 0 % MgO since no material has any.
        QTest::newRow("P2O5 y MgO") << QStringList{u"10-50-10-5"_s} + kBasicos
                                    << QByteArray("dictagro-cli: No se alcanza el P2O5: se pide "
                                                  "50 % y los materiales dan a lo más 46 %.\n"
                                                  "dictagro-cli: No se alcanza el MgO: se pide 5 "
                                                  "% y los materiales dan a lo más 0 %.\n");
        // Each 30 % is reachable alone (DAP 46 % P2O5 and 18 % N, Urea 46 % N, KCl 60 % K2O) but
        // not all three together.
        QTest::newRow("juntos") << QStringList{u"30-30-30"_s} + kBasicos
                                << QByteArray("dictagro-cli: Los grados pedidos no se pueden dar "
                                              "juntos con estos materiales, aunque cada uno se "
                                              "alcanza por separado.\n");
        // The minimums 700 + 400 = 1100 kg exceed the 1000 kg a mezcla has without --kg.
        QTest::newRow("mínimos") << QStringList{u"10"_s, u"--min"_s, u"DAP=700"_s, u"--min"_s,
                                                u"KCl=400"_s} +
                                        kBasicos
                                 << QByteArray("dictagro-cli: Los mínimos de los materiales "
                                               "suman 1100 kg, más que los 1000 kg de la "
                                               "mezcla.\n");
    }
    void mezclaImposible() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, err);
        const Run r = cli(QStringList{u"mezcla"_s} + args);
        // Exit 1 marks grades that cannot be met, apart from exit 2 for bad input.
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        // Exact comparison: the message lines with their newlines and nothing else.
        QCOMPARE(r.err, err);
    }

    // Bad input: exit 2, one message naming the value, nothing printed.
    void rechaza_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("precio negativo")
            << QStringList{u"mezcla"_s, u"10"_s, u"--material"_s, u"DAP=18-46-0@-5"_s}
            << QByteArray("El precio de «DAP» no puede ser negativo: -5.");
        QTest::newRow("precio no numérico")
            << QStringList{u"mezcla"_s, u"10"_s, u"--material"_s, u"DAP=18-46-0@caro"_s}
            << QByteArray("El precio de «DAP» no es un número: caro.");
        // 50 + 30 + 30 = 110, which is over 100.
        QTest::newRow("grados sobre 100") << QStringList{u"mezcla"_s, u"50-30-30"_s} + kBasicos
                                          << QByteArray("Los grados suman 110 %, más de 100 %.");
        QTest::newRow("material sin nutriente")
            << QStringList{u"mezcla"_s, u"10"_s, u"--material"_s, u"Arena=0@5"_s}
            << QByteArray("«Arena» no contiene ningún nutriente");
        QTest::newRow("mínimo sobre máximo")
            << QStringList{u"mezcla"_s,  u"10"_s,    u"--min"_s,
                           u"DAP=500"_s, u"--max"_s, u"DAP=400"_s} +
                   kBasicos
            << QByteArray("El mínimo de «DAP» (500 kg) pasa de su máximo (400 kg).");
        QTest::newRow("cota de un material ausente")
            << QStringList{u"mezcla"_s, u"10"_s, u"--max"_s, u"MAP=400"_s} + kBasicos
            << QByteArray("--max: no hay un material «MAP»");
        QTest::newRow("grado no numérico") << QStringList{u"mezcla"_s, u"19-x-19"_s} + kBasicos
                                           << QByteArray("El P2O5 del grado 19-x-19 no es un "
                                                         "número: «x».");
        QTest::newRow("sin grado")
            << QStringList{u"mezcla"_s} + kBasicos << QByteArray("mezcla necesita un grado");
        QTest::newRow("kg negativo")
            << QStringList{u"mezcla"_s, u"10"_s, u"--kg"_s, u"-5"_s} + kBasicos
            << QByteArray("--kg no puede ser negativo: -5");
        // --kg belongs to mezcla; aporte rejects it as unknown.
        QTest::newRow("opción de mezcla en aporte")
            << QStringList{u"aporte"_s, u"N=10"_s, u"--kg"_s, u"100"_s}
            << QByteArray("opción desconocida: --kg");
        QTest::newRow("nutriente desconocido") << QStringList{u"aporte"_s, u"Zn=10"_s} + kBasicos
                                               << QByteArray("nutriente desconocido: Zn");
        QTest::newRow("requerimiento no numérico")
            << QStringList{u"aporte"_s, u"N=mucho"_s} + kBasicos
            << QByteArray("N no es un número: mucho");
    }
    void rechaza() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, err);
        const Run r = cli(args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        // Only the fixed prefix and a fragment are required, so the message may carry more text
        // around the fragment.
        QVERIFY2(r.err.startsWith("dictagro-cli: ") && r.err.contains(err), r.err.constData());
    }

    // The catalogue without a usable material is refused, and says why.
    void catalogoSinMateriales_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("ninguno disponible")
            << u"update Materias_Primas set Disponible = 0"_s
            << QByteArray("dictagro-cli: El catálogo está vacío.\n");
        // Every row but DAP is deleted, and DAP got no price, so the one remaining material is
        // named in the refusal.
        QTest::newRow("ninguno con precio")
            << u"delete from Materias_Primas where Nombre <> 'DAP'"_s
            << QByteArray(
                   "dictagro-cli: No hay materiales disponibles con precio; falta el precio de: "
                   "DAP.\n");
    }
    void catalogoSinMateriales() {
        QFETCH(QString, sql);
        QFETCH(QByteArray, err);
        // No prices are written; only sql changes the catalogue.
        Base base({}, sql);
        const Run r = cli({u"mezcla"_s, u"10"_s, u"--base"_s, base.ruta});
        // An empty catalogue is bad input: exit 2, with the exact message.
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, err);
    }

    void aporte_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("esperado");
        // Amounts per hectare, with no Relleno line. DAP 50/0.46 ≈ 108.70 kg brings 19.57 kg of N,
        // and Urea covers the remaining 80.43/0.46 ≈ 174.86 kg. KCl 80/0.60 ≈ 133.33 kg gives the
        // K2O.
        QTest::newRow("NPK")
            << QStringList{u"N=100"_s, u"P2O5=50"_s, u"K2O=80"_s} + kBasicos
            << u"DAP=108.695652173913;Urea=174.858223062382;KCl=133.333333333333"_s;
        // A kg of N costs 300/33.5 ≈ 8.96 from Nitrato against 500/46 ≈ 10.87 from Urea. Nitrato
        // alone gives 100/0.335 ≈ 298.51 kg.
        QTest::newRow("nitrato más barato")
            << QStringList{u"N=100"_s, u"--material"_s, u"Nitrato=33.5-0-0@300"_s} + kBasicos
            << u"Nitrato=298.507462686567"_s;
        // Urea is capped at 100 kg, giving 46 kg of N. The other 54 kg come from Nitrato despite
        // its higher price: 54/0.335 ≈ 161.19 kg.
        QTest::newRow("tope por hectárea")
            << QStringList{u"N=100"_s, u"--max"_s, u"Urea=100"_s, u"--material"_s,
                           u"Nitrato=33.5-0-0@900"_s} +
                   kBasicos
            << u"Nitrato=161.194029850746;Urea=100"_s;
    }
    void aporte() {
        QFETCH(QStringList, args);
        QFETCH(QString, esperado);
        const Run r = cli(QStringList{u"aporte"_s} + args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        compararCsv(r.out, esperado, 1e-6);
    }

    void aporteImposible() {
        // No material carries MgO, so the most reachable is 0 kg/ha and the run exits 1.
        const Run r = cli(QStringList{u"aporte"_s, u"N=100"_s, u"MgO=20"_s} + kBasicos);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(r.err, QByteArray("dictagro-cli: No se alcanza el MgO: se piden 20 kg/ha y los "
                                   "materiales dan a lo más 0 kg/ha.\n"));
    }

    // Each candidate's cost from its raw materials and the catalogue's prices;
    // a material it uses without a price leaves both empty and is named.
    void generarCostos_data() {
        QTest::addColumn<QStringList>("precios");
        QTest::addColumn<QByteArray>("err");
        // Prices for every catalogue name that campos below reads.
        const QStringList todos{u"Relleno=40"_s,    u"Urea=500"_s,
                                u"KCl=450"_s,       u"KMAG=520"_s,
                                u"DAP=600"_s,       u"Fuente de Boro=1500"_s,
                                u"Kieserita=380"_s, u"Nitrato de Amonio=410"_s};
        // An empty err means stderr must be empty.
        QTest::newRow("con precios") << todos << QByteArray();
        QStringList sinKcl = todos;
        // Without KCl, the warning names it once and every candidate's two cost cells must be
        // empty.
        sinKcl.removeAll(u"KCl=450"_s);
        QTest::newRow("falta KCl")
            << sinKcl
            << QByteArray("dictagro-cli: falta el precio de: KCl; los costos quedan vacíos\n");
    }
    void generarCostos() {
        QFETCH(QStringList, precios);
        QFETCH(QByteArray, err);
        // Only these prices are written; the other materials stay unset in the new database.
        Base base(precios);
        const Run r = cli({u"generar"_s, u"--base"_s, base.ruta});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, err);
        QStringList lineas = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
        // The costs are the header's last two columns, whatever comes before them.
        const QStringList cabecera = lineas.takeFirst().split(u',');
        QCOMPARE(cabecera.mid(cabecera.size() - 2),
                 (QStringList{u"CostoTonelada"_s, u"CostoHectarea"_s}));
        // With this catalogue, generar prints five candidates.
        QCOMPARE(lineas.size(), 5);
        QMap<QString, double> precio;
        for (const QString& p : precios)
            precio[p.section(u'=', 0, 0)] = p.section(u'=', 1).toDouble();
        // Pairs each CSV column with the catalogue name of its price. NIA, KCL and Borato differ
        // from their catalogue names.
        const QList<QPair<QString, QString>> campos{{u"Relleno"_s, u"Relleno"_s},
                                                    {u"Urea"_s, u"Urea"_s},
                                                    {u"NIA"_s, u"Nitrato de Amonio"_s},
                                                    {u"KCL"_s, u"KCl"_s},
                                                    {u"KMAG"_s, u"KMAG"_s},
                                                    {u"DAP"_s, u"DAP"_s},
                                                    {u"Borato"_s, u"Fuente de Boro"_s},
                                                    {u"Kieserita"_s, u"Kieserita"_s}};
        for (const QString& l : lineas) {
            const QStringList f = l.split(u',');
            QCOMPARE(f.size(), cabecera.size());
            if (!err.isEmpty()) {
                // With a price missing, both cost cells are empty strings, and the row keeps the
                // header's width.
                QCOMPARE(f.mid(f.size() - 2), (QStringList{QString(), QString()}));
                continue;
            }
            double tonelada = 0;
            // Each column value times its price over 100. For example, 20 in Urea at 500 adds
            // 20·500/100 = 100. precio.value gives 0 for a name without a price.
            for (const auto& [campo, material] : campos)
                tonelada += f[cabecera.indexOf(campo)].toDouble() * precio.value(material) / 100;
            const double dosis = f[cabecera.indexOf(u"Dosis"_s)].toDouble();
            // CostoTonelada must match that sum to a relative 1e-9.
            QVERIFY2(std::abs(f[f.size() - 2].toDouble() - tonelada) < 1e-9 * tonelada,
                     qPrintable(l));
            // CostoHectarea is the tonne cost times Dosis over 1000. For example, 400 per tonne at
            // Dosis 500 gives 200.
            QVERIFY2(std::abs(f.last().toDouble() - tonelada * dosis / 1000) <
                         1e-9 * tonelada * dosis / 1000,
                     qPrintable(l));
        }
    }
};

// Runs without a GUI application object, since these slots only start processes and use SQL.
QTEST_GUILESS_MAIN(TstCliCostos)
#include "tst_clicostos.moc"
