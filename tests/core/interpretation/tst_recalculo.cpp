// The recalculation against the figures an agronomist checks by hand.

#include "LocaleUnderTest.h"
#include "interpretation/Recalculo.h"
#include "numbers/NumberText.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// Looks up an input by its full component name. Any unknown name aborts the run through qFatal, so
// a misspelled table entry cannot pass silently.
Entrada E(const QString& nombre) {
    auto e = Campos::buscarEntrada(nombre.toStdString());
    if (!e) qFatal("unknown input %s", qPrintable(nombre));
    return *e;
}

// Looks up an output by its full component name, aborting the same way on an unknown name.
Salida S(const QString& nombre) {
    auto s = Campos::buscarSalida(nombre.toStdString());
    if (!s) qFatal("unknown output %s", qPrintable(nombre));
    return *s;
}

// As the window does it: one recalculation when shown, then one per change.
void Aplicar(Recalculo& r, const QStringList& cambios) {
    // Each "name=number" string becomes a Cambio for the input "cxceInt" + name. The number is
    // read by NumberText::textToFloat, and value() throws if that text is not a number.
    std::vector<Cambio> c;
    for (const QString& t : cambios) {
        QStringList nv = t.split(QLatin1Char('='));
        c.push_back({E(QStringLiteral("cxceInt") + nv[0]),
                     NumberText::textToFloat(nv[1].toStdString()).value()});
    }
    interpretar(r, c);
}

// Builds a QStringList from UTF-8 literals.
QStringList Lista(std::initializer_list<const char*> textos) {
    QStringList l;
    for (const char* t : textos)
        l << QString::fromUtf8(t);
    return l;
}

// Prints an output through NumberText, so expectations are compared as exact text with 15
// significant digits, such as "626.865671641791", rather than as doubles.
QString Numero(const Recalculo& r, Salida s) {
    return QString::fromStdString(NumberText::floatToText(r.valor(s)));
}

} // namespace

// Registering Cambio with the meta-type system lets QList<Cambio> be used as a test column.
Q_DECLARE_METATYPE(Cambio)

class TstRecalculo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { verifyLocaleUnderTest(); }

    // Each row: the inputs changed one by one, then "output=number" or
    // "output=number=shown" for the outputs to check.
    void cifras_data() {
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QStringList>("esperado");
        // An empty change list means the recalculation runs on the default inputs alone.
        const QStringList ninguno;
        QTest::newRow("defaults: extraction")
            << ninguno
            << Lista(
                   {"EC_P2O5=9.2731392=9.3", "EC_K2O_Ha=87.18336=87.2", "EC_MgO_Ha=6.538752=6.5"});
        QTest::newRow("defaults: requirements")
            << ninguno
            << Lista({"NR_Nitrogeno=210=210.0", "NR_P2O5=40=40.0", "NR_K2O=250=250.0",
                      "NR_MgO=67=67.0", "NR_B2O3=2.48=2.48"});
        QTest::newRow("defaults: zero formula gives zero doses and optimum rows")
            << ninguno
            << Lista({"FRFC_KgHa_K2O=0=0", "FRFC_ScHa_K2O=0=0.0", "FRFC_KgHa_MgO=0=0",
                      "FRFC_KgHa_Promedio=0=0", "FRFC_KgHa_Diferencia=0=0", "NR_OK2O_N=0=0",
                      "NR_OMgO_B2O3=0=0", "NR_P_K2O=0=0"});
        // With nothing supplied, each difference is minus its requirement: NR_Nitrogeno 210 gives
        // NR_DK2O_N -210. NR_D_B2O3 keeps the value -2.48 but is shown without decimals as "-2".
        QTest::newRow("defaults: differences are minus the requirements")
            << ninguno
            << Lista({"NR_DK2O_N=-210=-210", "NR_DK2O_P2O5=-40=-40", "NR_DMgO_K2O=-250=-250",
                      "NR_D_MgO=-67=-67", "NR_D_B2O3=-2.48=-2"});
        QTest::newRow("defaults: nitrate covers the whole nitrogen")
            << ninguno
            << Lista({"FRNA_KgHa_K2O=626.865671641791=627", "FRNA_KgHa_MgO=626.865671641791=627",
                      "FRNA_KgHa_Promedio=626.865671641791=627",
                      "FRNA_ScHa_K2O=13.9303482587065=13.9",
                      "FRNA_ScHa_Promedio=13.9303482587065=13.9"});
        QTest::newRow("defaults: percentages and liming")
            << ninguno
            << Lista({"NR_Dif_N=-100=-100%", "NR_Dif_P2O5=-100=-100%", "NR_Dif_K2O=-100=-100%",
                      "NR_Dif_MgO=-100=-100%", "KgCaCO3_Ha=0=0.0", "ScHa=0=0.0"});
        // Production 19 and production 20 both give NR_Nitrogeno 150, and production 87 gives 350,
        // so the nitrogen requirement is held between these figures.
        QTest::newRow("FaHa 19: boron 4, N floor")
            << Lista({"Produccion_FaHa=19"}) << Lista({"NR_B2O3=1.24", "NR_Nitrogeno=150"});
        QTest::newRow("FaHa 20: boron 4 still, N exactly at the floor")
            << Lista({"Produccion_FaHa=20"}) << Lista({"NR_B2O3=1.24", "NR_Nitrogeno=150"});
        QTest::newRow("FaHa 87: N 351 limited")
            << Lista({"Produccion_FaHa=87"}) << Lista({"NR_Nitrogeno=350"});
        QTest::newRow("FaHa 99: boron 19.8")
            << Lista({"Produccion_FaHa=99"}) << Lista({"NR_B2O3=6.138=6.14"});
        QTest::newRow("FaHa 100: boron 20")
            << Lista({"Produccion_FaHa=100"}) << Lista({"NR_B2O3=6.2=6.2"});
        // Between K 0.7 and K 0.71 the K2O requirement steps from 65.38752 down to 43.59168.
        QTest::newRow("K 0.7 takes the 0.75 floor")
            << Lista({"RA_Potasio=0.7"}) << Lista({"NR_K2O=65.38752=65.39"});
        QTest::newRow("K 0.71 takes the 0.5 floor")
            << Lista({"RA_Potasio=0.71"}) << Lista({"NR_K2O=43.59168=43.59"});
        QTest::newRow("FaHa 200 Mg 3: MgO floor above the cap")
            << Lista({"Produccion_FaHa=200", "RA_Magnesio=3"})
            << Lista({"EC_MgO_Ha=32.69376", "NR_MgO=90"});
        // The average dose is (1666.67 + 1116.67) / 2 = 1391.67, and the difference is 1666.67 -
        // 1391.67 = 275. Doses are shown with a thousands separator and no decimals, as in
        // "1,667".
        QTest::newRow("formula 18-5-15-6-0.2")
            << Lista({"FC_Nitrogeno=18", "FC_P2O5=5", "FC_K2O=15", "FC_MgO=6", "FC_B2O3=0.2"})
            << Lista({"FRFC_KgHa_K2O=1666.66666666667=1,667", "FRFC_ScHa_K2O=37.0370370370371=37.0",
                      "FRFC_KgHa_MgO=1116.66666666667=1,117",
                      "FRFC_KgHa_Promedio=1391.66666666667=1,392", "FRFC_KgHa_Diferencia=275=275",
                      "NR_DK2O_K2O=0=0", "NR_Dif_K2O=-16.5=-17%"});
        // In these rows ScHa is KgCaCO3_Ha divided by 45: 4000 / 45 = 88.89 and 250 / 45 = 5.56.
        // The FRFC and FRNA ScHa rows follow the same ratio, for example 1666.67 / 45 = 37.04.
        QTest::newRow("liming: share of bases below 80 percent, capped at 4000")
            << Lista({"RA_Acidez=10", "RA_Calcio=0.5", "PRNT=60"})
            << Lista({"KgCaCO3_Ha=4000=4,000.0", "ScHa=88.8888888888889=88.9"});
        QTest::newRow("liming: within the range")
            << Lista({"RA_Acidez=1", "RA_Calcio=2", "RA_Potasio=0.5", "RA_Magnesio=0.5"})
            << Lista({"KgCaCO3_Ha=250=250.0", "ScHa=5.55555555555556=5.6"});
        QTest::newRow("liming: bases above 80 percent give no lime")
            << Lista({"RA_Acidez=0.1", "RA_Calcio=5"}) << Lista({"KgCaCO3_Ha=0"});
        // The negative K2O dose lands right after the "-" of step 16: "--"
        // does not translate and the distance gives 0, not 833.
        QTest::newRow("negative text after a template's minus")
            << Lista({"FC_K2O=-15"})
            << Lista({"FRFC_KgHa_K2O=-1666.66666666667=-1,667", "FRFC_KgHa_Promedio=0",
                      "FRFC_KgHa_Diferencia=0"});
        // The nitrogen difference is positive, with the float residue shown as 290.000000000001,
        // so both nitrate doses are 0.
        QTest::newRow("nitrogen surplus needs no nitrate")
            << Lista({"FC_Nitrogeno=30", "FC_K2O=15"})
            << Lista({"NR_DK2O_N=290.000000000001", "FRNA_KgHa_K2O=0", "FRNA_ScHa_K2O=0"});
    }
    void cifras() {
        QFETCH(QStringList, cambios);
        QFETCH(QStringList, esperado);
        Recalculo r;
        Aplicar(r, cambios);
        for (const QString& e : esperado) {
            // The split is on '=', so a minus sign inside a number such as "-210" stays part of
            // that number.
            QStringList p = e.split(QLatin1Char('='));
            Salida s = S(QStringLiteral("cxceInt") + p[0]);
            QCOMPARE(Numero(r, s), p[1]);
            // The shown text is checked only when the row gives a third field.
            if (p.size() > 2) QCOMPARE(QString::fromStdString(r.textoMostrado(s)), p[2]);
        }
    }

    // The texts formula generation reads later, and the two liming sums.
    // Each text of a recalculation runs under a budget: its own texts stay far
    // below it, and a text that runs away fails at once instead of holding the
    // keystroke.
    void presupuestoPorTexto() {
        Recalculo r;
        uint64_t mayor = 0;
        // The hook is called for each evaluated text and records the largest cost seen. It
        // captures r by reference, which works because the hook lives only as long as r.
        r.alEvaluar = [&](std::string_view, std::string_view, std::string_view) {
            mayor = std::max(mayor, r.F().lastCost());
        };
        Aplicar(r, {QStringLiteral("Produccion_FaHa=45")});
        // The count is also 55 in textosDeValor after three changes, so the number of evaluations
        // does not grow with the number of changes.
        QCOMPARE(r.evaluaciones(), 55);
        QVERIFY(mayor > 0);
        // Even the costliest text must stay below one percent of the per-text budget.
        QVERIFY2(mayor * 100 < Recalculo::kPresupuestoTexto, qPrintable(QString::number(mayor)));
        QElapsedTimer t;
        t.start();
        // A runaway text evaluated directly through F() must give "0" and return within 200 ms,
        // instead of running until it finishes.
        QCOMPARE(r.F().EvaluateText("LOOP(1, DEFINE('a'@RND, 1))"), std::string("0"));
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
    }

    void textosDeValor() {
        Recalculo r;
        // Before any recalculation, the value texts are empty.
        QVERIFY(r.textoValor(TextoValor::NR_K2O).empty());
        Aplicar(r, {QStringLiteral("RA_Acidez=1"), QStringLiteral("RA_Calcio=2"),
                    QStringLiteral("FC_K2O=15")});
        QCOMPARE(r.textoValor(TextoValor::NR_Nitrogeno), std::string("210"));
        QCOMPARE(r.textoValor(TextoValor::NR_B2O3), std::string("2.48"));
        // FC_K2O 15 appears as the fraction "0.15". The value text of a dose carries 15
        // significant digits, as its output does.
        QCOMPARE(r.textoValor(TextoValor::fK2O), std::string("0.15"));
        QCOMPARE(r.textoValor(TextoValor::S4), std::string("3"));
        QCOMPARE(r.textoValor(TextoValor::S3), std::string("2"));
        QCOMPARE(r.textoValor(TextoValor::FRFC_KgHa_K2O), std::string("1666.66666666667"));
        QCOMPARE(r.evaluaciones(), 55);
    }

    // A zero P2O5 requirement gives a P2O5 percentage of 0, not the previous
    // run's, and the later percentages follow this run as a fresh model does.
    void porcentajeConRequerimientoCero() {
        // The first run gives a nonzero P2O5 requirement and percentage. Production 0 is then set
        // directly and recalculated once, without going through the per-change path.
        Recalculo r;
        Aplicar(r, {QStringLiteral("FC_Nitrogeno=18"), QStringLiteral("FC_P2O5=5"),
                    QStringLiteral("FC_K2O=15"), QStringLiteral("FC_MgO=6"),
                    QStringLiteral("RA_Fosforo=10")});
        QVERIFY(r.valor(Salida::NR_Dif_P2O5) != 0);
        r.setEntrada(Entrada::Produccion_FaHa, 0);
        r.Recalcular();
        QCOMPARE(r.valor(Salida::NR_P2O5), 0.0);
        QCOMPARE(Numero(r, Salida::NR_Dif_N), QStringLiteral("-5"));
        QCOMPARE(Numero(r, Salida::NR_Dif_P2O5), QStringLiteral("0"));
        QCOMPARE(r.valor(Salida::NR_Dif_P2O5), 0.0);

        Recalculo fresco;
        Aplicar(fresco, {QStringLiteral("FC_Nitrogeno=18"), QStringLiteral("FC_P2O5=5"),
                         QStringLiteral("FC_K2O=15"), QStringLiteral("FC_MgO=6"),
                         QStringLiteral("RA_Fosforo=10"), QStringLiteral("Produccion_FaHa=0")});
        // The later percentages must match those of a model that ran only the final inputs.
        for (Salida s : {Salida::NR_Dif_K2O, Salida::NR_Dif_MgO})
            QCOMPARE(Numero(r, s), Numero(fresco, s));
    }

    // A fraction that cannot be made ends only the fraction step; the texts
    // not yet made keep their contents and the rest of the run goes on.
    void guardaDeLasFracciones() {
        Recalculo r;
        Aplicar(r, {QStringLiteral("FC_K2O=15"), QStringLiteral("FC_MgO=6")});
        // An infinite FC_K2O cannot be made into a fraction. fN is already rewritten as "0.2"
        // before that point, so it is made before fK2O.
        r.setEntrada(Entrada::FC_Nitrogeno, 20);
        r.setEntrada(Entrada::FC_K2O, HUGE_VAL);
        r.setEntrada(Entrada::FC_MgO, 10);
        r.setEntrada(Entrada::PRNT, 50);
        r.setEntrada(Entrada::RA_Acidez, 1);
        r.Recalcular();
        QCOMPARE(r.textoValor(TextoValor::fN), std::string("0.2"));
        QCOMPARE(r.textoValor(TextoValor::fK2O), std::string("0.15"));
        // fK2O and fMgO keep the 0.15 and 0.06 of the earlier run, even though FC_MgO is now 10.
        // PRNT and the liming after them still use this run's inputs.
        QCOMPARE(r.textoValor(TextoValor::fMgO), std::string("0.06"));
        QCOMPARE(r.textoValor(TextoValor::PRNT), std::string("50"));
        QCOMPARE(r.valor(Salida::KgCaCO3_Ha), 1600.0);
    }

    // One recalculation with the final inputs leaves what the replay of
    // every change leaves: each output's number and text and each value text,
    // also after a model that held another analysis, after a change undone
    // and with values that fault (a zero divisor, a fraction cut).
    void unaVezComoCadaCambio_data() {
        QTest::addColumn<QList<Cambio>>("cambios");
        // HUGE_VAL is positive infinity for a double.
        const double inf = HUGE_VAL;
        QTest::newRow("ninguno") << QList<Cambio>{};
        QTest::newRow("un análisis")
            << QList<Cambio>{{Entrada::Produccion_FaHa, 45}, {Entrada::RA_Acidez, 0.5},
                             {Entrada::RA_Calcio, 6.25},     {Entrada::RA_Fosforo, 12},
                             {Entrada::RA_Potasio, 0.35},    {Entrada::RA_Magnesio, 1.5},
                             {Entrada::FC_Nitrogeno, 18},    {Entrada::FC_P2O5, 5},
                             {Entrada::FC_K2O, 15},          {Entrada::FC_MgO, 6},
                             {Entrada::FC_B2O3, 0.2},        {Entrada::PRNT, 85}};
        QTest::newRow("cambio deshecho") << QList<Cambio>{{Entrada::FC_K2O, 15},
                                                          {Entrada::Produccion_FaHa, 0},
                                                          {Entrada::FC_K2O, 0},
                                                          {Entrada::Produccion_FaHa, 30}};
        QTest::newRow("divisores cero") << QList<Cambio>{
            {Entrada::FC_Sc_Kg, 0},   {Entrada::RA_Acidez, 0},   {Entrada::RA_Calcio, 0},
            {Entrada::RA_Potasio, 0}, {Entrada::RA_Magnesio, 0}, {Entrada::PRNT, 0}};
        QTest::newRow("exponentes")
            << QList<Cambio>{{Entrada::RA_Fosforo, 0.0000125}, {Entrada::FC_K2O, 1e300}};
        QTest::newRow("fracción cortada") << QList<Cambio>{{Entrada::FC_K2O, 15},
                                                           {Entrada::FC_MgO, 6},
                                                           {Entrada::FC_Nitrogeno, inf},
                                                           {Entrada::FC_B2O3, 3}};
        QTest::newRow("fracción cortada y rehecha")
            << QList<Cambio>{{Entrada::FC_K2O, inf}, {Entrada::FC_MgO, 6}, {Entrada::FC_K2O, 15}};
    }
    void unaVezComoCadaCambio() {
        QFETCH(QList<Cambio>, cambios);
        // The model cada replays each change with interpretar, while unaVez applies only the final
        // inputs once, through interpretarUnaVez.
        Recalculo cada, unaVez;
        // Both models held another analysis before.
        const Cambio otro[] = {{Entrada::Produccion_FaHa, 80}, {Entrada::FC_MgO, 9}};
        interpretar(cada, otro);
        interpretar(unaVez, otro);
        interpretar(cada, cambios);
        interpretarUnaVez(unaVez, cambios);
        // Every input, every output's text and number, and every value text must match. The
        // numbers are compared through floatToText, the text they would print.
        for (const CampoEntrada& e : Campos::entradas())
            QCOMPARE(unaVez.entrada(e.id), cada.entrada(e.id));
        for (const CampoSalida& o : Campos::salidas()) {
            QCOMPARE(unaVez.texto(o.id), cada.texto(o.id));
            QCOMPARE(NumberText::floatToText(unaVez.valor(o.id)),
                     NumberText::floatToText(cada.valor(o.id)));
        }
        for (int t = 0; t < kNumTextos; ++t)
            QCOMPARE(unaVez.textoValor(TextoValor(t)), cada.textoValor(TextoValor(t)));
        // The two paths must also have evaluated the same number of texts.
        QCOMPARE(unaVez.evaluaciones(), cada.evaluaciones());
    }

    // Texts below 0.0001 are written in exponent form; a mantissa without a
    // fraction ("1E-5") does not translate and its expression gives 0.
    void textoExponencial() {
        Recalculo r;
        Aplicar(r, {QStringLiteral("RA_Fosforo=0.00001"), QStringLiteral("Produccion_FaHa=0")});
        QCOMPARE(r.textoValor(TextoValor::P), std::string("1E-5"));
        // With 1.25E-5 the text translates and NR_P2O5 becomes 19.999975, so the 0 here comes from
        // the untranslated "1E-5", not from the production of 0.
        QCOMPARE(r.valor(Salida::NR_P2O5), 0.0);
        r.setEntrada(Entrada::RA_Fosforo, 0.0000125);
        r.Recalcular();
        QCOMPARE(r.textoValor(TextoValor::P), std::string("1.25E-5"));
        QCOMPARE(Numero(r, Salida::NR_P2O5), QStringLiteral("19.999975"));
    }
};

// As in the other test files, this runs without a GUI, and the moc include follows because the
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstRecalculo)
#include "tst_recalculo.moc"
