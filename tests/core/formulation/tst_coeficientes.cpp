// The coefficient arrays: filling them from rows, and which cells the
// configuration window lets the user edit.

#include "CoeficientesFabrica.h"
#include "formulation/Coeficientes.h"

#include <QtTest>

#include <set>
#include <tuple>
#include <vector>

class TstCoeficientes : public QObject {
    Q_OBJECT
private slots:
    // Each row is a triple (componente, elemento, valor) that is truncated to int indices in
    // llenar. The expected list names only the non-zero cells, and every other cell must end at 0.
    // For example, in "later row for the same pair wins", 0.46 is written to cell [2][1] first and
    // then overwritten by 0.5.
    void llenar_data() {
        QTest::addColumn<QList<QList<double>>>("filas");  // componente, elemento, valor
        QTest::addColumn<QList<QList<double>>>("celdas"); // the non-zero cells expected
        using L = QList<QList<double>>;
        // With no rows, every cell must come back 0 even though llenar pre-fills them with 7, so
        // llenarCoeficientes has to clear the matrix, not only write the rows it gets.
        QTest::newRow("no rows") << L{} << L{};
        QTest::newRow("one row") << L{{2, 1, 0.46}} << L{{2, 1, 0.46}};
        QTest::newRow("later row for the same pair wins")
            << L{{2, 1, 0.46}, {2, 1, 0.5}} << L{{2, 1, 0.5}};
        // The four corners, [1][1], [12][9], [1][9] and [12][1], must all be writable. This pins
        // the usable index range to components 1..12 and elements 1..9.
        QTest::newRow("corners of the table") << L{{1, 1, 1}, {12, 9, 2}, {1, 9, 3}, {12, 1, 4}}
                                              << L{{1, 1, 1}, {12, 9, 2}, {1, 9, 3}, {12, 1, 4}};
        // Rows just outside the range (component 0, 13 or -1; element 0 or 10) must be skipped
        // without touching any cell. Only [3][5] = 0.24 lands.
        QTest::newRow("outside 1..12 and 1..9 skipped")
            << L{{0, 1, 1}, {13, 1, 1}, {1, 0, 1}, {1, 10, 1}, {-1, 5, 1}, {3, 5, 0.24}}
            << L{{3, 5, 0.24}};
    }
    void llenar() {
        QFETCH(QList<QList<double>>, filas);
        QFETCH(QList<QList<double>>, celdas);
        TMatrizCoeficientes m;
        // Pre-filling every cell with 7 makes a cell that llenarCoeficientes forgot to reset show
        // up as a mismatch.
        for (auto& fila : m)
            fila.fill(7); // whatever was there before goes
        std::vector<TFilaCoeficiente> f;
        for (const auto& x : filas)
            f.push_back({int(x[0]), int(x[1]), x[2]});
        llenarCoeficientes(m, f);
        // The braces value-initialise every cell to 0, so only the listed cells differ from zero.
        TMatrizCoeficientes esperada{};
        for (const auto& x : celdas)
            esperada[std::size_t(x[0])][std::size_t(x[1])] = x[2];
        // The whole matrix is compared at once, so a stray write to any cell fails the case, not
        // only a wrong value in a listed cell.
        QVERIFY(m == esperada);
    }

    // Exactly the cells that carry a factory value: 19 on the urea page, 20
    // on the nitrate page, which alone has ammonium nitrate.
    void celdasEditables_data() {
        QTest::addColumn<char>("tabla");
        QTest::newRow("urea") << 'U';
        QTest::newRow("nitrate") << 'N';
    }
    // The expected set comes straight from kCeldasFabrica, so a cell is editable exactly when it
    // has a factory value on that page. A nitrate-only cell is left out of the urea page.
    void celdasEditables() {
        QFETCH(char, tabla);
        // The data column carries the page as a char and is cast back to the enum here.
        const TablaCoeficientes t = TablaCoeficientes(tabla);
        std::set<std::pair<int, int>> esperadas;
        for (const CeldaFabrica& c : kCeldasFabrica) {
            if (!c.soloNitrato || t == TablaCoeficientes::Nitrato)
                esperadas.insert({c.componente, c.elemento});
        }
        std::set<std::pair<int, int>> editables;
        // The scan runs one and two steps past each edge (rows -1..14, columns -1..10), so
        // CeldaEditable must also reject indices outside the table.
        for (int fila = -1; fila <= 14; ++fila) {
            for (int col = -1; col <= 10; ++col) {
                if (CeldaEditable(fila, col, t)) editables.insert({fila, col});
            }
        }
        QVERIFY(editables == esperadas);
        // The fixed counts guard against kCeldasFabrica itself changing unnoticed, which the set
        // comparison alone would follow along with.
        QCOMPARE(editables.size(), std::size_t(t == TablaCoeficientes::Urea ? 19 : 20));
    }

    // Each enumerator is the database's number of what it names: a row read
    // for it lands in the cell the computation reads.
    void enumeradores_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("etiqueta");
        QTest::addColumn<bool>("componente");
        using namespace MateriaPrima;
        using namespace Elemento;
        // The labels are compared byte for byte as UTF-8, and each row is named after its label.
        const std::pair<int, const char*> componentes[] = {
            {Relleno, "% Relleno"},
            {MateriaPrima::Urea, "Urea"},
            {SulfatoAmonio, "Sulfato de Amonio"},
            {SulfatoPotasio, "Sulfato de Potasio"},
            {KCl, "KCl"},
            {KMAG, "KMAG"},
            {DAP, "DAP"},
            {MAP, "MAP"},
            {Borato, "Fuente de Boro"},
            {SulfatoZinc, "ZnSO4"},
            {NitratoAmonio, "Nitrato de Amonio"},
            {Kieserita, "Kieserita"},
        };
        for (const auto& [id, etiqueta] : componentes)
            QTest::addRow("raw material %s", etiqueta) << id << QString::fromUtf8(etiqueta) << true;
        // The element labels are expected exactly as written, including "CI" for Cl and "B" for
        // B2O3.
        const std::pair<int, const char*> elementos[] = {
            {N, "N"},   {P2O5, "P2O5"}, {K2O, "K2O"}, {MgO, "MgO"}, {S, "S"},
            {Cl, "CI"}, {CaO, "CaO"},   {B2O3, "B"},  {Zn, "Zn"},
        };
        for (const auto& [id, etiqueta] : elementos)
            QTest::addRow("element %s", etiqueta) << id << QString::fromUtf8(etiqueta) << false;
    }
    void enumeradores() {
        QFETCH(int, id);
        QFETCH(QString, etiqueta);
        QFETCH(bool, componente);
        // A string_view need not be null-terminated, so the text is built from data and size
        // rather than from data alone.
        const std::string_view e = componente ? etiquetaComponente(id) : etiquetaElemento(id);
        QCOMPARE(QString::fromUtf8(e.data(), qsizetype(e.size())), etiqueta);
    }

    // The rows are given as bare numbers and read back through enumerator names. This ties Borato
    // to 9, B2O3 to 8, NitratoAmonio to 11, N to 1, KMAG to 6 and MgO to 4. It also shows that
    // llenarCoeficientes accepts a plain array as well as a vector.
    void celdaPorNombre() {
        using namespace MateriaPrima;
        using namespace Elemento;
        TMatrizCoeficientes m;
        const TFilaCoeficiente filas[] = {{9, 8, 0.15}, {11, 1, 0.335}, {6, 4, 0.18}};
        llenarCoeficientes(m, filas);
        QCOMPARE(m[Borato][B2O3], 0.15);
        QCOMPARE(m[NitratoAmonio][N], 0.335);
        QCOMPARE(m[KMAG][MgO], 0.18);
        // The ammonium nitrate nitrogen cell is editable on the nitrate page only, matching the
        // soloNitrato rule checked in celdasEditables.
        QVERIFY(CeldaEditable(NitratoAmonio, N, TablaCoeficientes::Nitrato));
        QVERIFY(!CeldaEditable(NitratoAmonio, N, TablaCoeficientes::Urea));
    }

    void etiquetas() {
        QCOMPARE(etiquetaComponente(1), std::string_view("% Relleno"));
        QCOMPARE(etiquetaComponente(11), std::string_view("Nitrato de Amonio"));
        QCOMPARE(etiquetaComponente(12), std::string_view("Kieserita"));
        // Ids just outside the range (0 and 13) give an empty view instead of failing.
        QVERIFY(etiquetaComponente(0).empty() && etiquetaComponente(13).empty());
        QCOMPARE(etiquetaElemento(6), std::string_view("CI"));
        QCOMPARE(etiquetaElemento(9), std::string_view("Zn"));
        // The element labels stop at 9, so 0 and 10 both give empty views.
        QVERIFY(etiquetaElemento(0).empty() && etiquetaElemento(10).empty());
    }
};

QTEST_GUILESS_MAIN(TstCoeficientes)
#include "tst_coeficientes.moc"
