// The least-cost blend and supply against blends worked out by hand, whose
// solution is unique when every grade is met exactly.

#include "costs/CostoFormulas.h"
#include "costs/MezclaMenorCosto.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <map>

namespace {

// A catalogue written as the command line takes it, ";" between materials:
// "DAP=18-46-0@600", "Relleno@50" for the filler; a material without "@"
// has no price.
std::vector<Material> catalogo(const QString& textos) {
    std::vector<Material> c;
    for (const QByteArray& t : textos.toUtf8().split(';')) {
        if (t.isEmpty()) continue;
        Material m;
        const std::string s = t.toStdString();
        std::string e;
        // A text without "=" is read as the filler; one with "=" but no "@" gets "@0" appended so
        // leerMaterial accepts it, then its price is reset, so the material ends up with no price
        // rather than a price of zero.
        if (!t.contains('='))
            e = leerRelleno(s, m);
        else if (!t.contains('@'))
            e = leerMaterial(s + "@0", m), m.precio.reset();
        else
            e = leerMaterial(s, m);
        // A catalogue that does not parse stops the whole test run with qFatal rather than failing
        // one row, since every row after it would be meaningless.
        if (!e.empty()) qFatal("%s", e.c_str());
        c.push_back(m);
    }
    return c;
}

// Three priced straight materials plus the filler at 50. This is the catalogue shared by most rows
// of the blend, impossibility, invalid-data and supply tests.
const QString kBasicos =
    QString::fromUtf8("DAP=18-46-0@600;Urea=46-0-0@500;KCl=0-0-60@450;Relleno@50");

// Parses a dash-separated grade such as "19-19-19" or a tolerance such as "3-0" into Nutrientes,
// and aborts the run on a parse error. The supply test also uses it for per-hectare requirements.
Nutrientes gradoDe(const QString& t) {
    Nutrientes g;
    if (auto e = leerGrado(t.toStdString(), g); !e.empty()) qFatal("%s", e.c_str());
    return g;
}

// "DAP=41.3;Urea=25.2": material and kg, in the result's order.
using Kilos = QList<QPair<QByteArray, double>>;
// Splits on ";" and then on "=", keeping the order given, because comparar matches lines by
// position. An empty text gives an empty list, which makes comparar expect a blend with no lines.
Kilos kilos(const QString& t) {
    Kilos k;
    for (const QByteArray& par : t.toUtf8().split(';')) {
        if (par.isEmpty()) continue;
        const auto p = par.split('=');
        k.append({p[0], p[1].toDouble()});
    }
    return k;
}

// Each material linked to the coefficient tables' raw material of its name.
void enlazar(std::vector<Material>& c) {
    // Only these five names are mapped, and std::map::at throws for any other name. So every
    // catalogue handed to enlazar uses just these names.
    const std::map<std::string, int> ids{{"Relleno", MateriaPrima::Relleno},
                                         {"Urea", MateriaPrima::Urea},
                                         {"KCl", MateriaPrima::KCl},
                                         {"DAP", MateriaPrima::DAP},
                                         {"Borato", MateriaPrima::Borato}};
    for (Material& m : c)
        m.idComponente = ids.at(m.nombre);
}

// Checks that the blend was solved, that it has exactly the expected materials in the expected
// order, and that each line's kg is within an absolute tolerance. A mismatch reports the kg with
// six decimals.
void comparar(const ResultadoMezcla& r, const Kilos& esperados, double tolerancia) {
    QVERIFY2(r.resuelta(), r.mensaje.c_str());
    // The size check comes first, so the loop below never indexes past the end of r.lineas.
    QCOMPARE(r.lineas.size(), std::size_t(esperados.size()));
    for (qsizetype i = 0; i < esperados.size(); ++i) {
        const LineaMezcla& l = r.lineas[std::size_t(i)];
        QCOMPARE(QByteArray::fromStdString(l.material), esperados[i].first);
        if (std::abs(l.kg - esperados[i].second) > tolerancia)
            QFAIL(qPrintable(QStringLiteral("%1: %2 kg, se esperaban %3")
                                 .arg(QString::fromUtf8(esperados[i].first))
                                 .arg(l.kg, 0, 'f', 6)
                                 .arg(esperados[i].second)));
    }
}

} // namespace

// Data-driven Qt test: each slot ending in _data builds a table of rows, and the slot of the same
// name without it runs once per row, reading the row with QFETCH.
class TstMezclaMenorCosto : public QObject {
    Q_OBJECT
private slots:
    // "tolerancia" is a grade text parsed like the grade itself and allowed above each nutrient.
    // "kg" is the batch size. "margen" is the absolute tolerance on each line's kilos.
    void mezcla_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<QString>("grado");
        QTest::addColumn<QString>("tolerancia");
        QTest::addColumn<double>("kg");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<double>("margen");

        // The published blend, per 100 kg, rounded to a tenth.
        QTest::newRow("19-19-19 publicado")
            << kBasicos << "19-19-19"
            << "0" << 100.0 << "DAP=41.3;Urea=25.2;KCl=31.7;Relleno=1.8" << 0.1;
        // The same, exact: P from DAP, K from KCl, the rest of N from urea.
        QTest::newRow("19-19-19 exacto")
            << kBasicos << "19-19-19"
            << "0" << 1000.0
            << (QStringLiteral("DAP=%1;Urea=%2;KCl=%3;Relleno=%4")
                    .arg(190 / 0.46, 0, 'g', 17)
                    .arg((190 - 190 / 0.46 * 0.18) / 0.46, 0, 'g', 17)
                    .arg(190 / 0.6, 0, 'g', 17)
                    .arg(1000 - 190 / 0.46 - (190 - 190 / 0.46 * 0.18) / 0.46 - 190 / 0.6, 0, 'g',
                         17))
            << 1e-6;
        // Urea gives a kg of N for 1087, ammonium nitrate for 1194 ...
        QTest::newRow("nitrógeno de urea")
            << QString::fromUtf8("Nitrato=33.5-0-0@400;Urea=46-0-0@500;Relleno@50") << "20"
            << "0" << 100.0
            << (QStringLiteral("Urea=%1;Relleno=%2")
                    .arg(20 / 0.46, 0, 'g', 17)
                    .arg(100 - 20 / 0.46, 0, 'g', 17))
            << 1e-9;
        // ... and with the prices the other way round, for 1304 against 896.
        QTest::newRow("nitrógeno de nitrato")
            << QString::fromUtf8("Nitrato=33.5-0-0@300;Urea=46-0-0@600;Relleno@50") << "20"
            << "0" << 100.0
            << (QStringLiteral("Nitrato=%1;Relleno=%2")
                    .arg(20 / 0.335, 0, 'g', 17)
                    .arg(100 - 20 / 0.335, 0, 'g', 17))
            << 1e-9;
        // A material without a price never takes part, however cheap it would be.
        QTest::newRow("sin precio no entra")
            << QString::fromUtf8("Nitrato=33.5-0-0@400;Urea=46-0-0;Relleno@50") << "20"
            << "0" << 100.0
            << (QStringLiteral("Nitrato=%1;Relleno=%2")
                    .arg(20 / 0.335, 0, 'g', 17)
                    .arg(100 - 20 / 0.335, 0, 'g', 17))
            << 1e-9;
        // DAP's own N overshoots a 5 % grade: a tolerance of 3 lets it in.
        QTest::newRow("tolerancia") << kBasicos << "5-20"
                                    << "3-0" << 100.0
                                    << (QStringLiteral("DAP=%1;Relleno=%2")
                                            .arg(20 / 0.46, 0, 'g', 17)
                                            .arg(100 - 20 / 0.46, 0, 'g', 17))
                                    << 1e-9;
    }
    // Besides the expected lines, every row must also produce a blend whose total, cost and
    // nutrient contents are mutually consistent.
    void mezcla() {
        QFETCH(QString, materiales);
        QFETCH(QString, grado);
        QFETCH(QString, tolerancia);
        QFETCH(double, kg);
        QFETCH(QString, esperado);
        QFETCH(double, margen);
        // The materials and the wanted grade go into a PedidoMezcla. mezclaMenorCosto then solves
        // for the cheapest batch of p.kg kilos.
        const auto c = catalogo(materiales);
        PedidoMezcla p;
        p.grado = gradoDe(grado);
        p.tolerancia = gradoDe(tolerancia);
        p.kg = kg;
        const ResultadoMezcla r = mezclaMenorCosto(c, p);
        comparar(r, kilos(esperado), margen);
        // The blend is the batch, meets the grade, and costs what its lines cost.
        QVERIFY(std::abs(r.kg - kg) < 1e-6 * kg);
        double costo = 0;
        for (const LineaMezcla& l : r.lineas) {
            QVERIFY(l.kg > 0);
            costo += l.costo;
        }
        // The sum of the line costs must match the blend's cost to within a relative 1e-9. Every
        // line must carry a positive quantity, so no zero lines are listed.
        QVERIFY(std::abs(costo - r.costo) < 1e-9 * costo);
        for (int j = 0; j < kNutrientesMezcla; ++j) {
            const auto i = std::size_t(j);
            // Each nutrient must lie between the grade and the grade plus its tolerance, with 1e-6
            // of slack. Example: in the "tolerancia" row the 5 % N grade with tolerance 3 accepts
            // DAP's 43.48 kg × 18 % = 7.83 %.
            QVERIFY(r.obtenido[i] >= p.grado[i] - 1e-6);
            QVERIFY(r.obtenido[i] <= p.grado[i] + p.tolerancia[i] + 1e-6);
        }
        // Whenever the blend has more than one line, the filler must be the last one.
        QVERIFY(r.lineas.back().relleno || r.lineas.size() == 1);
    }

    // A material's bounds, per tonne of blend, shape the blend: DAP capped,
    // the rest of the P from dearer MAP; a floor on the filler.
    void cotas_data() {
        QTest::addColumn<QString>("ajuste");
        QTest::addColumn<QString>("esperado");
        // With DAP capped at 300 kg, it gives 138 kg of P2O5 and 54 kg of N. The remaining 52 kg
        // of P2O5 comes from 100 kg of MAP at 52 %, which adds 11 kg of N. Urea then covers (190 −
        // 54 − 11) / 0.46 = 271.74 kg, and the filler takes what is left: 11.59 kg.
        const double urea = (190 - 300 * 0.18 - 100 * 0.11) / 0.46;
        QTest::newRow("máximo de DAP")
            << "DAP<300"
            << (QStringLiteral("DAP=300;MAP=100;Urea=%1;KCl=%2;Relleno=%3")
                    .arg(urea, 0, 'g', 17)
                    .arg(190 / 0.6, 0, 'g', 17)
                    .arg(1000 - 400 - urea - 190 / 0.6, 0, 'g', 17));
        // The grade leaves 18.9 kg of filler per tonne: a floor of 50 cannot be met.
        QTest::newRow("mínimo de relleno imposible") << "Relleno>50"
                                                     << "";
        // A floor of 10 is below the 18.88 kg of filler the unconstrained blend already leaves, so
        // the expected blend is the plain exact 19-19-19.
        QTest::newRow("mínimo de relleno")
            << "Relleno>10"
            << (QStringLiteral("DAP=%1;Urea=%2;KCl=%3;Relleno=%4")
                    .arg(190 / 0.46, 0, 'g', 17)
                    .arg((190 - 190 / 0.46 * 0.18) / 0.46, 0, 'g', 17)
                    .arg(190 / 0.6, 0, 'g', 17)
                    .arg(1000 - 190 / 0.46 - (190 - 190 / 0.46 * 0.18) / 0.46 - 190 / 0.6, 0, 'g',
                         17));
    }
    // p.kg is left at its default here, and the expected kilos are those of a 1000 kg batch.
    void cotas() {
        QFETCH(QString, ajuste);
        QFETCH(QString, esperado);
        auto c = catalogo(QString::fromUtf8(
            "DAP=18-46-0@600;MAP=11-52-0@700;Urea=46-0-0@500;KCl=0-0-60@450;Relleno@50"));
        // "NAME<value" sets that material's maximum and "NAME>value" its minimum. A name that
        // matches no material changes nothing.
        const bool maximo = ajuste.toUtf8().contains('<');
        const auto partes = ajuste.toUtf8().split(maximo ? '<' : '>');
        for (Material& m : c) {
            if (QByteArray::fromStdString(m.nombre) != partes[0]) continue;
            (maximo ? m.maximoKg : m.minimoKg) = partes[1].toDouble();
        }
        PedidoMezcla p;
        p.grado = gradoDe(QString::fromUtf8("19-19-19"));
        const ResultadoMezcla r = mezclaMenorCosto(c, p);
        // An empty expectation means the bound makes the grade impossible, so the result must say
        // so with a message and carry no lines.
        if (esperado.isEmpty()) {
            QCOMPARE(r.estado, EstadoMezcla::Imposible);
            QVERIFY(!r.mensaje.empty());
            return;
        }
        comparar(r, kilos(esperado), 1e-6);
    }

    // A grade the materials cannot make: which nutrient, and the most (or the
    // least) they give; never a blend, never a negative filler.
    void imposible_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<QString>("grado");
        // An empty text means no single nutrient is out of reach on its own, only their
        // combination.
        QTest::addColumn<QString>("inalcanzables"); // "P2O5<46;MgO<0", ">" for an excess
        QTest::addColumn<QString>("mensaje");
        // The richest phosphate in the basic catalogue is DAP at 46 %, and no material carries
        // MgO, so both limits are reported in nutrient order.
        QTest::newRow("P2O5 y MgO") << kBasicos << "10-50-10-5"
                                    << "P2O5<46;MgO<0"
                                    << "No se alcanza el P2O5: se pide 50 % y los materiales dan "
                                       "a lo más 46 %.";
        QTest::newRow("exceso") << QString::fromUtf8("DAP=18-46-0@600") << "18-40"
                                << "P2O5>46"
                                << "El P2O5 pasa de lo permitido: se admite hasta 40 % y los "
                                   "materiales dan al menos 46 %.";
        // Each nutrient alone is reachable, but together they are not. 30 % P2O5 needs 65.2 kg of
        // DAP per 100 kg, and 30 % K2O needs 50 kg of KCl: already 115 kg.
        QTest::newRow("juntos no caben") << kBasicos << "30-30-30"
                                         << ""
                                         << "no se pueden dar juntos";
        // Without a filler the batch is all DAP and urea: at least 18 % N.
        QTest::newRow("sin relleno")
            << QString::fromUtf8("DAP=18-46-0@600;Urea=46-0-0@500") << "10-10"
            << "N>18"
            << "El N pasa de lo permitido: se admite hasta 10 % y los "
               "materiales dan al menos 18 %.";
        // DAP's N overshoots a 5 % grade without a tolerance.
        QTest::newRow("subproducto") << kBasicos << "5-20"
                                     << ""
                                     << "no se pueden dar juntos";
    }
    // Checks that an impossible request yields no blend, the exact list of unreachable nutrients
    // with their limits, and a message containing the expected text.
    void imposible() {
        QFETCH(QString, materiales);
        QFETCH(QString, grado);
        QFETCH(QString, inalcanzables);
        QFETCH(QString, mensaje);
        PedidoMezcla p;
        p.grado = gradoDe(grado);
        const ResultadoMezcla r = mezclaMenorCosto(catalogo(materiales), p);
        QCOMPARE(r.estado, EstadoMezcla::Imposible);
        QVERIFY(r.lineas.empty());
        QByteArrayList dados;
        // Each entry is built as nutrient name, "<" for a shortfall or ">" for an excess, then the
        // limit rounded to six decimals. The rounding makes a computed 46.0000000001 print as
        // "46".
        for (const Inalcanzable& i : r.inalcanzables)
            dados << QByteArray(kNombresComponente[std::size_t(i.nutriente)].data()) +
                         (i.exceso ? '>' : '<') +
                         QByteArray::number(std::round(i.limite * 1e6) / 1e6);
        // The comparison covers the order too, so the entries must come in the same order the
        // result lists them.
        QCOMPARE(dados.join(';'), inalcanzables.toUtf8());
        QVERIFY2(QString::fromStdString(r.mensaje).contains(mensaje), r.mensaje.c_str());
    }

    // Bad input is refused before anything is solved, with the value named.
    void datosInvalidos_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<QString>("grado");
        QTest::addColumn<double>("kg");
        QTest::addColumn<QString>("mensaje");
        // The empty message marks the row whose negative price is injected in the test body,
        // because the text parser refuses such a price.
        QTest::newRow("precio negativo")
            << QString::fromUtf8("DAP=18-46-0@600;Relleno@50") << "10" << 1000.0 << "";
        // 50 + 30 + 30 = 110 %.
        QTest::newRow("grados sobre 100")
            << kBasicos << "50-30-30" << 1000.0 << "Los grados suman 110 %, más de 100 %.";
        QTest::newRow("catálogo vacío") << QString() << "10" << 1000.0 << "El catálogo está vacío.";
        QTest::newRow("nada con precio")
            << QString::fromUtf8("DAP=18-46-0;Urea=46-0-0") << "10" << 1000.0
            << "No hay materiales disponibles con precio; falta el "
               "precio de: DAP, Urea.";
        // The zero batch and the NaN batch expect the same message.
        QTest::newRow("lote de 0 kg") << kBasicos << "10" << 0.0 << "mayor que 0";
        QTest::newRow("lote no numérico")
            << kBasicos << "10" << std::numeric_limits<double>::quiet_NaN() << "mayor que 0";
        // Two materials with the same name are refused even when their prices differ.
        QTest::newRow("material repetido") << QString::fromUtf8("DAP=18-46-0@600;DAP=18-46-0@500")
                                           << "10" << 1000.0 << "«DAP» está dos veces";
    }
    void datosInvalidos() {
        QFETCH(QString, materiales);
        QFETCH(QString, grado);
        QFETCH(double, kg);
        QFETCH(QString, mensaje);
        auto c = catalogo(materiales);
        QString esperado = mensaje;
        // The catalogue text cannot carry a negative price, so it is set directly on the first
        // material, DAP.
        if (esperado.isEmpty()) { // a price the parser cannot give
            c[0].precio = -5;
            esperado = QString::fromUtf8("El precio de «DAP» no puede ser negativo: -5.");
        }
        PedidoMezcla p;
        p.grado = gradoDe(grado);
        p.kg = kg;
        // Validation must stop before any solving, so the result has the DatosInvalidos state and
        // no lines.
        const ResultadoMezcla r = mezclaMenorCosto(c, p);
        QCOMPARE(r.estado, EstadoMezcla::DatosInvalidos);
        QVERIFY(r.lineas.empty());
        QVERIFY2(QString::fromStdString(r.mensaje).contains(esperado), r.mensaje.c_str());
    }

    // Each material is checked on its own: the message names it and the value.
    void errorMaterial_data() {
        // Each "caso" number selects one fault applied to an otherwise valid material in
        // errorMaterial.
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("precio no numérico") << 0 << "El precio de «X» no es un número.";
        QTest::newRow("precio negativo") << 1 << "El precio de «X» no puede ser negativo: -1.";
        QTest::newRow("contenido sobre 100")
            << 2 << "El contenido de «X» suma 120 %, más de 100 %.";
        QTest::newRow("sin nutriente") << 3
                                       << "«X» no contiene ningún nutriente; solo el relleno "
                                          "puede no tenerlo.";
        QTest::newRow("mínimo sobre máximo") << 4
                                             << "El mínimo de «X» (300 kg) pasa de su máximo "
                                                "(200 kg).";
        QTest::newRow("grado negativo") << 5 << "El N de «X» no puede ser negativo: -2 %.";
        QTest::newRow("mínimo negativo") << 6 << "El mínimo de «X» no puede ser negativo: -1 kg.";
        QTest::newRow("sin nombre") << 7 << "Un material no tiene nombre.";
        // A filler with no nutrient is valid, so the message is empty.
        QTest::newRow("relleno sin nutriente") << 8 << "";
    }
    void errorMaterial() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        // The base material is named X and holds 20 % in the first nutrient, so each case breaks
        // exactly one rule and its message is the only one expected.
        Material m;
        m.nombre = "X";
        m.contenido[0] = 20;
        switch (caso) {
        case 0:
            m.precio = std::numeric_limits<double>::quiet_NaN();
            break;
        case 1:
            m.precio = -1;
            break;
        case 2:
            // 60 + 60 = 120 %, over the 100 % limit.
            m.contenido = {60, 60};
            break;
        case 3:
            m.contenido = {};
            break;
        case 4:
            m.minimoKg = 300, m.maximoKg = 200;
            break;
        case 5:
            m.contenido[0] = -2;
            break;
        case 6:
            m.minimoKg = -1;
            break;
        case 7:
            m.nombre.clear();
            break;
        case 8:
            m.contenido = {}, m.relleno = true;
            break;
        }
        // The whole message is compared, so the wording, the quoted name and the value formatting
        // must stay exactly as written.
        QCOMPARE(QString::fromStdString(::errorMaterial(m)), mensaje);
    }

    // What the command line and the window type.
    void leerTextos_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        // Accepted: a price written "600,5" gives no message.
        QTest::newRow("material") << "DAP=18-46-0@600,5"
                                  << "";
        // Five parts is the most a grade may have, in the order N-P2O5-K2O-MgO-B2O3.
        QTest::newRow("cinco partes") << "Borato=0-0-0-0-48@900"
                                      << "";
        QTest::newRow("seis partes") << "X=1-1-1-1-1-1@1"
                                     << "El grado 1-1-1-1-1-1 tiene más de 5 partes "
                                        "(N-P2O5-K2O-MgO-B2O3).";
        QTest::newRow("precio no numérico") << "DAP=18-46-0@barato"
                                            << "El precio de «DAP» no es un número: barato.";
        QTest::newRow("precio negativo") << "DAP=18-46-0@-3"
                                         << "El precio de «DAP» no puede ser negativo: -3.";
        QTest::newRow("grado no numérico") << "DAP=18-x-0@600"
                                           << "El P2O5 del grado 18-x-0 no es un número: «x».";
        // The empty grade shows up as a double space in the message and as «» for the value.
        QTest::newRow("grado vacío") << "DAP=@600"
                                     << "El N del grado  no es un número: «».";
        QTest::newRow("sin precio") << "DAP=18-46-0"
                                    << "El material DAP=18-46-0 no tiene la forma "
                                       "NOMBRE=GRADO@PRECIO.";
        QTest::newRow("suma sobre 100") << "X=60-60@1"
                                        << "El contenido de «X» suma 120 %, más "
                                           "de 100 %.";
    }
    void leerTextos() {
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        Material m;
        QCOMPARE(QString::fromStdString(leerMaterial(texto.toStdString(), m)), mensaje);
        // A text that parses must leave the material with a price, unlike the catalogue helper's
        // priceless materials.
        if (mensaje.isEmpty()) QVERIFY(m.precio.has_value());
    }

    // The solver's own failures are said as such, never given as a blend.
    void falloSolver() {
        PedidoMezcla p;
        p.grado = gradoDe(QString::fromUtf8("19-19-19"));
        // A single iteration is not enough to reach the 19-19-19 blend, so the solver must report
        // that it stopped rather than return a partial blend.
        p.limiteIteraciones = 1;
        const ResultadoMezcla r = mezclaMenorCosto(catalogo(kBasicos), p);
        QCOMPARE(r.estado, EstadoMezcla::FalloSolver);
        QVERIFY(r.lineas.empty());
        QCOMPARE(QString::fromStdString(r.mensaje),
                 QString::fromUtf8("El solver se detuvo al llegar al límite de iteraciones sin "
                                   "hallar la mezcla."));
    }

    // Straight materials per hectare: each nutrient at least its requirement.
    void aporte_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<QString>("requerido");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("mensaje");
        // 50 kg of P2O5 from DAP at 46 % is 108.70 kg. That DAP also brings 19.57 kg of N, so urea
        // only has to make up (100 − 19.57) / 0.46 = 174.85 kg.
        const double dap = 50 / 0.46;
        // Nitrate at 450 costs 450 / 0.335 = 1343 per kg of N against urea's 1087, so it stays out
        // of the result.
        QTest::newRow("NPK") << (kBasicos + QString::fromUtf8(";Nitrato=33.5-0-0@450"))
                             << "100-50-80"
                             << (QStringLiteral("DAP=%1;Urea=%2;KCl=%3")
                                     .arg(dap, 0, 'g', 17)
                                     .arg((100 - dap * 0.18) / 0.46, 0, 'g', 17)
                                     .arg(80 / 0.6, 0, 'g', 17))
                             << "";
        // At 300, nitrate costs 896 per kg of N and beats urea, so 100 / 0.335 = 298.51 kg of
        // nitrate covers everything.
        QTest::newRow("nitrato más barato")
            << (kBasicos + QString::fromUtf8(";Nitrato=33.5-0-0@300")) << "100"
            << (QStringLiteral("Nitrato=%1").arg(100 / 0.335, 0, 'g', 17)) << "";
        // Nothing required means a solved result with no lines, since both expectations are empty.
        QTest::newRow("nada requerido") << kBasicos << "0"
                                        << ""
                                        << "";
        QTest::newRow("sin magnesio") << kBasicos << "100-50-80-10"
                                      << ""
                                      << "No se alcanza el MgO: se piden 10 kg/ha y los "
                                         "materiales dan a lo más 0 kg/ha.";
        // KCl capped at 100 kg gives at most 100 × 0.6 = 60 kg/ha of K2O, short of the 80 asked
        // for.
        QTest::newRow("KCl con tope")
            << QString::fromUtf8("DAP=18-46-0@600;Urea=46-0-0@500;KCl=0-0-60@450") << "0-0-80"
            << ""
            << "No se alcanza el K2O: se piden 80 kg/ha y los materiales dan a lo más 60 kg/ha.";
    }
    // Supply per hectare uses only each nutrient's floor. There is no batch size and no upper
    // limit, so only ">=" is checked.
    void aporte() {
        QFETCH(QString, materiales);
        QFETCH(QString, requerido);
        QFETCH(QString, esperado);
        QFETCH(QString, mensaje);
        auto c = catalogo(materiales);
        // The row table has no column for bounds, so the KCl cap is applied by the row's data tag.
        for (Material& m : c)
            if (m.nombre == "KCl" && QTest::currentDataTag() == QByteArray("KCl con tope"))
                m.maximoKg = 100;
        PedidoAporte p;
        p.kgHa = gradoDe(requerido);
        // aporteMenorCosto returns the same ResultadoMezcla as the blend, with obtenido holding
        // kg/ha.
        const ResultadoMezcla r = aporteMenorCosto(c, p);
        if (!mensaje.isEmpty()) {
            QCOMPARE(r.estado, EstadoMezcla::Imposible);
            QCOMPARE(QString::fromStdString(r.mensaje), mensaje);
            return;
        }
        comparar(r, kilos(esperado), 1e-6);
        for (int j = 0; j < kNutrientesMezcla; ++j)
            QVERIFY(r.obtenido[std::size_t(j)] >= p.kgHa[std::size_t(j)] - 1e-6);
    }

    // A candidate's cost from its raw materials; a missing price empties it.
    void costoFormula_data() {
        QTest::addColumn<QString>("materiales");
        // Per-tonne cost, or −1 when the formula must come out without a cost.
        QTest::addColumn<double>("tonelada"); // -1: no cost
        QTest::addColumn<QString>("faltan");
        const QString todos = QString::fromUtf8(
            "Relleno@50;Urea=46-0-0@500;KCl=0-0-60@450;DAP=18-46-0@600;Borato=0-0-0-0-48");
        // 30 urea, 40 DAP, 25 KCl, 5 filler per 100 kg; no boron used.
        QTest::newRow("con precios")
            << todos << (30 * 500 + 40 * 600 + 25 * 450 + 5 * 50) / 100.0 << "";
        QTest::newRow("falta KCl")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500;KCl=0-0-60;DAP=18-46-0@600") << -1.0
            << "KCl";
        // Only filler and urea are listed, so KCl and DAP are both named as missing, in that
        // order.
        QTest::newRow("faltan dos")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500") << -1.0 << "KCl, DAP";
    }
    void costoFormula() {
        QFETCH(QString, materiales);
        QFETCH(double, tonelada);
        QFETCH(QString, faltan);
        auto c = catalogo(materiales);
        // Each material must be linked to its raw material id before preciosComponentes can match
        // prices to the recipe's columns.
        enlazar(c);
        FilaFormula f;
        f.Dosis = 500;
        // Parts per 100 kg of blend, applied at a dose of 500 kg/ha.
        f.Urea = 30, f.DAP = 40, f.KCL = 25, f.Relleno = 5;
        const CostoFormula k = ::costoFormula(f, preciosComponentes(c));
        QCOMPARE(QString::fromStdString(k.faltan), faltan);
        if (tonelada < 0) {
            QVERIFY(!k.tonelada && !k.hectarea);
            return;
        }
        QVERIFY(k.tonelada && k.hectarea);
        QCOMPARE(*k.tonelada, tonelada);
        // The hectare cost is the tonne cost times the dose over 1000. Example: 505 × 500 / 1000 =
        // 252.5.
        QCOMPARE(*k.hectarea, tonelada * 500 / 1000);
        // A grade the recipe cannot make has no cost.
        f.Relleno = -5;
        QVERIFY(!::costoFormula(f, preciosComponentes(c)).tonelada);
    }

    // The cheapest row per hectare, the first on a tie, none without a cost;
    // the names of the prices missing, each once, in the order rows need them.
    void menorCosto_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<int>("menor"); // -1: none
        QTest::addColumn<QString>("faltan");
        // Rows 1 and 2 are equal and cheapest, and the first of the tie, 1, wins.
        QTest::newRow("todos con precio")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500;KCl=0-0-60@450;DAP=18-46-0@600") << 1
            << QString();
        // Row 0 uses no KCl and has a cost; the others lack it.
        QTest::newRow("falta KCl")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500;KCl=0-0-60;DAP=18-46-0@600") << 0
            << QString::fromUtf8("KCl");
        // The names come out in the order the rows need them: DAP is already needed by row 0, and
        // KCl only by rows 1 and 2.
        QTest::newRow("faltan dos, sin costo") << QString::fromUtf8("Relleno@50;Urea=46-0-0@500")
                                               << -1 << QString::fromUtf8("DAP|KCl");
    }
    void menorCosto() {
        QFETCH(QString, materiales);
        QFETCH(int, menor);
        QFETCH(QString, faltan);
        auto c = catalogo(materiales);
        enlazar(c);
        // Dose, urea, DAP, KCl, filler: costs per hectare 271.25, 201.8, 201.8.
        std::vector<FilaFormula> filas(3);
        // Row 0 uses no KCl, so it still has a cost when only KCl lacks a price.
        filas[0].Dosis = 500, filas[0].Urea = 30, filas[0].DAP = 65, filas[0].Relleno = 5;
        filas[1].Dosis = 400, filas[1].Urea = 30, filas[1].DAP = 40, filas[1].KCL = 25,
        filas[1].Relleno = 5;
        // The copy creates the tie that checks the earlier row is chosen.
        filas[2] = filas[1];
        const PreciosComponentes p = preciosComponentes(c);
        const auto m = menorCostoHectarea(filas, p);
        // Without any costed row, menorCostoHectarea gives no index, which is shown as −1.
        QCOMPARE(m ? int(*m) : -1, menor);
        QStringList nombres;
        for (const std::string& n : sinPrecio(filas, p))
            nombres << QString::fromStdString(n);
        QCOMPARE(nombres.join(u'|'), faltan);
    }

    // The main window's line: the cost per tonne and of each dose, what lacks a
    // price, or nothing at all without prices.
    void textoCostosDosis_data() {
        QTest::addColumn<QString>("materiales");
        QTest::addColumn<QString>("texto");
        QTest::newRow("con precios")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500;KCl=0-0-60@450;DAP=18-46-0@600")
            << QString::fromUtf8("Costo de la fórmula: ₡ 477.50/t · dosis K2O ₡ 238.75/ha · "
                                 "promedio ₡ 358.13/ha");
        // A missing price replaces the whole line with the names of the materials that lack one.
        QTest::newRow("falta KCl")
            << QString::fromUtf8("Relleno@50;Urea=46-0-0@500;KCl=0-0-60;DAP=18-46-0@600")
            << QString::fromUtf8("Costo de la fórmula: falta el precio de KCl.");
        // An empty catalogue gives no text at all.
        QTest::newRow("sin precios") << QString() << QString();
    }
    void textoCostosDosis() {
        QFETCH(QString, materiales);
        QFETCH(QString, texto);
        auto c = catalogo(materiales);
        enlazar(c);
        const PreciosComponentes p = preciosComponentes(c);
        CostosDosis d;
        d.formula = ::costoFormula(FilaFormula{0, 0, 0, 0, 0, 0, 0, 0, 10, 30, 0, 25, 0, 35}, p);
        // The second dose is absent, so it gets no hectare cost. The expected figures are 477.50 ×
        // 500 / 1000 = 238.75 and 477.50 × 750 / 1000 = 358.125, shown as 358.13.
        d.dosis = {500, std::nullopt, 750};
        // Hectare costs are filled in only when the formula has a cost per tonne, so a formula
        // with a missing price leaves them all empty.
        if (d.formula.tonelada)
            for (std::size_t i = 0; i < 3; ++i)
                if (d.dosis[i]) d.hectarea[i] = costoHectarea(*d.formula.tonelada, *d.dosis[i]);
        // "₡" is the currency symbol the text uses in front of every amount.
        QCOMPARE(QString::fromStdString(::textoCostosDosis(d, p, "₡")), texto);
    }
};

// Runs the tests without creating an application object. The generated .moc file is included
// because the Q_OBJECT class is declared in this .cpp.
QTEST_APPLESS_MAIN(TstMezclaMenorCosto)
#include "tst_mezclamenorcosto.moc"
