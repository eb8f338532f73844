// The configuration window driven as a user drives it, on a fresh database:
// which cells open an editor, what a typed value writes, restoring a page.

#include "BaseDePrueba.h"
#include "CoeficientesFabrica.h"
#include "LocaleUnderTest.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "configuration/UConfiguracion.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include <map>
#include <memory>

namespace {

using Mensajes::Mensaje;
using Mensajes::Tipo;

// Names of the working coefficient tables. leer reads them with its own SQL, so the checks do not
// rely on the window's models to report what was written.
const QString kTablaUrea = QStringLiteral("Formulas_UREA");
const QString kTablaNitrato = QStringLiteral("Formulas_Nitrato");

// Any character other than 'U' selects the nitrate table. The tests only pass 'U' or 'N'.
QString nombreTabla(char t) {
    return t == 'U' ? kTablaUrea : kTablaNitrato;
}

// Returns a reference to the global coefficient array of a page. edicion reads it before and after
// closing the window to see when typed values reach it.
TMatrizCoeficientes& arreglo(char t) {
    return t == 'U' ? Coef_UREA : Coef_Nitrato;
}

// Scans kCeldasFabrica in order and returns the first entry matching the component row and element
// column. An entry marked soloNitrato matches only on the nitrate page, which is why cell (11,1)
// gives a value for 'N' and 0 for 'U'. A pair with no entry gives 0, and paginas expects such a
// cell to show empty text.
double fabrica(char t, int c, int e) {
    for (const CeldaFabrica& f : kCeldasFabrica) {
        if (f.componente == c && f.elemento == e && (!f.soloNitrato || t == 'N')) return f.valor;
    }
    return 0;
}

// Builds the expected recorded message for each dialog kind with the caption that kind carries.
// Comparing whole QList<Mensaje> values then checks kind, caption and text in one step.
Mensaje confirmacion(const QString& texto) {
    return {Tipo::Confirmacion, QStringLiteral("Confirmación"), texto};
}
Mensaje error(const QString& texto) {
    return {Tipo::Error, QStringLiteral("Error"), texto};
}
Mensaje informacion(const QString& texto) {
    return {Tipo::Informacion, QStringLiteral("Información"), texto};
}

using Tabla = std::map<std::pair<int, int>, double>;

} // namespace

// Drives TfrmConfiguracion through mouse clicks and keys on a database rebuilt for every test
// function and data row. Dialogs are recorded by MensajesGrabados instead of shown, so each test
// can assert the exact messages and answer confirmations. The helpers switch pages by clicking
// tabs, open editors with F2, type and confirm with Enter. Stored values are then read back with
// direct SQL. cleanup tears down the window before the recorder and the database it was built on.
class TstConfiguracion : public QObject {
    Q_OBJECT
    std::unique_ptr<BaseDePrueba> bd;
    // Collects every message the window raises. restaurar also sets the answer it gives to
    // confirmations, and limpiar empties it between phases of a test.
    std::unique_ptr<MensajesGrabados> mensajes;
    // Rebuilt by abrirVentana in each test that needs the window. cleanup resets it first.
    std::unique_ptr<TfrmConfiguracion> w;

    // Builds the window on the test database's data module with no parent. It waits for exposure
    // and then activation, because the keys sent later (F2, typed digits, Enter) reach the focus
    // widget only in an active window. A failing QVERIFY here returns from this helper only, but
    // QtTest still records the failure for the test.
    void abrirVentana() {
        w = std::make_unique<TfrmConfiguracion>(bd->dm, nullptr);
        w->show();
        // Fails when the window is not shown on screen within QtTest's default wait.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    // Finds a coefficient grid by object name. qFatal stops the whole run, because a helper
    // returning a pointer cannot use QVERIFY, which needs a void function.
    QTableView* grid(char t) {
        auto* g = w->findChild<QTableView*>(t == 'U' ? QStringLiteral("grdUrea")
                                                     : QStringLiteral("grdNitrato"));
        if (!g) qFatal("no grid");
        return g;
    }

    // Same lookup for buttons. The name is printed in the fatal message to tell which button is
    // absent.
    QPushButton* boton(const char* nombre) {
        auto* b = w->findChild<QPushButton*>(QLatin1String(nombre));
        if (!b) qFatal("no button %s", nombre);
        return b;
    }

    // Clicks the page's tab, as the user switches pages.
    void irAPagina(char t) {
        // Page 0 holds the urea grid and page 1 the nitrate grid.
        auto* paginas = w->findChild<QTabWidget*>(QStringLiteral("pgcConfiguracion"));
        QVERIFY(paginas);
        const int i = t == 'U' ? 0 : 1;
        QTabBar* barra = paginas->tabBar();
        // Clicks the centre of the tab's rectangle, so the switch goes through the tab bar's own
        // handling as a user's click does.
        QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(i).center());
        // The page widget must be the grid itself, not a container holding it.
        QCOMPARE(paginas->currentWidget(), grid(t));
    }

    // Reads DisplayRole through the model, which is the formatted text the grid draws. For
    // example, urea (2,1) on a fresh database reads "0.460".
    QString mostrado(char t, int fila, int col) {
        return grid(t)->model()->index(fila, col).data().toString();
    }

    // The editor opened in a grid, if any.
    QLineEdit* editor(char t) {
        // An editor counts only when it has focus and sits inside this grid's viewport. A line
        // edit elsewhere in the window yields null.
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return e && grid(t)->viewport()->isAncestorOf(e) ? e : nullptr;
    }

    // Puts the cursor on a cell and asks for an editor with F2.
    QLineEdit* abrirEditor(char t, int fila, int col) {
        // Switches page first, so the grid is visible and can take focus before its current cell
        // is set.
        irAPagina(t);
        QTableView* g = grid(t);
        g->setFocus();
        g->setCurrentIndex(g->model()->index(fila, col));
        // F2 opens an editor only on editable cells. Otherwise focus stays on the grid and editor
        // returns null.
        QTest::keyClick(g, Qt::Key_F2);
        return editor(t);
    }

    // Replaces the cell's text by the typed one and confirms with Enter.
    void teclear(char t, int fila, int col, const QString& texto) {
        QLineEdit* e = abrirEditor(t, fila, col);
        QVERIFY2(e, "the cell did not open an editor");
        // Selecting everything and deleting empties the field, so the typed text replaces the
        // stored one instead of being added to it.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Return);
        // QTRY_VERIFY polls up to its default timeout until the editor is gone, that is, until the
        // value has been committed or refused.
        QTRY_VERIFY(!editor(t)); // the delegate commits on its next turn of the loop
    }

    // Every row of a working table, read past the code under test.
    Tabla leer(char t) { return leer(nombreTabla(t)); }
    // Keys each row by (IdComponente, IdElemento). If a pair occurs twice, the last row read wins.
    // Comparing whole maps catches a change, insertion or deletion of any row.
    Tabla leer(const QString& tabla) {
        Tabla r;
        QSqlQuery q =
            bd->sql(QStringLiteral("select IdComponente, IdElemento, Valor from ") + tabla);
        while (q.next())
            r[{q.value(0).toInt(), q.value(1).toInt()}] = q.value(2).toDouble();
        return r;
    }

    // The critical levels' page, shown by clicking its tab.
    QTableView* gridNiveles() {
        // Tab index 2 is the critical levels' page. A test can call this again to make that page
        // current before clicking a button.
        auto* paginas = w->findChild<QTabWidget*>(QStringLiteral("pgcConfiguracion"));
        QTabBar* barra = paginas->tabBar();
        QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(2).center());
        auto* g = w->findChild<QTableView*>(QStringLiteral("grdNiveles"));
        // The levels grid must be the page widget now shown. Otherwise the run stops.
        if (!g || paginas->currentWidget() != g) qFatal("no levels page");
        return g;
    }

    // Types into a cell of the levels' page and confirms with Enter; false
    // when the cell opened no editor.
    bool teclearNivel(int fila, int col, const QString& texto) {
        // Follows the same steps as teclear, but returns a result instead of asserting, so
        // sinLimiteSuperiorNoSeEdita can expect that no editor opens.
        QTableView* g = gridNiveles();
        g->setFocus();
        g->setCurrentIndex(g->model()->index(fila, col));
        QTest::keyClick(g, Qt::Key_F2);
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        // No editor in this grid, so nothing is typed and false tells the caller the cell is not
        // editable.
        if (!e || !g->viewport()->isAncestorOf(e)) return false;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Return);
        // True once focus has left the grid's viewport, meaning the editor closed after Enter.
        // False if it stays open until qWaitFor's default timeout.
        return QTest::qWaitFor(
            [&] { return !g->viewport()->isAncestorOf(QApplication::focusWidget()); });
    }

    // A level as the database holds it: "critical upper", "-" for no upper.
    QString nivelGuardado(const QString& clave) {
        // Reads one indicator's row. For example, K on a fresh database gives "0.2 1.5" and Acidez
        // gives "0.5 -". A missing row gives an empty string.
        QSqlQuery q = bd->sql(QStringLiteral("select Critico, Superior from Niveles_Criticos "
                                             "where Indicador = '%1'")
                                  .arg(clave));
        if (!q.next()) return {};
        return q.value(0).toString() + QLatin1Char(' ') +
               (q.value(1).isNull() ? QStringLiteral("-") : q.value(1).toString());
    }

    // Types into a cell of the prices' page (shown by clicking its tab) and
    // confirms with Enter; false when the cell opened no editor.
    bool teclearPrecio(int fila, int col, const QString& texto) {
        // Tab index 3 is the prices' page. Unlike gridNiveles, visibility of the grid is what is
        // checked here.
        auto* paginas = w->findChild<QTabWidget*>(QStringLiteral("pgcConfiguracion"));
        QTabBar* barra = paginas->tabBar();
        QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(3).center());
        auto* g = w->findChild<QTableView*>(QStringLiteral("grdPrecios"));
        if (!g || !g->isVisible()) qFatal("no prices page");
        g->setFocus();
        // Follows the same edit sequence as teclearNivel: set the cell, press F2, replace the text
        // and confirm with Enter.
        g->setCurrentIndex(g->model()->index(fila, col));
        QTest::keyClick(g, Qt::Key_F2);
        auto* e = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (!e || !g->viewport()->isAncestorOf(e)) return false;
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Return);
        return QTest::qWaitFor(
            [&] { return !g->viewport()->isAncestorOf(QApplication::focusWidget()); });
    }

    // A catalogue row as the database holds it: "price date minimum maximum".
    QString precioGuardado(const QString& nombre) {
        // Joins the four stored columns in order, with "-" for NULL. On a fresh database DAP reads
        // "- - - -", so each data row shows exactly which columns a typed value filled.
        QSqlQuery q = bd->sql(QStringLiteral("select Precio, FechaPrecio, MinimoKgT, MaximoKgT "
                                             "from Materias_Primas where Nombre = '%1'")
                                  .arg(nombre));
        if (!q.next()) return {};
        QStringList l;
        for (int i = 0; i < 4; ++i)
            l << (q.value(i).isNull() ? QStringLiteral("-") : q.value(i).toString());
        return l.join(QLatin1Char(' '));
    }

private slots:
    // Runs once before any test function. The appearance is applied to the whole application, so
    // sizes checked in ventana and paginas are taken under it.
    void initTestCase() {
        verifyLocaleUnderTest();
        aplicarApariencia(*qApp);
    }

    // A fresh database and recorder for every test and data row, so each one starts from factory
    // values with no messages. A failing QVERIFY here makes QtTest skip that test function.
    void init() {
        bd = std::make_unique<BaseDePrueba>();
        QVERIFY(bd->abrir());
        mensajes = std::make_unique<MensajesGrabados>();
    }
    // The window is destroyed first, while the recorder and database it was built on still exist.
    void cleanup() {
        w.reset();
        mensajes.reset();
        bd.reset();
    }

    // Checks the window's fixed geometry and its buttons and pages. Opening on an intact database
    // must raise no message.
    void ventana() {
        abrirVentana();
        QCOMPARE(w->windowTitle(), QStringLiteral("Configuración"));
        QCOMPARE(w->size(), QSize(599, 363));
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(boton("btnRestaurarValores")->text(), QStringLiteral("&Restaurar Valores"));
        QCOMPARE(boton("btnCerrar")->text(), QStringLiteral("&Cerrar"));
        QCOMPARE(boton("btnRestaurarValores")->size(), QSize(100, 41));
        QCOMPARE(boton("btnCerrar")->size(), QSize(100, 41));
        QVERIFY(boton("btnRestaurarValores")->x() < boton("btnCerrar")->x());
        // Both buttons lie in a strip above the pages, with "&Restaurar Valores" to the left of
        // "&Cerrar".
        QVERIFY(boton("btnCerrar")->geometry().bottom() < 48);

        auto* paginas = w->findChild<QTabWidget*>(QStringLiteral("pgcConfiguracion"));
        QVERIFY(paginas);
        QCOMPARE(paginas->count(), 4);
        QCOMPARE(paginas->tabText(0), QStringLiteral("Fórmula con Urea "));
        QCOMPARE(paginas->tabText(1), QStringLiteral("Fórmula con Nitrato"));
        QCOMPARE(paginas->tabText(2), QStringLiteral("Niveles Críticos"));
        QCOMPARE(paginas->tabText(3), QStringLiteral("Precios"));
        QCOMPARE(paginas->currentWidget(), grid('U'));
        QVERIFY(mensajes->mensajes().isEmpty());
    }

    // A price, its date and a bound typed on the "Precios" page are written at
    // once; a value out of range or not a number is refused with its reason
    // and changes nothing. DAP is the catalogue's fourth row.
    void precios_data() {
        // Each row gives the prices' column typed into, the text, the expected stored row for DAP,
        // and the exact message. An empty message means none may be raised.
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("mensaje");
        // A comma decimal is accepted as 612500.5. Typing a price also stores today's date in
        // FechaPrecio, while the bounds stay NULL.
        QTest::newRow("price, with a comma")
            << int(TModeloPrecios::Precio) << QStringLiteral("612500,5")
            << QStringLiteral("612500.5 %1 - -").arg(QDate::currentDate().toString(Qt::ISODate))
            << QString();
        // A date typed as dd/mm/yyyy is stored in ISO form, here 2026-11-15.
        QTest::newRow("date") << int(TModeloPrecios::Fecha) << QStringLiteral("15/11/2026")
                              << QStringLiteral("- 2026-11-15 - -") << QString();
        QTest::newRow("maximum") << int(TModeloPrecios::Maximo) << QStringLiteral("400")
                                 << QStringLiteral("- - - 400") << QString();
        QTest::newRow("negative price")
            << int(TModeloPrecios::Precio) << QStringLiteral("-5") << QStringLiteral("- - - -")
            << QStringLiteral("El precio de «DAP» no puede ser negativo: -5.");
        QTest::newRow("price not a number")
            << int(TModeloPrecios::Precio) << QStringLiteral("caro") << QStringLiteral("- - - -")
            << QStringLiteral("«caro» no es un número: «DAP» no cambió.");
        // A bound above 1000 kg per tonne is refused and the stored row stays all NULL.
        QTest::newRow("bound over a tonne")
            << int(TModeloPrecios::Minimo) << QStringLiteral("1200") << QStringLiteral("- - - -")
            << QStringLiteral("El mínimo de «DAP» pasa de 1000 kg por tonelada: 1200 kg.");
        // A day that does not exist in the month is refused as not a date.
        QTest::newRow("no such day") << int(TModeloPrecios::Fecha) << QStringLiteral("31/02/2026")
                                     << QStringLiteral("- - - -")
                                     << QStringLiteral("«31/02/2026» no es una fecha (dd/mm/aaaa): "
                                                       "la fecha del precio de «DAP» no cambió.");
    }
    // Row 3 of the prices' grid is DAP. value(0) yields a default Mensaje when nothing was
    // recorded, so that comparison fails instead of indexing an empty list.
    void precios() {
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(QString, guardado);
        QFETCH(QString, mensaje);
        abrirVentana();
        QVERIFY(teclearPrecio(3, columna, texto));
        QCOMPARE(precioGuardado(QStringLiteral("DAP")), guardado);
        if (mensaje.isEmpty())
            QVERIFY(mensajes->mensajes().isEmpty());
        else
            QCOMPARE(mensajes->mensajes().value(0).texto, mensaje);
        // "&Restaurar Valores" has nothing to put back on this page.
        QVERIFY(!boton("btnRestaurarValores")->isEnabled());
    }

    // Labels, captions and values as the user reads them on each page.
    void paginas_data() {
        // The same checks run on both coefficient pages.
        QTest::addColumn<char>("tabla");
        QTest::newRow("urea") << 'U';
        QTest::newRow("nitrate") << 'N';
    }
    void paginas() {
        QFETCH(char, tabla);
        abrirVentana();
        irAPagina(tabla);
        QTableView* g = grid(tabla);
        QAbstractItemModel* m = g->model();

        const QStringList columnas{QStringLiteral("Materia Prima"),
                                   QStringLiteral("N"),
                                   QStringLiteral("P2O5"),
                                   QStringLiteral("K2O"),
                                   QStringLiteral("MgO"),
                                   QStringLiteral("S"),
                                   QStringLiteral("CI"),
                                   QStringLiteral("CaO"),
                                   QStringLiteral("B"),
                                   QStringLiteral("Zn")};
        // Column 0 holds the raw material's name at width 130. Each of the nine element columns is
        // 50 wide.
        QCOMPARE(m->columnCount(), columnas.size());
        for (int c = 0; c < columnas.size(); ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal).toString(), columnas[c]);
            QCOMPARE(g->columnWidth(c), c == 0 ? 130 : 50);
        }
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));

        // The page has 14 rows. Rows 0 and 13 carry no label, and row 11 is labelled "Nitrato de
        // Amonio" on the nitrate page only.
        const QStringList etiquetas{QString(),
                                    QStringLiteral("% Relleno"),
                                    QStringLiteral("Urea"),
                                    QStringLiteral("Sulfato de Amonio"),
                                    QStringLiteral("Sulfato de Potasio"),
                                    QStringLiteral("KCl"),
                                    QStringLiteral("KMAG"),
                                    QStringLiteral("DAP"),
                                    QStringLiteral("MAP"),
                                    QStringLiteral("Fuente de Boro"),
                                    QStringLiteral("ZnSO4"),
                                    tabla == 'N' ? QStringLiteral("Nitrato de Amonio") : QString(),
                                    QStringLiteral("Kieserita"),
                                    QString()};
        QCOMPARE(m->rowCount(), etiquetas.size());
        for (int f = 0; f < etiquetas.size(); ++f)
            QCOMPARE(mostrado(tabla, f, 0), etiquetas[f]);

        // The factory values with three decimals, centred; every other cell empty.
        for (int f = 0; f < m->rowCount(); ++f) {
            // Column 0 is skipped, since it holds labels rather than coefficients.
            for (int c = 1; c < m->columnCount(); ++c) {
                const double v = fabrica(tabla, f, c);
                // A factory value of 0 is expected to show as empty text. Any other value shows
                // with three decimals, so 0.46 appears as "0.460".
                QCOMPARE(mostrado(tabla, f, c), v ? QString::number(v, 'f', 3) : QString());
            }
        }
        // A fixed spot check that does not depend on kCeldasFabrica.
        QCOMPARE(mostrado(tabla, 2, 1), QStringLiteral("0.460"));
        QCOMPARE(m->index(2, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));

        // No scroll bars, so all rows and columns must be inside the grid.
        QCOMPARE(g->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(g->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Row 13, column 9 is the bottom-right cell. Its rectangle lying inside the viewport
        // proves every row and column fits without scrolling.
        const QRect ultima = g->visualRect(m->index(13, 9));
        QVERIFY(g->viewport()->rect().contains(ultima));
        QVERIFY(g->rowHeight(0) >= g->fontMetrics().height());
        QVERIFY(!g->isSortingEnabled());
        QVERIFY(!g->horizontalHeader()->sectionsMovable());
        QCOMPARE(g->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    // Only the cells that carry a coefficient open an editor, by F2 or by typing.
    void celdasEditables_data() {
        // Each row names a cell and whether it must open an editor. The cases cover unlabelled
        // rows, the label column, cells without an entry, and the nitrate-only cell seen from both
        // pages.
        QTest::addColumn<char>("tabla");
        QTest::addColumn<int>("fila");
        QTest::addColumn<int>("columna");
        QTest::addColumn<bool>("editable");
        QTest::newRow("urea (1,1) not listed") << 'U' << 1 << 1 << false;
        QTest::newRow("urea row 0") << 'U' << 0 << 7 << false;
        QTest::newRow("urea row 13") << 'U' << 13 << 1 << false;
        QTest::newRow("urea (11,1) nitrate only") << 'U' << 11 << 1 << false;
        QTest::newRow("nitrate (11,1)") << 'N' << 11 << 1 << true;
        QTest::newRow("nitrate (11,2) not listed") << 'N' << 11 << 2 << false;
        QTest::newRow("label column") << 'U' << 2 << 0 << false;
        QTest::newRow("urea filler CaO (1,7)") << 'U' << 1 << 7 << true;
        QTest::newRow("urea kieserite (12,4)") << 'U' << 12 << 4 << true;
        QTest::newRow("nitrate zinc (10,9)") << 'N' << 10 << 9 << true;
    }
    // Each cell is tried twice, once with F2 and once by typing a digit on the grid. Neither try
    // may write to the table or raise a message.
    void celdasEditables() {
        QFETCH(char, tabla);
        QFETCH(int, fila);
        QFETCH(int, columna);
        QFETCH(bool, editable);
        abrirVentana();
        // Taken before any key, so a stray commit would show up at the final comparison.
        const Tabla antes = leer(tabla);

        QLineEdit* e = abrirEditor(tabla, fila, columna);
        QCOMPARE(e != nullptr, editable);
        if (e) {
            // The editor holds every stored digit.
            QCOMPARE(e->text(), QString::number(fabrica(tabla, fila, columna)));
            // Escape closes the editor without committing.
            QTest::keyClick(e, Qt::Key_Escape);
        }
        QVERIFY(!editor(tabla));

        // Typing a digit starts an edit only where F2 does.
        QTest::keyClicks(grid(tabla), QStringLiteral("7"));
        QCOMPARE(editor(tabla) != nullptr, editable);
        if (QLineEdit* e2 = editor(tabla)) QTest::keyClick(e2, Qt::Key_Escape);

        // The escaped "7" and the cancelled F2 edit must leave every row as it was.
        QCOMPARE(leer(tabla), antes);
        QVERIFY(mensajes->mensajes().isEmpty());
    }

    // A typed value is written at once; the arrays follow when the window closes.
    // A text that is not a number is refused without a message and the cell
    // shows the stored value again.
    void edicion_data() {
        // Each row gives the cell, the typed text, whether it is accepted and the value stored,
        // the text the cell shows afterwards, and a fragment the error message must contain.
        QTest::addColumn<char>("tabla");
        QTest::addColumn<int>("fila");
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<double>("valor"); // when accepted
        QTest::addColumn<QString>("mostrado");
        QTest::addColumn<QString>("error"); // part of the message of a refusal; empty: none

        QTest::newRow("point decimal") << 'U' << 2 << 1 << "0.5" << true << 0.5 << "0.500"
                                       << "";
        QTest::newRow("comma decimal") << 'U' << 2 << 1 << "0,47" << true << 0.47 << "0.470"
                                       << "";
        // Stored in full as 0.33456 but shown rounded to three decimals as "0.335".
        QTest::newRow("more digits than shown")
            << 'N' << 11 << 1 << "0.33456" << true << 0.33456 << "0.335"
            << "";
        // 1 is accepted while 1.0001 is refused, so the allowed range includes both ends 0 and 1.
        QTest::newRow("whole fraction") << 'N' << 9 << 8 << "1" << true << 1.0 << "1.000"
                                        << "";
        QTest::newRow("zero") << 'U' << 12 << 4 << "0" << true << 0.0 << "0.000"
                              << "";
        QTest::newRow("leading comma") << 'U' << 9 << 8 << ",25" << true << 0.25 << "0.250"
                                       << "";
        QTest::newRow("blanks around") << 'U' << 10 << 9 << " 0.4 " << true << 0.4 << "0.400"
                                       << "";

        const QString rango = QStringLiteral("debe estar entre 0 y 1");
        QTest::newRow("negative") << 'U' << 12 << 4 << "-0.1" << false << 0.0 << "0.270" << rango;
        // 21 for 21% is outside 0 to 1 and is refused with the range message.
        QTest::newRow("a percentage typed for a fraction")
            << 'U' << 5 << 3 << "21" << false << 0.0 << "0.600" << rango;
        QTest::newRow("just above one")
            << 'N' << 9 << 8 << "1.0001" << false << 0.0 << "0.150" << rango;

        const QString numero = QStringLiteral("no es un número");
        // Empty text is refused without any message and the cell keeps showing 0.460.
        QTest::newRow("empty") << 'U' << 2 << 1 << "" << false << 0.0 << "0.460"
                               << "";
        QTest::newRow("letters") << 'U' << 2 << 1 << "abc" << false << 0.0 << "0.460" << numero;
        QTest::newRow("lone minus") << 'N' << 11 << 1 << "-" << false << 0.0 << "0.335" << numero;
        QTest::newRow("lone comma") << 'N' << 11 << 1 << "," << false << 0.0 << "0.335" << numero;
        // A thousands separator makes the text not a number.
        QTest::newRow("thousands separator")
            << 'U' << 5 << 3 << "1,234.5" << false << 0.0 << "0.600" << numero;
        QTest::newRow("two separators")
            << 'U' << 5 << 3 << "0,5,1" << false << 0.0 << "0.600" << numero;
        QTest::newRow("number then text")
            << 'U' << 5 << 3 << "0.5kg" << false << 0.0 << "0.600" << numero;
        QTest::newRow("not a finite number")
            << 'U' << 5 << 3 << "INF" << false << 0.0 << "0.600" << numero;
    }
    // On a fresh database the stored value equals the factory value, so fabrica gives the value
    // the array holds before and after a refused edit.
    void edicion() {
        QFETCH(char, tabla);
        QFETCH(int, fila);
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(bool, aceptado);
        QFETCH(double, valor);
        QFETCH(QString, mostrado);
        QFETCH(QString, error);
        abrirVentana();
        const double antes = fabrica(tabla, fila, columna);
        Tabla esperada = leer(tabla);
        // Only the edited pair may change, and only when the text is accepted.
        if (aceptado) esperada[{fila, columna}] = valor;
        // The other page's table is snapshotted to prove an edit writes to its own table only.
        const Tabla otra = leer(tabla == 'U' ? 'N' : 'U');

        teclear(tabla, fila, columna, texto);
        QCOMPARE(this->mostrado(tabla, fila, columna), mostrado);
        QCOMPARE(leer(tabla), esperada);
        QCOMPARE(leer(tabla == 'U' ? 'N' : 'U'), otra);
        // While the window is open, the global array still holds the factory value.
        QCOMPARE(arreglo(tabla)[fila][columna], antes); // not before the window closes
        if (error.isEmpty()) {
            QVERIFY(mensajes->mensajes().isEmpty());
        } else {
            QCOMPARE(mensajes->mensajes().size(), 1);
            QCOMPARE(mensajes->mensajes()[0].tipo, Tipo::Error);
            QVERIFY2(mensajes->mensajes()[0].texto.contains(error),
                     qPrintable(mensajes->mensajes()[0].texto));
            // Cleared so the check after closing sees only messages raised by the close itself.
            mensajes->limpiar();
        }

        // Closing copies the stored values into the array. An accepted value then replaces the
        // factory one, and a refused value leaves the array unchanged.
        QTest::mouseClick(boton("btnCerrar"), Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(arreglo(tabla)[fila][columna], aceptado ? valor : antes);
        QVERIFY(mensajes->mensajes().isEmpty());
    }

    // A value still in the editor when the window is closed is not lost.
    void cerrarConEdicionAbierta() {
        // Row 7 of the urea page is DAP. The text is typed without Enter, so the value is still in
        // the editor when close is called.
        abrirVentana();
        QLineEdit* e = abrirEditor('U', 7, 2);
        QVERIFY(e);
        e->selectAll();
        // With the old text selected, the typed characters replace it.
        QTest::keyClicks(e, QStringLiteral("0,44"));
        w->close();
        QVERIFY(!w->isVisible());
        // Both the table and the array hold 0.44, so closing committed the editor before copying
        // values to the array.
        QCOMPARE(leer('U').at({7, 2}), 0.44);
        QCOMPARE(Coef_UREA[7][2], 0.44);
    }

    // A write the database does not take is reported and the cell shows what
    // the database holds, not what was typed.
    void escrituraFallida_data() {
        // Each row holds SQL run before the window opens, the exact error expected, and what cell
        // urea (2,1) shows after typing 0.5.
        QTest::addColumn<QString>("preparacion");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("mostrado");
        // The trigger aborts every update with its own text, which is the text the window is
        // expected to report.
        QTest::newRow("statement fails") << "create trigger bloqueo before update on Formulas_UREA "
                                            "begin select raise(abort, 'tabla bloqueada'); end"
                                         << "tabla bloqueada"
                                         << "0.460";
        // With the row deleted there is nothing to update. The cell then shows 0.000 for the
        // missing row.
        QTest::newRow("pair without a row")
            << "delete from Formulas_UREA where IdComponente = 2 and IdElemento = 1"
            << "El valor no se guardó: la base de datos no tiene este coeficiente."
            << "0.000";
    }
    void escrituraFallida() {
        QFETCH(QString, preparacion);
        QFETCH(QString, mensaje);
        QFETCH(QString, mostrado);
        // Runs before the window is built, so the window's first read already sees the trigger or
        // the missing row.
        bd->sql(preparacion);
        abrirVentana();
        const Tabla antes = leer('U');

        teclear('U', 2, 1, QStringLiteral("0.5"));
        // Exactly one message, of kind Error with caption "Error".
        QCOMPARE(mensajes->mensajes(), QList<Mensaje>{error(mensaje)});
        QCOMPARE(this->mostrado('U', 2, 1), mostrado);
        QCOMPARE(leer('U'), antes);
    }

    // A user who may not change the database sees every page read-only, with
    // the reason beside the buttons, instead of a refusal at each edit.
    void soloLectura() {
        // The connection is closed before the file's permissions are changed, then reopened on the
        // read-only file.
        bd->dm.cerrar();
        QVERIFY(QFile::setPermissions(bd->ruta, QFile::ReadOwner | QFile::ReadGroup));
        QVERIFY(bd->abrir());
        abrirVentana();
        auto* motivo = w->findChild<QLabel*>(QStringLiteral("lblSoloLectura"));
        QVERIFY(motivo && motivo->isVisible());
        QVERIFY2(motivo->text().startsWith(QStringLiteral("Solo lectura:")),
                 qPrintable(motivo->text()));
        QVERIFY(!boton("btnRestaurarValores")->isEnabled());
        // Every grid is checked, including the levels' and prices' pages. No cell's flags may
        // include ItemIsEditable.
        for (QTableView* g : w->findChildren<QTableView*>())
            for (int f = 0; f < g->model()->rowCount(); ++f)
                for (int c = 0; c < g->model()->columnCount(); ++c)
                    QVERIFY(!(g->model()->flags(g->model()->index(f, c)) & Qt::ItemIsEditable));
        QVERIFY(mensajes->mensajes().isEmpty());
        // Gives the owner write permission back on the database file.
        QVERIFY(QFile::setPermissions(bd->ruta, QFile::ReadOwner | QFile::WriteOwner));
    }

    // The counterpart of soloLectura. With write permission, the reason label stays hidden and
    // restoring is enabled.
    void sinMotivoConPermiso() {
        abrirVentana();
        QVERIFY(!w->findChild<QLabel*>(QStringLiteral("lblSoloLectura"))->isVisible());
        QVERIFY(boton("btnRestaurarValores")->isEnabled());
    }

    // A table that cannot be read is reported when the window opens and when
    // it closes; the other page still shows its values.
    void tablaIlegible() {
        // The nitrate table is dropped before the window opens, so its first read fails.
        bd->sql(QStringLiteral("drop table Formulas_Nitrato"));
        abrirVentana();
        const Mensaje falta = error(QStringLiteral("no such table: Formulas_Nitrato"));
        // The driver's error text is reported once when the window opens.
        QCOMPARE(mensajes->mensajes(), QList<Mensaje>{falta});
        QCOMPARE(mostrado('U', 2, 1), QStringLiteral("0.460"));
        // The nitrate page still has cells and shows 0.000 where the table could not be read.
        QCOMPARE(mostrado('N', 2, 1), QStringLiteral("0.000"));

        // An edit on the missing table adds one more message, and the cell keeps showing 0.000.
        teclear('N', 2, 1, QStringLiteral("0.5"));
        QCOMPARE(mensajes->mensajes().size(), 2);
        QCOMPARE(mostrado('N', 2, 1), QStringLiteral("0.000"));

        mensajes->limpiar();
        QTest::mouseClick(boton("btnCerrar"), Qt::LeftButton);
        // Closing tries to read the table again and reports the same error once more.
        QCOMPARE(mensajes->mensajes(), QList<Mensaje>{falta});
    }

    // Restoring puts the factory values back into the active page's table only;
    // answering "&No" changes nothing.
    void restaurar_data() {
        // Each row gives the page that is active when restoring and the answer given to the
        // confirmation.
        QTest::addColumn<char>("pagina");
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("urea, yes") << 'U' << true;
        QTest::newRow("nitrate, yes") << 'N' << true;
        QTest::newRow("urea, no") << 'U' << false;
        QTest::newRow("nitrate, no") << 'N' << false;
    }
    // Both pages are edited first, so restoring one page can be seen to leave the other page's
    // edit in place.
    void restaurar() {
        QFETCH(char, pagina);
        QFETCH(bool, respuesta);
        abrirVentana();
        teclear('U', 2, 1, QStringLiteral("0.5"));
        teclear('N', 11, 1, QStringLiteral("0.4"));
        const Tabla editadaU = leer('U'), editadaN = leer('N');
        QCOMPARE(editadaU.at({2, 1}), 0.5);
        QCOMPARE(editadaN.at({11, 1}), 0.4);
        // The Default_FU and Default_FN tables are the reference for what a restore writes.
        const auto fabricaDe = [&](char t) {
            return leer(t == 'U' ? QStringLiteral("Default_FU") : QStringLiteral("Default_FN"));
        };

        irAPagina(pagina);
        // The answer is set before the click, because the confirmation is asked while the click is
        // being handled.
        mensajes->responder(respuesta);
        QTest::mouseClick(boton("btnRestaurarValores"), Qt::LeftButton);

        const QString pregunta =
            pagina == 'U' ? QStringLiteral("Restaurar los valores por defecto para UREA?")
                          : QStringLiteral("Restaurar los valores por defecto para "
                                           "Nitrato?");
        // The confirmation is always recorded. The success message follows only when the answer is
        // yes.
        QList<Mensaje> esperados{confirmacion(pregunta)};
        if (respuesta)
            esperados << informacion(QStringLiteral("Los valores han sido restaurados."));
        QCOMPARE(mensajes->mensajes(), esperados);

        // Only the active page is restored, and only when the answer is yes. For example, "urea,
        // no" leaves both edits in place.
        const bool urea = respuesta && pagina == 'U', nitrato = respuesta && pagina == 'N';
        QCOMPARE(leer('U'), urea ? fabricaDe('U') : editadaU);
        QCOMPARE(leer('N'), nitrato ? fabricaDe('N') : editadaN);
        QCOMPARE(mostrado('U', 2, 1), urea ? QStringLiteral("0.460") : QStringLiteral("0.500"));
        QCOMPARE(mostrado('N', 11, 1), nitrato ? QStringLiteral("0.335") : QStringLiteral("0.400"));

        // After closing, the arrays follow the tables. Urea (2,1) holds 0.46 when restored and 0.5
        // otherwise.
        QTest::mouseClick(boton("btnCerrar"), Qt::LeftButton);
        QCOMPARE(Coef_UREA[2][1], urea ? 0.46 : 0.5);
        QCOMPARE(Coef_Nitrato[11][1], nitrato ? 0.335 : 0.4);
    }

    // A restore whose insert fails leaves the table as it was, not empty, and
    // tells no success.
    void restaurarFallido() {
        // The nitrate edit makes the table differ from the factory one, so an emptied or partly
        // restored table would not match antes.
        abrirVentana();
        teclear('N', 11, 1, QStringLiteral("0.4"));
        // The trigger makes every insert into Formulas_Nitrato abort with "disco lleno".
        bd->sql(QStringLiteral("create trigger lleno before insert on Formulas_Nitrato "
                               "begin select raise(abort, 'disco lleno'); end"));
        const Tabla antes = leer('N');

        irAPagina('N');
        // No answer is set. The expected messages show the restore went ahead past the
        // confirmation and stopped at the failed insert, with no success message.
        QTest::mouseClick(boton("btnRestaurarValores"), Qt::LeftButton);
        QCOMPARE(mensajes->mensajes(),
                 (QList<Mensaje>{confirmacion(QStringLiteral(
                                     "Restaurar los valores por defecto para Nitrato?")),
                                 error(QStringLiteral("disco lleno"))}));
        QCOMPARE(leer('N'), antes);
        // The cell still shows the edited 0.400, so the grid was not cleared either.
        QCOMPARE(mostrado('N', 11, 1), QStringLiteral("0.400"));
    }

    // The levels' page: a row per rated value with its unit and factory levels.
    void paginaNiveles() {
        // The levels' page lists 16 indicators. An indicator without an upper bound shows empty
        // text in column 2, as rows 1 and 11 do.
        abrirVentana();
        QTableView* g = gridNiveles();
        QAbstractItemModel* m = g->model();
        QCOMPARE(m->rowCount(), 16);
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nivel crítico"));
        QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Límite superior"));
        const auto fila = [&](int f) {
            return QStringList{m->index(f, 0).data().toString(), m->index(f, 1).data().toString(),
                               m->index(f, 2).data().toString()}
                .join(QLatin1Char('|'));
        };
        // Whole rows are joined with '|' so that name, critical level and upper bound are compared
        // together.
        QCOMPARE(fila(0), QStringLiteral("pH|5.5|6.5"));
        QCOMPARE(fila(1), QStringLiteral("Acidez (cmol(+)/L)|0.5|"));
        QCOMPARE(fila(4), QStringLiteral("K (cmol(+)/L)|0.2|1.5"));
        QCOMPARE(fila(9), QStringLiteral("Fe (mg/L)|10|100"));
        QCOMPARE(fila(11), QStringLiteral("Sat. acidez (%)|10|"));
        QCOMPARE(fila(15), QStringLiteral("(Ca+Mg)/K|10|40"));
    }

    // What a typed level writes, or the reason it is refused.
    void edicionNiveles_data() {
        // Each row gives the cell typed into, the text, the indicator's key in Niveles_Criticos,
        // the expected stored "critical upper" pair, and the start of the error message.
        QTest::addColumn<int>("fila");
        QTest::addColumn<int>("columna");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("guardado");
        QTest::addColumn<QString>("mensaje"); // start of the error, or empty
        // A comma decimal is accepted, and the upper bound 1.5 is kept.
        QTest::newRow("K critical") << 4 << 1 << QStringLiteral("0,25") << QStringLiteral("K")
                                    << QStringLiteral("0.25 1.5") << QString();
        QTest::newRow("Ca/Mg upper") << 12 << 2 << QStringLiteral("6") << QStringLiteral("Ca_Mg")
                                     << QStringLiteral("2 6") << QString();
        // An upper bound of 15 for pH is refused, and the stored pair stays 5.5 6.5.
        QTest::newRow("pH upper above 14")
            << 0 << 2 << QStringLiteral("15") << QStringLiteral("pH") << QStringLiteral("5.5 6.5")
            << QStringLiteral("El límite superior de pH debe ser mayor");
        // A critical level of 25 above Ca's upper bound of 20 is refused with a message about the
        // upper bound and the typed level.
        QTest::newRow("critical above the upper bound")
            << 2 << 1 << QStringLiteral("25") << QStringLiteral("Ca") << QStringLiteral("4 20")
            << QStringLiteral("El límite superior de Ca debe ser mayor que el nivel crítico (25)");
        QTest::newRow("not a number")
            << 5 << 1 << QStringLiteral("diez") << QStringLiteral("P") << QStringLiteral("10 40")
            << QStringLiteral("«diez» no es un número: el nivel de P no cambió.");
    }
    // Error messages are matched by prefix, since only their start is fixed in the data.
    void edicionNiveles() {
        QFETCH(int, fila);
        QFETCH(int, columna);
        QFETCH(QString, texto);
        QFETCH(QString, clave);
        QFETCH(QString, guardado);
        QFETCH(QString, mensaje);
        abrirVentana();
        QVERIFY(teclearNivel(fila, columna, texto));
        QCOMPARE(nivelGuardado(clave), guardado);
        if (mensaje.isEmpty()) {
            QVERIFY(mensajes->mensajes().isEmpty());
        } else {
            QCOMPARE(mensajes->mensajes().size(), 1);
            QCOMPARE(mensajes->mensajes()[0].tipo, Tipo::Error);
            QVERIFY2(mensajes->mensajes()[0].texto.startsWith(mensaje),
                     qPrintable(mensajes->mensajes()[0].texto));
        }
    }

    // A value with two classes has no upper bound to edit.
    void sinLimiteSuperiorNoSeEdita() {
        // Row 1 is Acidez. Its upper-bound cell opens no editor, and the stored upper bound stays
        // NULL.
        abrirVentana();
        QVERIFY(!teclearNivel(1, 2, QStringLiteral("1")));
        QCOMPARE(nivelGuardado(QStringLiteral("Acidez")), QStringLiteral("0.5 -"));
    }

    // The restore on the levels' page puts back the factory levels only.
    void restaurarNiveles_data() {
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    // A coefficient and a level are both edited first, to show that restoring the levels' page
    // leaves the coefficient's page alone.
    void restaurarNiveles() {
        QFETCH(bool, respuesta);
        abrirVentana();
        teclear('U', 2, 1, QStringLiteral("0.5"));
        QVERIFY(teclearNivel(4, 1, QStringLiteral("0.3")));
        // Makes the levels' page current, so the restore button acts on it.
        gridNiveles();
        mensajes->responder(respuesta);
        QTest::mouseClick(boton("btnRestaurarValores"), Qt::LeftButton);
        QList<Mensaje> esperados{
            confirmacion(QStringLiteral("Restaurar los niveles críticos por defecto?"))};
        if (respuesta)
            esperados << informacion(QStringLiteral("Los valores han sido restaurados."));
        QCOMPARE(mensajes->mensajes(), esperados);
        QCOMPARE(nivelGuardado(QStringLiteral("K")),
                 respuesta ? QStringLiteral("0.2 1.5") : QStringLiteral("0.3 1.5"));
        QCOMPARE(gridNiveles()->model()->index(4, 1).data().toString(),
                 respuesta ? QStringLiteral("0.2") : QStringLiteral("0.3"));
        // The levels held by the data module follow the restore at once, unlike the coefficient
        // arrays, which wait for the window to close.
        QCOMPARE(bd->dm.niveles()[Indicador::K].critico, respuesta ? 0.2 : 0.3);
        QCOMPARE(leer('U').at({2, 1}), 0.5); // the coefficients are another page's
    }
};

// Creates the application and runs every private slot in declaration order. Each test function and
// each data row runs between init and cleanup.
QTEST_MAIN(TstConfiguracion)
#include "tst_configuracion.moc"
