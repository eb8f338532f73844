// The soil levels: each laboratory value and the derived values rated against
// the critical levels, without a widget.

#include "LocaleUnderTest.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// NaN marks "none" in the tables below, meaning no upper bound or no value expected. NaN never
// compares equal to itself, so rows test for it with std::isnan and never with ==.
constexpr double kSin = std::numeric_limits<double>::quiet_NaN();

// Looks up an Indicador by its key. An unknown key stops the whole run with qFatal instead of
// failing a single row, because it means the table itself is wrong.
Indicador indicador(const QString& clave) {
    const auto i = NivelesSuelo::buscar(clave.toStdString());
    if (!i) qFatal("unknown indicator %s", qPrintable(clave));
    return *i;
}

// Builds the QString from pointer and length because a string_view need not end in a null. It
// decodes as UTF-8 so that class names such as "Ácido" and the dash "—" compare correctly.
QString texto(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

class TstNivelesSuelo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { verifyLocaleUnderTest(); }

    // Each laboratory value just below, at and just above its factory critical
    // level and the upper bound of its middle class.
    void valoresLaboratorio_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<double>("valor");
        QTest::addColumn<QString>("clase");
        // For each key this holds the factory critical level, the upper bound of the middle class
        // and the three class names. Acidez has only two classes, so its superior is NaN and its
        // third name is empty.
        const struct {
            const char* clave;
            double critico, superior; // superior NaN: two classes
            const char *bajo, *medio, *alto;
        } niveles[] = {
            {"pH", 5.5, 6.5, "Ácido", "Adecuado", "Alto"},
            {"Acidez", 0.5, kSin, "Adecuada", "Alta", ""},
            {"Ca", 4, 20, "Bajo", "Medio", "Alto"},
            {"Mg", 1, 10, "Bajo", "Medio", "Alto"},
            {"K", 0.2, 1.5, "Bajo", "Medio", "Alto"},
            {"P", 10, 40, "Bajo", "Medio", "Alto"},
            {"Zn", 3, 15, "Bajo", "Medio", "Alto"},
            {"Cu", 1, 20, "Bajo", "Medio", "Alto"},
            {"Fe", 10, 100, "Bajo", "Medio", "Alto"},
            {"Mn", 5, 50, "Bajo", "Medio", "Alto"},
        };
        // Ca, for example, gives rows at 3.99 "Bajo", at 4, 4.01, 19.99 and 20 "Medio", and at
        // 20.01 "Alto". The middle class therefore includes both the critical level and the upper
        // bound.
        for (const auto& n : niveles) {
            const QString c = QString::fromLatin1(n.clave);
            // The lambda captures n and c by reference. It is only called inside the same
            // iteration, so both stay valid, and addRow names each row like "Ca at critical".
            const auto fila = [&](const char* caso, double v, const char* clase) {
                QTest::addRow("%s %s", n.clave, caso) << c << v << QString::fromUtf8(clase);
            };
            fila("just below critical", n.critico - 0.01, n.bajo);
            fila("at critical", n.critico, n.medio);
            fila("just above critical", n.critico + 0.01, n.medio);
            // A two-class indicator has no upper bound, so even 100 times the critical level (50
            // for Acidez) stays in the second class.
            if (std::isnan(n.superior)) {
                fila("far above critical", n.critico * 100, n.medio);
                continue;
            }
            fila("just below upper", n.superior - 0.01, n.medio);
            fila("at upper", n.superior, n.medio);
            fila("just above upper", n.superior + 0.01, n.alto);
        }
    }
    void valoresLaboratorio() {
        QFETCH(QString, clave);
        QFETCH(double, valor);
        QFETCH(QString, clase);
        const Indicador id = indicador(clave);
        // The {} sets every lab value to 0, so only the indicator under test has a nonzero value.
        // The other indicators are rated as well, but they are not checked.
        NivelesSuelo::ValoresLaboratorio v{};
        // Each Indicador's value is also its index into ValoresLaboratorio and into
        // Interpretacion.
        v[static_cast<int>(id)] = valor;
        const Interpretacion r = NivelesSuelo::interpretar(v, NivelesCriticos::fabrica());
        const Calificacion& c = r[static_cast<int>(id)];
        // The lab value must come back in the Calificacion exactly as it was given.
        QVERIFY(c.valor.has_value());
        QCOMPARE(*c.valor, valor);
        QCOMPARE(texto(c.texto()), clase);
    }

    // The derived values from acidity, Ca, Mg and K: their value and class.
    // Ratios of typed decimals land an ulp off the level (0.6/0.3 is
    // 1.9999999999999998) and must still get the level's class.
    void derivados_data() {
        QTest::addColumn<double>("acidez");
        QTest::addColumn<double>("ca");
        QTest::addColumn<double>("mg");
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<double>("valor"); // NaN: shown as "—"
        QTest::addColumn<QString>("clase");
        const auto fila = [](const char* nombre, double a, double ca, double mg, double k,
                             const char* clave, double v, const char* clase) {
            QTest::newRow(nombre) << a << ca << mg << k << QString::fromLatin1(clave) << v
                                  << QString::fromUtf8(clase);
        };
        // CICE is acidity plus Ca, Mg and K: 0.3 + 2 + 1 + 0.2 = 3.5, which is below 5 and so
        // "Baja". From 5 to 25 inclusive it is "Media", and above 25 it is "Alta".
        fila("CICE is the sum", 0.3, 2, 1, 0.2, "CICE", 3.5, "Baja");
        fila("CICE just below 5", 0, 4.99, 0, 0, "CICE", 4.99, "Baja");
        fila("CICE at 5", 0.5, 3, 1.3, 0.2, "CICE", 5, "Media");
        fila("CICE at 25", 0, 20, 5, 0, "CICE", 25, "Media");
        fila("CICE just above 25", 0, 20.01, 5, 0, "CICE", 25.01, "Alta");
        fila("nothing typed: CICE 0", 0, 0, 0, 0, "CICE", 0, "Baja");
        // Saturation is acidity as a percentage of CICE: 0.99 / (0.99 + 9.01) = 9.9 % is
        // "Adecuada", and 1 / 10 = 10 % is already "Alta".
        fila("saturation just below 10 %", 0.99, 9.01, 0, 0, "SatAcidez", 9.9, "Adecuada");
        fila("saturation at 10 %", 1, 9, 0, 0, "SatAcidez", 10, "Alta");
        fila("saturation just above 10 %", 1.01, 8.99, 0, 0, "SatAcidez", 10.1, "Alta");
        fila("saturation of acidity alone", 2, 0, 0, 0, "SatAcidez", 100, "Alta");
        // A CICE of 0 would be a zero divisor, so the saturation gets neither a value nor a class
        // and is shown as "—".
        fila("saturation with CICE 0", 0, 0, 0, 0, "SatAcidez", kSin, "—");
        fila("Ca/Mg just below 2", 0, 1.99, 1, 0, "Ca_Mg", 1.99, "Bajo");
        fila("Ca/Mg at 2, an ulp below", 0, 0.6, 0.3, 0, "Ca_Mg", 0.6 / 0.3, "Adecuado");
        fila("Ca/Mg at 5", 0, 5, 1, 0, "Ca_Mg", 5, "Adecuado");
        fila("Ca/Mg just above 5", 0, 5.01, 1, 0, "Ca_Mg", 5.01, "Alto");
        fila("Ca/Mg with Mg 0", 0, 5, 0, 1, "Ca_Mg", kSin, "—");
        fila("Ca/K just below 5", 0, 0.99, 0, 0.2, "Ca_K", 0.99 / 0.2, "Bajo");
        fila("Ca/K at 5", 0, 1, 0, 0.2, "Ca_K", 1 / 0.2, "Adecuado");
        fila("Ca/K at 25", 0, 5, 0, 0.2, "Ca_K", 5 / 0.2, "Adecuado");
        fila("Ca/K just above 25", 0, 5.01, 0, 0.2, "Ca_K", 5.01 / 0.2, "Alto");
        fila("Ca/K with K 0", 0, 5, 1, 0, "Ca_K", kSin, "—");
        fila("Mg/K just below 2.5", 0, 0, 0.49, 0.2, "Mg_K", 0.49 / 0.2, "Bajo");
        fila("Mg/K at 2.5", 0, 0, 0.5, 0.2, "Mg_K", 0.5 / 0.2, "Adecuado");
        fila("Mg/K at 15, an ulp above", 0, 0, 0.3, 0.02, "Mg_K", 0.3 / 0.02, "Adecuado");
        fila("Mg/K just above 15", 0, 0, 3.01, 0.2, "Mg_K", 3.01 / 0.2, "Alto");
        fila("Mg/K with K 0", 0, 0, 1, 0, "Mg_K", kSin, "—");
        // Ca + Mg = 1.49 + 0.5 = 1.99, and 1.99 / 0.2 = 9.95, which is below 10 and so "Bajo".
        fila("(Ca+Mg)/K just below 10", 0, 1.49, 0.5, 0.2, "CaMg_K", 1.99 / 0.2, "Bajo");
        fila("(Ca+Mg)/K at 10", 0, 1.5, 0.5, 0.2, "CaMg_K", 2 / 0.2, "Adecuado");
        fila("(Ca+Mg)/K at 40", 0, 6, 2, 0.2, "CaMg_K", 8 / 0.2, "Adecuado");
        fila("(Ca+Mg)/K just above 40", 0, 6.01, 2, 0.2, "CaMg_K", 8.01 / 0.2, "Alto");
        fila("(Ca+Mg)/K with K 0", 0, 6, 2, 0, "CaMg_K", kSin, "—");
        // A zero numerator over a nonzero divisor is a real value, 0, and takes the lowest class;
        // only a zero divisor leaves the value empty.
        fila("a ratio of 0 over a divisor", 0, 0, 0, 0.2, "Ca_K", 0, "Bajo");
    }
    void derivados() {
        QFETCH(double, acidez);
        QFETCH(double, ca);
        QFETCH(double, mg);
        QFETCH(double, k);
        QFETCH(QString, clave);
        QFETCH(double, valor);
        QFETCH(QString, clase);
        NivelesSuelo::ValoresLaboratorio v{};
        v[static_cast<int>(Indicador::Acidez)] = acidez;
        v[static_cast<int>(Indicador::Ca)] = ca;
        v[static_cast<int>(Indicador::Mg)] = mg;
        v[static_cast<int>(Indicador::K)] = k;
        // The Interpretacion is a temporary, so the one Calificacion wanted is copied out of it.
        const Calificacion c = NivelesSuelo::interpretar(
            v, NivelesCriticos::fabrica())[static_cast<int>(indicador(clave))];
        if (std::isnan(valor)) {
            QVERIFY(!c.valor.has_value());
            QVERIFY(!c.clase.has_value());
        } else {
            QVERIFY(c.valor.has_value());
            // The tolerance is 1e-12 relative, or 1e-12 absolute for values below 1, because the
            // row's own division may differ from the code's by an ulp. On failure the message
            // shows the actual value with 17 significant digits.
            QVERIFY2(std::fabs(*c.valor - valor) <= 1e-12 * std::max(1.0, valor),
                     qPrintable(QString::number(*c.valor, 'g', 17)));
        }
        QCOMPARE(texto(c.texto()), clase);
    }

    // An edited table rates by its own levels, the lab values and the ratios alike.
    void tablaEditada() {
        NivelesCriticos n;
        // Only K and Ca_Mg get their own levels here, and only those two are checked against the
        // factory table.
        n.poner(Indicador::K, {0.5, 2.0});
        n.poner(Indicador::Ca_Mg, {1, 3});
        NivelesSuelo::ValoresLaboratorio v{};
        // K at 0.3 is "Medio" with the factory levels 0.2 to 1.5, but "Bajo" with the edited 0.5
        // to 2. Ca/Mg = 4 / 1 = 4 is "Adecuado" with the factory 2 to 5, but "Alto" with the
        // edited 1 to 3.
        v[static_cast<int>(Indicador::K)] = 0.3;
        v[static_cast<int>(Indicador::Ca)] = 4;
        v[static_cast<int>(Indicador::Mg)] = 1;
        const Interpretacion fabrica = NivelesSuelo::interpretar(v, NivelesCriticos::fabrica());
        const Interpretacion editada = NivelesSuelo::interpretar(v, n);
        QCOMPARE(texto(fabrica[static_cast<int>(Indicador::K)].texto()), QStringLiteral("Medio"));
        QCOMPARE(texto(editada[static_cast<int>(Indicador::K)].texto()), QStringLiteral("Bajo"));
        QCOMPARE(texto(fabrica[static_cast<int>(Indicador::Ca_Mg)].texto()),
                 QStringLiteral("Adecuado"));
        QCOMPARE(texto(editada[static_cast<int>(Indicador::Ca_Mg)].texto()),
                 QStringLiteral("Alto"));
    }

    // The message is matched by containment, so each row fixes only a fragment of the Spanish
    // error text.
    void validar_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<double>("critico");
        QTest::addColumn<double>("superior"); // NaN: none
        QTest::addColumn<QString>("mensaje"); // empty: accepted
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("factory K") << QStringLiteral("K") << 0.2 << 1.5 << QString();
        // A critical level of 0 is accepted and -1 is not, so the lower limit of 0 is inclusive.
        QTest::newRow("critical 0") << QStringLiteral("P") << 0.0 << 40.0 << QString();
        QTest::newRow("negative critical")
            << QStringLiteral("P") << -1.0 << 40.0
            << QStringLiteral("El nivel crítico de P debe estar entre 0 y");
        // pH is bounded by 14: an upper bound of 14.5 fails, and so does a critical level of 15.
        // Saturation is bounded by 100 in the same way, with 100 accepted and 100.5 rejected.
        QTest::newRow("pH above 14") << QStringLiteral("pH") << 5.5 << 14.5
                                     << QStringLiteral("El límite superior de pH debe ser mayor");
        QTest::newRow("pH critical above 14")
            << QStringLiteral("pH") << 15.0 << 16.0 << QStringLiteral("entre 0 y 14.");
        // The upper bound must be strictly greater than the critical level, so Ca with 4 and 4
        // fails, and the message quotes the critical level.
        QTest::newRow("upper equal to critical")
            << QStringLiteral("Ca") << 4.0 << 4.0
            << QStringLiteral("mayor que el nivel crítico (4)");
        QTest::newRow("upper below critical") << QStringLiteral("Ca_Mg") << 5.0 << 2.0
                                              << QStringLiteral("mayor que el nivel crítico (5)");
        QTest::newRow("saturation up to 100 %")
            << QStringLiteral("SatAcidez") << 100.0 << kSin << QString();
        QTest::newRow("saturation above 100 %")
            << QStringLiteral("SatAcidez") << 100.5 << kSin << QStringLiteral("entre 0 y 100.");
        // A NaN critical level fails the range check, and an infinite upper bound is rejected as
        // well.
        QTest::newRow("not a number")
            << QStringLiteral("Zn") << kSin << 15.0 << QStringLiteral("entre 0 y");
        QTest::newRow("infinite upper")
            << QStringLiteral("Zn") << 3.0 << inf << QStringLiteral("límite superior");
        // Whether an upper bound may be given depends on the indicator: Acidez must have none,
        // while Fe must have one.
        QTest::newRow("an upper bound where there is none")
            << QStringLiteral("Acidez") << 0.5 << 1.0
            << QStringLiteral("Acidez no tiene límite superior.");
        QTest::newRow("no upper bound where there is one")
            << QStringLiteral("Fe") << 10.0 << kSin
            << QStringLiteral("Falta el límite superior de Fe.");
    }
    void validar() {
        QFETCH(QString, clave);
        QFETCH(double, critico);
        QFETCH(double, superior);
        QFETCH(QString, mensaje);
        // A NaN in the table becomes an empty optional, which is the Rango's form for "no upper
        // bound".
        Rango r{critico, std::isnan(superior) ? std::nullopt : std::optional(superior)};
        const auto error = NivelesSuelo::validar(indicador(clave), r);
        if (mensaje.isEmpty()) {
            // If an error comes back unexpectedly, its text becomes the failure message.
            QVERIFY2(!error, error ? error->c_str() : "");
        } else {
            QVERIFY(error.has_value());
            QVERIFY2(QString::fromStdString(*error).contains(mensaje), error->c_str());
        }
    }

    // What the window and the report show, and whether it is the class wanted.
    void textoMostrado_data() {
        // Mg is never set in these rows and stays 0. adecuada is 1 or 0 for the verdict, and -1
        // when adecuada returns none.
        QTest::addColumn<QString>("clave");
        QTest::addColumn<double>("acidez");
        QTest::addColumn<double>("ca");
        QTest::addColumn<double>("k");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("adecuada"); // -1: no value
        // Ca is shown with two decimals, so 6.456 appears as "6.46".
        QTest::newRow("Ca as its input, adequate")
            << QStringLiteral("Ca") << 0.0 << 6.456 << 0.5 << QStringLiteral("6.46") << 1;
        QTest::newRow("K low") << QStringLiteral("K") << 0.0 << 1.0 << 0.1 << QStringLiteral("0.10")
                               << 0;
        // For Acidez the lower class is the adequate one: 0.3, below 0.5, gives 1, and 0.5 gives
        // 0.
        QTest::newRow("acidity low is adequate")
            << QStringLiteral("Acidez") << 0.3 << 1.0 << 0.1 << QStringLiteral("0.30") << 1;
        QTest::newRow("acidity high")
            << QStringLiteral("Acidez") << 0.5 << 1.0 << 0.1 << QStringLiteral("0.50") << 0;
        // CICE = 0.3 + 1 + 0 + 0.125 = 1.425, shown as "1.43". It is below 5, so it is not
        // adequate.
        QTest::newRow("CICE with two decimals")
            << QStringLiteral("CICE") << 0.3 << 1.0 << 0.125 << QStringLiteral("1.43") << 0;
        // Saturation = 1 / (1 + 2) = 33.33 %, shown with one decimal as "33.3".
        QTest::newRow("saturation with one decimal")
            << QStringLiteral("SatAcidez") << 1.0 << 2.0 << 0.0 << QStringLiteral("33.3") << 0;
        // Ca/K = 150 / 0.1 = 1500, shown with a thousands separator and one decimal as "1,500.0".
        QTest::newRow("ratio with thousands")
            << QStringLiteral("Ca_K") << 0.0 << 150.0 << 0.1 << QStringLiteral("1,500.0") << 0;
        QTest::newRow("no divisor")
            << QStringLiteral("Ca_K") << 0.0 << 1.0 << 0.0 << QStringLiteral("—") << -1;
    }
    void textoMostrado() {
        QFETCH(QString, clave);
        QFETCH(double, acidez);
        QFETCH(double, ca);
        QFETCH(double, k);
        QFETCH(QString, texto);
        QFETCH(int, adecuada);
        NivelesSuelo::ValoresLaboratorio v{};
        v[static_cast<int>(Indicador::Acidez)] = acidez;
        v[static_cast<int>(Indicador::Ca)] = ca;
        v[static_cast<int>(Indicador::K)] = k;
        const Calificacion c = NivelesSuelo::interpretar(
            v, NivelesCriticos::fabrica())[static_cast<int>(indicador(clave))];
        QCOMPARE(QString::fromStdString(NivelesSuelo::textoMostrado(c)), texto);
        const auto a = NivelesSuelo::adecuada(c);
        QCOMPARE(a ? int(*a) : -1, adecuada);
    }

    // The CLI's lines: the input's component name for a lab value, the key for
    // a derived one, the value in number text, "—" for a divisor of 0.
    void lineas() {
        // Here interpretar takes its lab values from a Recalculo's inputs rather than from a
        // ValoresLaboratorio. Each output line is "nivel", name, value and class, separated by
        // tabs.
        Recalculo r;
        r.setEntrada(Entrada::RA_pH, 5.2);
        r.setEntrada(Entrada::RA_Acidez, 0.35);
        r.setEntrada(Entrada::RA_Calcio, 6.5);
        // With Potasio at 0, K is the divisor in three ratios, so Ca_K, Mg_K and CaMg_K print "—"
        // for both value and class.
        r.setEntrada(Entrada::RA_Potasio, 0);
        r.setEntrada(Entrada::RA_Magnesio, 1.5);
        r.setEntrada(Entrada::RA_Fe, 120);
        const QStringList l =
            QString::fromStdString(
                NivelesSuelo::lineas(NivelesSuelo::interpretar(r, NivelesCriticos::fabrica())))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The lab values come first, in the indicator order (Magnesio before Potasio even though
        // Potasio was set first), and inputs never set read 0 and are "Bajo". Then CICE = 0.35 +
        // 6.5 + 1.5 + 0 = 8.35, saturation = 0.35 / 8.35 × 100 = 4.1916…, and Ca/Mg = 6.5 / 1.5 =
        // 4.333….
        QCOMPARE(l, (QStringList{
                        QStringLiteral("nivel\tcxceIntRA_pH\t5.2\tÁcido"),
                        QStringLiteral("nivel\tcxceIntRA_Acidez\t0.35\tAdecuada"),
                        QStringLiteral("nivel\tcxceIntRA_Calcio\t6.5\tMedio"),
                        QStringLiteral("nivel\tcxceIntRA_Magnesio\t1.5\tMedio"),
                        QStringLiteral("nivel\tcxceIntRA_Potasio\t0\tBajo"),
                        QStringLiteral("nivel\tcxceIntRA_Fosforo\t0\tBajo"),
                        QStringLiteral("nivel\tcxceIntRA_Cu\t0\tBajo"),
                        QStringLiteral("nivel\tcxceIntRA_Zn\t0\tBajo"),
                        QStringLiteral("nivel\tcxceIntRA_Mn\t0\tBajo"),
                        QStringLiteral("nivel\tcxceIntRA_Fe\t120\tAlto"),
                        QStringLiteral("nivel\tCICE\t8.35\tMedia"),
                        QStringLiteral("nivel\tSatAcidez\t4.19161676646707\tAdecuada"),
                        QStringLiteral("nivel\tCa_Mg\t4.33333333333333\tAdecuado"),
                        QStringLiteral("nivel\tCa_K\t—\t—"),
                        QStringLiteral("nivel\tMg_K\t—\t—"),
                        QStringLiteral("nivel\tCaMg_K\t—\t—"),
                    }));
    }
};

QTEST_GUILESS_MAIN(TstNivelesSuelo)
#include "tst_nivelessuelo.moc"
