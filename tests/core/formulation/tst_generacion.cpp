// Candidate formulas against an independent computation of the same rules
// (IEEE doubles, each quantity rounded to 15 significant digits), compared to
// the last bit.

#include "CoeficientesFabrica.h"
#include "LocaleUnderTest.h"
#include "formulation/GeneracionFormulas.h"
#include "formulation/TablaFormulas.h"

#include <QtTest>

namespace {

// This fixture holds both factory tables. The nitrate table gets every factory cell, and the urea
// table gets every cell except the nitrate-only ones. All other cells stay 0 from the braces.
struct Coeficientes {
    TMatrizCoeficientes urea{}, nitrato{};
    Coeficientes() {
        for (const CeldaFabrica& c : kCeldasFabrica) {
            nitrato[c.componente][c.elemento] = c.valor;
            if (!c.soloNitrato) urea[c.componente][c.elemento] = c.valor;
        }
    }
};

// These are the required amounts as texts, the way the generation receives them. Tests that need
// another K2O replace only that member.
const TextosRequeridos kPorDefecto{"210", "40", "250", "67", "2.48"};

// The 18 fields with 17 significant digits: equal texts, equal doubles.
QString Texto(const FilaFormula& f) {
    // Seventeen significant digits are enough to round-trip any double, so two equal strings mean
    // bit-identical fields. kCamposFormula fields are joined with single spaces.
    QStringList l;
    for (int i = 0; i < kCamposFormula; ++i)
        l << QString::number(campo(f, i), 'g', 17);
    return l.join(QLatin1Char(' '));
}

// This destination keeps every row handed to it, in order, so tests can count the rows and inspect
// them.
struct Filas : DestinoFormulas {
    std::vector<FilaFormula> filas;
    void agregarFila(const FilaFormula& f) override { filas.push_back(f); }
    QList<double> dosis() const {
        QList<double> d;
        for (const auto& f : filas)
            d << f.Dosis;
        return d;
    }
};

// One candidate at dose 0, its extra nitrogen from a required N of 210.
PedidoFormula Pedido(int fuente, const QList<double>& grados, double maximo, bool prueba) {
    // grados is read in the order N, P2O5, K2O, MgO, B, and the dose is left at its default.
    PedidoFormula p;
    p.fuente = static_cast<FuenteNitrogeno>(fuente);
    p.N = grados[0];
    p.P2O5 = grados[1];
    p.K2O = grados[2];
    p.MgO = grados[3];
    p.B = grados[4];
    p.maximoRelleno = maximo;
    p.pruebaRelleno = prueba;
    p.textoRequeridoN = "210";
    return p;
}

} // namespace

class TstGeneracion : public QObject {
    Q_OBJECT
    Coeficientes T;

private slots:
    // The expected messages contain formatted numbers such as "1,500" and "0.66", so the locale is
    // checked once before any case runs.
    void initTestCase() { verifyLocaleUnderTest(); }

    void generar_data() {
        QTest::addColumn<int>("recomendacion");
        QTest::addColumn<int>("fuente");
        QTest::addColumn<QList<double>>("dosis");
        QTest::addColumn<QString>("primera");
        // The default range is 400 to 1500 by 10, which tries 111 doses. With the default filler
        // only 1030..1070 yield rows, and the first of them (dose 1030) is compared field by
        // field.
        QTest::newRow("defaults: extra nitrogen, urea")
            << 0 << 0 << QList<double>{1030, 1040, 1050, 1060, 1070}
            << QStringLiteral(
                   "1030 13.456310679611649 3.8834951456310676 24.271844660194173 "
                   "6.5048543689320386 0.24077669902912618 71.400000000000006 "
                   "213.13432835820899 0.66260725460170988 25.949309009488498 0 27.2024451636102 "
                   "36.138079827400198 8.4423807513718891 0 1.6051779935275099 0 100");
        QTest::newRow("formula only, ammonium nitrate")
            << 1 << 1 << QList<double>{1340, 1350, 1360, 1370, 1380, 1390, 1400}
            << QStringLiteral(
                   "1340 15.671641791044776 2.9850746268656714 18.656716417910449 5 "
                   "0.18507462686567164 0 0 0.29552037921288843 0 43.294236152140002 "
                   "20.909342177998901 27.7777777777778 6.4892926670992797 0 1.23383084577114 0 "
                   "100");
    }
    void generar() {
        QFETCH(int, recomendacion);
        QFETCH(int, fuente);
        QFETCH(QList<double>, dosis);
        QFETCH(QString, primera);
        ParametrosGeneracion p;
        p.recomendacion = static_cast<Recomendacion>(recomendacion);
        p.fuente = static_cast<FuenteNitrogeno>(fuente);
        Filas f;
        // In this five-argument form the result is the number of doses tried, not the number of
        // rows added (111 against 5 or 7).
        QCOMPARE(GenerarFormulas(p, kPorDefecto, T.urea, T.nitrato, f), 111);
        QCOMPARE(f.dosis(), dosis);
        QCOMPARE(Texto(f.filas.front()), primera);
        for (const FilaFormula& fila : f.filas) {
            // The nitrogen source picks which column stays 0: Urea with ammonium nitrate, NIA with
            // urea.
            if (fuente == 1)
                QCOMPARE(fila.Urea, 0.0);
            else
                QCOMPARE(fila.NIA, 0.0);
            // Recommendation 1 adds no extra nitrogen of either kind.
            if (recomendacion == 1) QCOMPARE(fila.ExtraN + fila.ExtraNIA, 0.0);
            // Every added row respects the filler limit, here between 0 and 5 %.
            QVERIFY(fila.Relleno >= 0 && fila.Relleno <= 5);
        }
    }

    // How many doses the loop tries, and where it stops early.
    void bucleDeDosis_data() {
        QTest::addColumn<double>("baja");
        QTest::addColumn<double>("alta");
        QTest::addColumn<double>("incremento");
        QTest::addColumn<int>("probadas");
        // (1500 − 400) / 10 + 1 = 111.
        QTest::newRow("defaults: 400 to 1500 by 10") << 400.0 << 1500.0 << 10.0 << 111;
        // 1505 is not on the grid, so the last dose tried is still 1500 and the count stays 111.
        QTest::newRow("upper off the grid") << 400.0 << 1505.0 << 10.0 << 111;
        QTest::newRow("upper below lower: the lower only") << 900.0 << 500.0 << 10.0 << 1;
        // The increment counts as 10. With 10.9 the doses would be 400.9 and 411.8, only 2, while
        // 400, 410 and 420 make 3.
        QTest::newRow("fractions truncated") << 400.9 << 420.9 << 10.9 << 3;
        // A non-positive increment would never reach the upper dose, so nothing is tried at all.
        QTest::newRow("increment 0 generates nothing") << 400.0 << 1500.0 << 0.0 << 0;
        QTest::newRow("negative increment generates nothing") << 400.0 << 1500.0 << -5.0 << 0;
        // Dose 0 is tried and faults, and that fault ends the loop at once, so the count is 1.
        QTest::newRow("dose 0 faults at once") << 0.0 << 1500.0 << 10.0 << 1;
    }
    void bucleDeDosis() {
        QFETCH(double, baja);
        QFETCH(double, alta);
        QFETCH(double, incremento);
        QFETCH(int, probadas);
        ParametrosGeneracion p;
        p.dosisBaja = baja;
        p.dosisAlta = alta;
        p.incremento = incremento;
        p.porcentajeRelleno = 100;
        Filas f;
        QCOMPARE(GenerarFormulas(p, kPorDefecto, T.urea, T.nitrato, f), probadas);
    }

    void errorLimitesGeneracion_data() {
        QTest::addColumn<double>("baja");
        QTest::addColumn<double>("alta");
        QTest::addColumn<double>("incremento");
        QTest::addColumn<QString>("mensaje");
        // Each of the three values must lie within ±2e9, and the message names the option that
        // failed.
        const QString enRango = QStringLiteral(" debe estar entre -2000000000 y 2000000000.");
        QTest::newRow("defaults") << 400.0 << 1500.0 << 10.0 << QString();
        QTest::newRow("upper 3E9") << 400.0 << 3e9 << 10.0 << QStringLiteral("--hasta") + enRango;
        QTest::newRow("lower -2E9")
            << -2e9 << 1500.0 << 10.0 << QStringLiteral("--desde") + enRango;
        QTest::newRow("increment 1E308")
            << 400.0 << 1500.0 << 1e308 << QStringLiteral("--incremento") + enRango;
        // A NaN lower dose fails the range check like any out-of-range value.
        QTest::newRow("not a number")
            << qQNaN() << 1500.0 << 10.0 << QStringLiteral("--desde") + enRango;
        // Here an increment below 1 is refused with a message, whereas GenerarFormulas just tries
        // nothing.
        QTest::newRow("increment 0.5")
            << 400.0 << 1500.0 << 0.5 << QStringLiteral("--incremento debe ser al menos 1.");
        // (1999999999 − (−1999999999)) / 1 + 1 = 3999999999 doses, far above the 100000 cap.
        QTest::newRow("whole range by 1")
            << -1999999999.0 << 1999999999.0 << 1.0
            << QStringLiteral("El rango de dosis pide 3999999999 fórmulas y el máximo es 100000: "
                              "acorte el rango o aumente --incremento.");
        // An upper dose below the lower one counts as a single dose, so even a huge gap passes.
        QTest::newRow("upper below lower is one dose") << 1e9 << -1e9 << 1.0 << QString();
        // (999990 − 0) / 10 + 1 = 100000 sits exactly at the cap and is allowed. Going on to
        // 1000000 gives 100001 and is refused.
        QTest::newRow("100000 doses") << 0.0 << 999990.0 << 10.0 << QString();
        QTest::newRow("100001 doses")
            << 0.0 << 1000000.0 << 10.0
            << QStringLiteral("El rango de dosis pide 100001 fórmulas y el máximo es 100000: "
                              "acorte el rango o aumente --incremento.");
    }
    void errorLimitesGeneracion() {
        QFETCH(double, baja);
        QFETCH(double, alta);
        QFETCH(double, incremento);
        QFETCH(QString, mensaje);
        ParametrosGeneracion p;
        p.dosisBaja = baja;
        p.dosisAlta = alta;
        p.incremento = incremento;
        QCOMPARE(QString::fromStdString(::errorLimitesGeneracion(p)), mensaje);
    }

    // A fault ends the whole generation silently; what was appended stays.
    void fallosTerminanLaGeneracion_data() {
        QTest::addColumn<QString>("k2o");
        QTest::addColumn<int>("componente");
        QTest::addColumn<int>("elemento");
        QTest::addColumn<int>("probadas");
        // A required K2O of 0 faults at the first dose, 400, so only 1 dose is tried. The cell
        // (0,0) is outside the filled 1..12 by 1..9 range, so zeroing it changes nothing.
        QTest::newRow("required K2O 0: 0/0 in the MgO:K2O ratio")
            << QStringLiteral("0") << 0 << 0 << 1;
        // The first candidate that fits (dose 1030) is the first to reach it.
        QTest::newRow("nitrate 11,1 of 0: the extra nitrogen faults")
            << QStringLiteral("250") << 11 << 1 << 64;
        QTest::newRow("boron source missing") << QStringLiteral("250") << 9 << 8 << 1;
        // An empty K2O text yields 0 and faults at the first dose, just like "0".
        QTest::newRow("an unreadable K2O text leaves K2O and after at 0")
            << QString() << 0 << 0 << 1;
    }
    void fallosTerminanLaGeneracion() {
        QFETCH(QString, k2o);
        QFETCH(int, componente);
        QFETCH(int, elemento);
        QFETCH(int, probadas);
        Coeficientes c;
        // The same cell is zeroed in both tables, so the fault happens whichever table the source
        // selects.
        c.urea[componente][elemento] = 0;
        c.nitrato[componente][elemento] = 0;
        TextosRequeridos req = kPorDefecto;
        req.K2O = k2o.toStdString();
        ParametrosGeneracion p;
        p.porcentajeRelleno = 100;
        Filas f;
        QCOMPARE(GenerarFormulas(p, req, c.urea, c.nitrato, f), probadas);
        // Every case faults before any candidate is accepted, so nothing was appended.
        QVERIFY(f.filas.empty());
    }

    // One candidate without the dose loop, as "Materias Primas en FC" asks.
    void calcularFormula_data() {
        QTest::addColumn<int>("fuente");
        QTest::addColumn<QList<double>>("grados");
        QTest::addColumn<double>("maximo");
        QTest::addColumn<bool>("prueba");
        QTest::addColumn<QString>("fila");
        QTest::addColumn<Desenlace>("desenlace");
        const QList<double> f18{18, 5, 15, 6, 0.2};
        QTest::newRow("18-5-15-6-0.2 with urea")
            << 0 << f18 << 100.0 << false
            << QStringLiteral(
                   "0 18 5 15 6 0.20000000000000001 71.400000000000006 213.13432835820899 "
                   "6.8088636840999754 34.877126654064298 0 12.7777777777778 "
                   "33.3333333333333 10.869565217391299 0 1.3333333333333299 0 100")
            << Desenlace::Agregada;
        // Without pruebaRelleno the row is added even with a filler of −6.20, and the outcome is
        // still Agregada.
        QTest::newRow("the same with nitrate: negative filler kept without the test")
            << 1 << f18 << 100.0 << false
            << QStringLiteral(
                   "0 18 5 15 6 0.20000000000000001 71.400000000000006 213.13432835820899 "
                   "-6.2049895450284254 0 47.890979883192699 12.7777777777778 "
                   "33.3333333333333 10.869565217391299 0 1.3333333333333299 0 100")
            << Desenlace::Agregada;
        QTest::newRow("m equal to r: KMAG on K2O, no kieserite left")
            << 0 << QList<double>{10, 0, 22, 18, 0} << 100.0 << false
            << QStringLiteral("0 10 0 22 18 0 71.400000000000006 213.13432835820899 "
                              "-21.739130434782595 21.739130434782599 0 0 100 0 0 0 0 100")
            << Desenlace::Agregada;
        // Both ends of 0..maximo are inclusive: a filler of exactly 0 is accepted here and exactly
        // 5 in the next row.
        QTest::newRow("filler exactly 0 accepted")
            << 0 << QList<double>{0, 0, 60, 0, 0} << 5.0 << true
            << QStringLiteral(
                   "0 0 0 60 0 0 71.400000000000006 213.13432835820899 0 0 0 100 0 0 0 0 "
                   "0 100")
            << Desenlace::Agregada;
        QTest::newRow("filler exactly the maximum accepted")
            << 0 << QList<double>{0, 0, 57, 0, 0} << 5.0 << true
            << QStringLiteral("0 0 0 57 0 0 71.400000000000006 213.13432835820899 5 0 0 95 0 0 0 0 "
                              "0 100")
            << Desenlace::Agregada;
        // With pruebaRelleno set, a rejected candidate adds no row, so the expected text is empty.
        QTest::newRow("filler -0.01 rejected") << 0 << QList<double>{0, 0, 60.006, 0, 0} << 5.0
                                               << true << QString() << Desenlace::RellenoNegativo;
        QTest::newRow("filler above the maximum rejected")
            << 0 << QList<double>{0, 0, 56.4, 0, 0} << 5.0 << true << QString()
            << Desenlace::RellenoExcedido;
        QTest::newRow("K2O 0 faults") << 0 << QList<double>{18, 5, 0, 6, 0.2} << 100.0 << false
                                      << QString() << Desenlace::Fallo;
    }
    void calcularFormula() {
        QFETCH(int, fuente);
        QFETCH(QList<double>, grados);
        QFETCH(double, maximo);
        QFETCH(bool, prueba);
        QFETCH(QString, fila);
        QFETCH(Desenlace, desenlace);
        const PedidoFormula p = Pedido(fuente, grados, maximo, prueba);
        Filas f;
        const bool sinFallo = CalcularFormula(p, T.urea, T.nitrato, f);
        // CalcularFormula reports a fault exactly when K2O is 0.
        QCOMPARE(sinFallo, grados[2] != 0);
        // If no row was added the comparison is against an empty string, which matches the
        // rejected and faulting cases.
        QCOMPARE(f.filas.empty() ? QString() : Texto(f.filas.front()), fila);
        Filas otra;
        // A fresh destination keeps EvaluarCandidato's row from mixing with the one
        // CalcularFormula already added.
        QCOMPARE(EvaluarCandidato(p, T.urea, T.nitrato, otra).desenlace, desenlace);
    }

    // Why a generation gave nothing: which limit left every dose out.
    void motivoGeneracion_data() {
        QTest::addColumn<double>("relleno");
        QTest::addColumn<double>("baja");
        QTest::addColumn<double>("alta");
        QTest::addColumn<double>("incremento");
        QTest::addColumn<QString>("k2o");
        QTest::addColumn<QString>("motivo");
        const QString fallo = QStringLiteral(
            "por una división entre cero o un desbordamiento (por ejemplo, una dosis de 0, un K2O "
            "requerido de 0 o un coeficiente en 0 en la Configuración)");
        QTest::newRow("rows found: nothing to say")
            << 5.0 << 400.0 << 1500.0 << 10.0 << QStringLiteral("250") << QString();
        // 400..1020 is 63 doses with negative filler, and 1030..1500 is 48 doses over the 0.5 %
        // maximum. The smallest filler, 0.66 %, is that of dose 1030, matching the 0.6626… field
        // of the first default row.
        QTest::newRow("filler 0.5: below 1030 too heavy, from it too much filler")
            << 0.5 << 400.0 << 1500.0 << 10.0 << QStringLiteral("250")
            << QStringLiteral(
                   "Ninguna fórmula: de las 111 dosis probadas (400 a 1,500 kg/ha), 63 dan relleno "
                   "negativo (las materias primas pesan más de 100 kg por cada 100 kg de "
                   "fórmula) y 48 dejan más relleno que el máximo de 0.5 %; el menor es 0.66 % "
                   "(dosis 1,030 kg/ha). Suba el porcentaje de relleno o use un incremento "
                   "menor.");
        // 1000..1030 by 1 is 31 doses: 1000..1023 (24) are too heavy and 1024..1030 (7) exceed 0.0
        // %. Since 1 is already the minimum increment, only raising the filler is suggested.
        QTest::newRow("by 1 there is no smaller increment to suggest")
            << 0.0 << 1000.0 << 1030.0 << 1.0 << QStringLiteral("250")
            << QStringLiteral(
                   "Ninguna fórmula: de las 31 dosis probadas (1,000 a 1,030 kg/ha), 24 dan "
                   "relleno negativo (las materias primas pesan más de 100 kg por cada 100 kg de "
                   "fórmula) y 7 dejan más relleno que el máximo de 0.0 %; el menor es 0.08 % "
                   "(dosis 1,024 kg/ha). Suba el porcentaje de relleno.");
        // 400..1000 by 10 is 61 doses, all with negative filler, so the advice points to larger
        // doses.
        QTest::newRow("every dose too small")
            << 5.0 << 400.0 << 1000.0 << 10.0 << QStringLiteral("250")
            << QStringLiteral(
                   "Ninguna fórmula: con las 61 dosis probadas (400 a 1,000 kg/ha), las materias "
                   "primas pesan más de 100 kg por cada 100 kg de fórmula (relleno negativo): la "
                   "fórmula no se puede elaborar con estas materias primas. Pruebe dosis "
                   "mayores.");
        // With a single dose the message uses the singular form and names that dose.
        QTest::newRow("one dose, too small")
            << 5.0 << 900.0 << 500.0 << 10.0 << QStringLiteral("250")
            << QStringLiteral(
                   "Ninguna fórmula: con la dosis 900 kg/ha, las materias primas pesan más de 100 "
                   "kg por cada 100 kg de fórmula (relleno negativo): la fórmula no se puede "
                   "elaborar con estas materias primas. Pruebe dosis mayores.");
        // 1100..1500 is 41 doses, all over 5 %. The least filler, 6.98 %, comes at the lowest
        // dose.
        QTest::newRow("every dose leaves too much filler")
            << 5.0 << 1100.0 << 1500.0 << 10.0 << QStringLiteral("250")
            << QStringLiteral("Ninguna fórmula: con las 41 dosis probadas (1,100 a 1,500 kg/ha) "
                              "queda más relleno que el máximo de 5.0 %; el menor es 6.98 % "
                              "(dosis 1,100 kg/ha). Suba el porcentaje de relleno o pruebe dosis "
                              "menores.");
        QTest::newRow("required K2O 0 faults at the first dose")
            << 5.0 << 400.0 << 1500.0 << 10.0 << QStringLiteral("0")
            << QStringLiteral("El cálculo se detuvo en la dosis 400 kg/ha ") + fallo +
                   QStringLiteral(".");
        // With a filler maximum of 1e9, doses −20 and −10 are added, and dose 0 then faults. That
        // is why the message adds that the earlier formulas are shown.
        QTest::newRow("dose 0 faults after the rows before it")
            << 1e9 << -20.0 << 20.0 << 10.0 << QStringLiteral("250")
            << QStringLiteral("El cálculo se detuvo en la dosis 0 kg/ha ") + fallo +
                   QStringLiteral("; se muestran las fórmulas halladas antes.");
    }
    void motivoGeneracion() {
        QFETCH(double, relleno);
        QFETCH(double, baja);
        QFETCH(double, alta);
        QFETCH(double, incremento);
        QFETCH(QString, k2o);
        QFETCH(QString, motivo);
        ParametrosGeneracion p;
        p.porcentajeRelleno = relleno;
        p.dosisBaja = baja;
        p.dosisAlta = alta;
        p.incremento = incremento;
        TextosRequeridos req = kPorDefecto;
        req.K2O = k2o.toStdString();
        Filas f;
        // In this six-argument form, with an empty progress callback, the call returns the full
        // tallies instead of a count.
        const ResultadoGeneracion r = GenerarFormulas(p, req, T.urea, T.nitrato, f, {});
        QCOMPARE(r.agregadas, static_cast<long long>(f.filas.size()));
        // Each tried dose falls into exactly one tally, and a fault counts once because it ends
        // the loop.
        QCOMPARE(r.agregadas + r.rellenoNegativo + r.rellenoExcedido + (r.fallo ? 1 : 0),
                 r.probadas);
        QCOMPARE(QString::fromStdString(::motivoGeneracion(r)), motivo);
    }

    // The progress is told every 512 doses and at the end; a "no" stops the
    // loop with the rows found so far left in the destination.
    void avanceDeLaGeneracion_data() {
        // detenerEn is the value of hechas at which the callback answers no.
        QTest::addColumn<long long>("detenerEn"); // 0: never
        QTest::addColumn<long long>("probadas");
        QTest::addColumn<QList<long long>>("avisos");
        QTest::newRow("to the end") << 0LL << 2000LL << QList<long long>{512, 1024, 1536, 2000};
        // Answering no at 1024 cancels, leaving 1024 doses tried.
        QTest::newRow("stopped at the second notice")
            << 1024LL << 1024LL << QList<long long>{512, 1024};
        // A no at 2000 comes after the last dose, so the run completes and is not marked
        // cancelled.
        QTest::newRow("a no at the very end is no cancel")
            << 2000LL << 2000LL << QList<long long>{512, 1024, 1536, 2000};
    }
    void avanceDeLaGeneracion() {
        QFETCH(long long, detenerEn);
        QFETCH(long long, probadas);
        QFETCH(QList<long long>, avisos);
        ParametrosGeneracion p;
        p.dosisBaja = 1;
        p.dosisAlta = 2000;
        p.incremento = 1;
        p.porcentajeRelleno = 100;
        // 1..2000 by 1 gives 2000 doses, enough for three notices at multiples of 512 plus the
        // final one at 2000.
        QCOMPARE(dosisAProbar(p), 2000LL);
        QList<long long> dichos;
        Filas f;
        const ResultadoGeneracion r = GenerarFormulas(
            p, kPorDefecto, T.urea, T.nitrato, f, [&](long long hechas, long long total) {
                dichos << hechas;
                // Returning false asks the loop to stop, and the total passed in must be the full
                // 2000 on every notice.
                return total == 2000 && hechas != detenerEn;
            });
        QCOMPARE(dichos, avisos);
        QCOMPARE(r.probadas, probadas);
        QCOMPARE(r.cancelada, probadas < 2000);
        // Doses from 1024 fit: the rows kept are those tried before the stop.
        QCOMPARE(static_cast<long long>(f.filas.size()), std::max(0LL, probadas - 1023));
        // Rows were found in each case, so no reason is given, even after a cancel.
        QCOMPARE(QString::fromStdString(::motivoGeneracion(r)), QString());
    }

    // Why the typed formula cannot be made: a fault, or a negative filler.
    void motivoMateriasPrimas_data() {
        QTest::addColumn<int>("fuente");
        QTest::addColumn<QList<double>>("grados");
        QTest::addColumn<QString>("motivo");
        const QList<double> f18{18, 5, 15, 6, 0.2};
        QTest::newRow("18-5-15-6-0.2 with urea fits") << 0 << f18 << QString();
        // The weight is 100 minus the filler: 100 − (−6.20) = 106.20 kg. Because urea was not the
        // source, switching to urea is also suggested.
        QTest::newRow("the same with nitrate weighs 106.20 kg")
            << 1 << f18
            << QStringLiteral("Relleno negativo (-6.20 %): las materias primas de esta fórmula "
                              "pesan 106.20 kg por cada 100 kg, así que no se puede elaborar con "
                              "estas materias primas. Elija una fórmula menos concentrada o la "
                              "urea como fuente de nitrógeno (Con Urea).");
        // Already made with urea, so only a less concentrated formula is suggested.
        QTest::newRow("too concentrated even with urea")
            << 0 << QList<double>{10, 0, 22, 18, 0}
            << QStringLiteral("Relleno negativo (-21.74 %): las materias primas de esta fórmula "
                              "pesan 121.74 kg por cada 100 kg, así que no se puede elaborar con "
                              "estas materias primas. Elija una fórmula menos concentrada.");
        // A fault adds no row, and the message is built from an empty list of rows.
        QTest::newRow("K2O 0: no row")
            << 0 << QList<double>{18, 5, 0, 6, 0.2}
            << QStringLiteral("Esta fórmula no se puede calcular: una división entre cero o un "
                              "desbordamiento (por ejemplo, un K2O de 0, entre el que se divide "
                              "el MgO, o un coeficiente en 0 en la Configuración).");
    }
    void motivoMateriasPrimas() {
        QFETCH(int, fuente);
        QFETCH(QList<double>, grados);
        QFETCH(QString, motivo);
        Filas f;
        CalcularFormula(Pedido(fuente, grados, 100, false), T.urea, T.nitrato, f);
        QCOMPARE(QString::fromStdString(::motivoMateriasPrimas(f.filas)), motivo);
    }

    // What keeps the parameters dialog open, field by field in its order.
    void errorParametros_data() {
        // The texts are given in the dialog's field order: filler, increment, from, to.
        QTest::addColumn<QByteArrayList>("textos"); // filler, increment, from, to
        QTest::addColumn<QString>("mensaje");
        const QString incremento = QStringLiteral("El Incremento debe ser al menos 1.");
        QTest::newRow("defaults") << QByteArrayList{"5", "10", "400", "1500"} << QString();
        QTest::newRow("increment exactly 1")
            << QByteArrayList{"5", "1", "400", "1500"} << QString();
        QTest::newRow("fractional increment above 1")
            << QByteArrayList{"5", "1.5", "400", "1500"} << QString();
        // A "to" below "from" is allowed, since the loop then tries the lower dose once.
        QTest::newRow("decreasing doses are not refused")
            << QByteArrayList{"5", "10", "1500", "400"} << QString();
        QTest::newRow("increment below 1")
            << QByteArrayList{"5", "0.99", "400", "1500"} << incremento;
        QTest::newRow("increment 0") << QByteArrayList{"5", "0", "400", "1500"} << incremento;
        QTest::newRow("negative increment")
            << QByteArrayList{"5", "-10", "400", "1500"} << incremento;
        // An empty text, a lone sign, a lone point, or a sign and point count as a missing value,
        // while "4x0" counts as not a number.
        QTest::newRow("empty filler") << QByteArrayList{"", "10", "400", "1500"}
                                      << QStringLiteral("Falta el valor de Porcentaje de relleno.");
        QTest::newRow("lone minus increment") << QByteArrayList{"5", "-", "400", "1500"}
                                              << QStringLiteral("Falta el valor de Incremento.");
        QTest::newRow("lone point from") << QByteArrayList{"5", "10", ".", "1500"}
                                         << QStringLiteral("Falta el valor de Dosis desde.");
        QTest::newRow("minus point to") << QByteArrayList{"5", "10", "400", "-."}
                                        << QStringLiteral("Falta el valor de Dosis hasta.");
        QTest::newRow("letters in from")
            << QByteArrayList{"5", "10", "4x0", "1500"}
            << QStringLiteral("El valor de Dosis desde no es un número.");
        // Every field is first checked for a missing or unreadable value, in order. Only after
        // that is the increment minimum checked, so a bad later field outranks increment 0.
        QTest::newRow("the first field wins over the increment")
            << QByteArrayList{"abc", "0", "400", "1500"}
            << QStringLiteral("El valor de Porcentaje de relleno no es un número.");
        QTest::newRow("an unfinished field wins over the increment")
            << QByteArrayList{"5", "0", "", "1500"}
            << QStringLiteral("Falta el valor de Dosis desde.");
    }
    void errorParametros() {
        QFETCH(QByteArrayList, textos);
        QFETCH(QString, mensaje);
        const TextosParametros t{textos[0].toStdString(), textos[1].toStdString(),
                                 textos[2].toStdString(), textos[3].toStdString()};
        QCOMPARE(QString::fromStdString(::errorParametros(t)), mensaje);
    }

    // The parameters are read as the inputs read them, and a refused increment
    // is one the dose loop would not run with.
    void parametrosDe_data() {
        QTest::addColumn<QByteArrayList>("textos");
        QTest::addColumn<int>("probadas");
        // "5.0" parses to the same filler as the default, and 400..1500 by 10 tries 111 doses.
        QTest::newRow("defaults") << QByteArrayList{"5.0", "10", "400", "1500"} << 111;
        // The increment is kept as 2.9 in the parameters, but the loop steps by 2: 400, 402, …,
        // 410 makes 6 doses, where steps of 2.9 would make 4.
        QTest::newRow("fractional increment truncated")
            << QByteArrayList{"100", "2.9", "400", "410"} << 6;
        QTest::newRow("upper dose below the lower one")
            << QByteArrayList{"100", "10", "500", "400"} << 1;
        // An increment of 0.5 steps by 0, so nothing is tried, and errorParametros refuses it too.
        QTest::newRow("increment below 1") << QByteArrayList{"100", "0.5", "400", "410"} << 0;
    }
    void parametrosDe() {
        QFETCH(QByteArrayList, textos);
        QFETCH(int, probadas);
        const TextosParametros t{textos[0].toStdString(), textos[1].toStdString(),
                                 textos[2].toStdString(), textos[3].toStdString()};
        const ParametrosGeneracion p =
            ::parametrosDe(t, Recomendacion::SoloFormulaCompleta, FuenteNitrogeno::NitratoDeAmonio);
        QCOMPARE(p.porcentajeRelleno, textos[0].toDouble());
        QCOMPARE(p.incremento, textos[1].toDouble());
        QCOMPARE(p.dosisBaja, textos[2].toDouble());
        QCOMPARE(p.dosisAlta, textos[3].toDouble());
        QCOMPARE(p.recomendacion, Recomendacion::SoloFormulaCompleta);
        QCOMPARE(p.fuente, FuenteNitrogeno::NitratoDeAmonio);
        // A case that tries at least one dose must pass the dialog, and one that tries none must
        // not.
        QCOMPARE(::errorParametros(t).empty(), probadas > 0);
        Filas f;
        QCOMPARE(GenerarFormulas(p, kPorDefecto, T.urea, T.nitrato, f), probadas);
    }

    // "Materias Primas en FC": the request made from a recalculated model, as
    // the window and the CLI both make it.
    void pedidoMateriasPrimas_data() {
        QTest::addColumn<int>("fuente");
        QTest::addColumn<QList<double>>("formula");
        QTest::newRow("urea") << 0 << QList<double>{15, 15, 15, 3, 0.2};
        QTest::newRow("ammonium nitrate") << 1 << QList<double>{10, 30, 10, 0, 0};
        QTest::newRow("no formula typed") << 0 << QList<double>{0, 0, 0, 0, 0};
    }
    void pedidoMateriasPrimas() {
        QFETCH(int, fuente);
        QFETCH(QList<double>, formula);
        // The formula is typed into the model's five FC inputs and recalculated, then read back to
        // check that it round-trips unchanged.
        Recalculo r;
        const Entrada entradas[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                                    Entrada::FC_MgO, Entrada::FC_B2O3};
        for (int i = 0; i < 5; ++i)
            r.setEntrada(entradas[i], formula[i]);
        r.Recalcular();
        const GradosFormula escrita = formulaEscrita(r);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(escrita[std::size_t(i)], formula[i]);

        // The request copies the grades and the chosen source, leaves Zn and S at 0, uses
        // extra-nitrogen mode without the filler test, and takes the required N text from the
        // model.
        const PedidoFormula p =
            ::pedidoMateriasPrimas(escrita, static_cast<FuenteNitrogeno>(fuente), r);
        QCOMPARE(p.dosis, 0);
        QCOMPARE(p.fuente, static_cast<FuenteNitrogeno>(fuente));
        QCOMPARE((QList<double>{p.N, p.P2O5, p.K2O, p.MgO, p.B}), formula);
        QCOMPARE(p.Zn, 0.0);
        QCOMPARE(p.S, 0.0);
        QCOMPARE(p.recomendacion, Recomendacion::ConExtraNitrogenada);
        QVERIFY(!p.pruebaRelleno);
        QCOMPARE(p.textoRequeridoN, std::string_view(r.textoValor(TextoValor::NR_Nitrogeno)));
        QVERIFY(!p.textoRequeridoN.empty());

        // Whatever the filler, the typed formula always gives its row (or a
        // fault without one when K2O is 0).
        Filas f;
        // Because pruebaRelleno is off, the filler never rejects the formula. Only K2O 0 faults,
        // and then no row is added.
        QCOMPARE(CalcularFormula(p, T.urea, T.nitrato, f), formula[2] != 0);
        QCOMPARE(f.filas.size(), std::size_t(formula[2] != 0 ? 1 : 0));
        if (!f.filas.empty()) {
            QCOMPARE(f.filas[0].Dosis, 0.0);
            QCOMPARE(gradosDe(f.filas[0]), escrita);
        }
    }

    void formulaSugerida() {
        // With no rows, all five grades are 0.
        QCOMPARE(FormulaSugerida({}), (std::array<double, 5>{0, 0, 0, 0, 0}));
        std::vector<FilaFormula> filas(4);
        const double relleno[] = {3, 1, 1, 2};
        for (int i = 0; i < 4; ++i) {
            filas[i].Relleno = relleno[i];
            filas[i].N = 10 + i;
            filas[i].B = i;
        }
        // The least filler; on a tie the earlier row (the lower dose).
        QCOMPARE(FormulaSugerida(filas), (std::array<double, 5>{11, 0, 0, 0, 1}));
    }

    void tabla() {
        TTablaFormulas t;
        FilaFormula f;
        f.Dosis = 400;
        f.Relleno = 2.5;
        t.agregarFila(f);
        f.Dosis = 410;
        t.agregarFila(f);
        QCOMPARE(t.rowCount(), 2);
        // The 19 columns are the record id followed by the 18 fields.
        QCOMPARE(t.columnCount(), 19);
        // Record ids start at 1, so the second row shows 2.
        QCOMPARE(t.data(t.index(1, TTablaFormulas::kColumnaRecId)).toInt(), 2);
        QCOMPARE(t.data(t.index(1, TTablaFormulas::columna("Dosis"))).toDouble(), 410.0);
        QCOMPARE(t.headerData(TTablaFormulas::columna("Kieserita"), Qt::Horizontal).toString(),
                 QStringLiteral("Kieserita"));
        // The field enum, the names and the row's members in one order.
        FilaFormula g;
        g.ExtraNIA = 7;
        g.Borato = 3;
        QCOMPARE(campo(g, CampoFormula::ExtraNIA), 7.0);
        // Field columns sit one to the right of their field index because column 0 holds the
        // record id.
        QCOMPARE(campo(g, TTablaFormulas::columna("Borato") - 1), 3.0);
        QCOMPARE(campo(g, CampoFormula::NIA), 0.0);
        QCOMPARE(kNombresCamposFormula[std::size_t(CampoFormula::ExtraNIA)],
                 std::string_view("ExtraNIA"));
        t.vaciar();
        t.agregarFila(f);
        // vaciar also resets the record numbering, so the first row added afterwards is 1 again.
        QCOMPARE(t.data(t.index(0, 0)).toInt(), 1); // numbered again from 1
    }
};

QTEST_GUILESS_MAIN(TstGeneracion)
#include "tst_generacion.moc"
