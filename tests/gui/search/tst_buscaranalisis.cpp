// The analysis search window driven as a user drives it, over a fresh
// database: typed filters and clicked rows in, the grid's texts and the
// messages out.

#include "BaseDePrueba.h"
#include "LocaleUnderTest.h"
#include "MensajesGrabados.h"
#include "MuestrasAnalisis.h"
#include "common/Apariencia.h"
#include "common/DialogoArchivo.h"
#include "persistence/Analisis.h"
#include "preview/VistaPreviaTabla.h"
#include "search/UBuscarAnalisis.h"
#include "search/UHistorialLote.h"

#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using Mensajes::Mensaje;
using Mensajes::Tipo;

namespace {

// Drives the analysis search dialog as a user would, over a fresh database for each test, seeded
// with sample rows whose lots name the rows in the expectations. Ventana owns the database, the
// message recorder and the dialog, declared in that order so the dialog is destroyed first. Its
// destructor clicks Cerrar, since the dialog refuses other ways of closing. Tests type filters,
// click rows and buttons, then compare the grid model's texts, the table's rows and the recorded
// messages. ExportacionGrabada replaces the file chooser and the opener for one test, and nested
// modal dialogs are reached from zero-delay or repeating timers that run inside their event loops.
const QString kSinDatos = QStringLiteral("No hay datos disponibles para la consulta hecha.");
// Compared whole, so spacing and punctuation must match exactly, including the space before the
// question mark in kConfirmarTodos.
const QString kConfirmarSeleccionados =
    QStringLiteral("Borrar de la base de datos los análisis seleccionados?");
const QString kConfirmarTodos =
    QStringLiteral("Borrar de la base de datos todos los análisis mostrados en esta búsqueda ?");
constexpr int kColLote = 2; // "Lote" in the grid's model

// Stored through the saving code; the lots name the rows in the expectations.
const QStringList kConValores{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                              QStringLiteral("B2"), QStringLiteral("C1")};

// Expected-message builders giving type, title and text in the recorder's form, so whole message
// lists can be compared with QCOMPARE.
Mensaje Informacion(const QString& texto) {
    return {Tipo::Informacion, QStringLiteral("Información"), texto};
}
Mensaje Error(const QString& texto) {
    return {Tipo::Error, QStringLiteral("Error"), texto};
}
Mensaje Confirmacion(const QString& texto) {
    return {Tipo::Confirmacion, QStringLiteral("Confirmación"), texto};
}

// A database with the samples, and the window over it, shown.
class Ventana {
public:
    // Opened by abrir. It outlives w, because members are destroyed in reverse declaration order.
    BaseDePrueba base;
    MensajesGrabados mensajes;
    // Stays null when abrir fails before creating it; the destructor checks for that.
    std::unique_ptr<TfrmBuscarAnalisis> w;

    // Returns false when the database could not be prepared.
    bool abrir(bool conMuestras = true) {
        // The samples are stored before the dialog exists, so nothing is listed until a search
        // button is pressed.
        if (!base.abrir()) return false;
        if (conMuestras && !GuardarMuestras(base)) return false;
        // No parent, so it shows as its own top-level window.
        w = std::make_unique<TfrmBuscarAnalisis>(base.dm, nullptr);
        w->show();
        // The result tells whether the window got exposed, so the clicks that follow have
        // somewhere to land.
        return QTest::qWaitForWindowExposed(w.get());
    }

    // qFatal on a missing name stops the run at once instead of dereferencing null later.
    template <class T = QWidget> T* hijo(const char* nombre) const {
        T* h = w->findChild<T*>(QLatin1String(nombre));
        if (!h) qFatal("no widget %s", nombre);
        return h;
    }
    QPushButton* boton(const char* nombre) const { return hijo<QPushButton>(nombre); }
    QTableView* rejilla() const { return hijo<QTableView>("cxgAnalisis"); }
    // Counts only the rows fetched so far, since the model reads page by page.
    int filasMostradas() const { return rejilla()->model()->rowCount(); }
    QString celda(int fila, int columna) const {
        return rejilla()->model()->index(fila, columna).data().toString();
    }
    // Sorted, so expectations do not depend on the order the query returns rows in.
    QStringList lotesMostrados() const {
        QStringList l;
        for (int f = 0; f < filasMostradas(); ++f)
            l.append(celda(f, kColLote));
        std::ranges::sort(l);
        return l;
    }
    // Returns the first fetched row holding the lot, or -1 when there is none.
    int filaDelLote(const QString& lote) const {
        for (int f = 0; f < filasMostradas(); ++f)
            if (celda(f, kColLote) == lote) return f;
        return -1;
    }
    // A click on a row, with Ctrl to add it to the selection.
    void clic(int fila, Qt::KeyboardModifiers teclas = Qt::NoModifier) const {
        QTableView* r = rejilla();
        // Clicks the centre of the row's first cell in the viewport, so the selection model reacts
        // as to a real click, Ctrl included.
        const QRect celda = r->visualRect(r->model()->index(fila, 0));
        QTest::mouseClick(r->viewport(), Qt::LeftButton, teclas, celda.center());
    }

    // Closes the window through its own button, as every test ends.
    ~Ventana() {
        // Skipped when no dialog was created or it is already hidden, for example after a transfer
        // or a close the test did itself.
        if (w && w->isVisible()) boton("btnCerrar")->click();
    }
};

// Types text key by key, also letters outside ASCII such as "ñ".
void teclear(QWidget* w, const QString& texto) {
    // Each character goes out as the event's text with Key_unknown rather than as a key code, so
    // the input receives the character itself.
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Many stored analyses, more than the grid reads in its first page.
void llenarMuchas(BaseDePrueba& base, int n) {
    // A recursive CTE counts from 1 to n inside one insert. Each row gets lot 'L' followed by its
    // number and the same fixed texts and date, with no laboratory values; n = 3 gives L1, L2 and
    // L3.
    base.sql(QStringLiteral(
                 "insert into Analisis_Suelo (Fecha, Propietario, Lote, Finca, Provincia, Canton, "
                 "Distrito) select '2024-01-01', 'P', 'L' || x, 'F', 'PR', 'C', 'D' from (with "
                 "recursive c(x) as (select 1 union all select x + 1 from c where x < %1) select "
                 "x from c) as n")
                 .arg(n));
}

// An answer to the export's save dialog, and the opener's calls.
class ExportacionGrabada {
public:
    // Installs a chooser that records each request and answers with ruta_, and an opener that
    // records each path and returns abre. The handlers they replace are kept. An empty ruta_ acts
    // as a cancelled dialog, as exportarCancelado shows.
    explicit ExportacionGrabada(QString ruta, bool abre = true) : ruta_(std::move(ruta)) {
        anteriorElector_ = DialogoArchivo::instalarElector([this](const DialogoArchivo::Pedido& p) {
            pedidos.append(p);
            return ruta_;
        });
        anteriorAbridor_ = DialogoArchivo::instalarAbridor([this, abre](const QString& r) {
            abiertos.append(r);
            return abre;
        });
    }
    // Puts the previous handlers back so later tests do not see this one's answers.
    ~ExportacionGrabada() {
        DialogoArchivo::instalarElector(std::move(anteriorElector_));
        DialogoArchivo::instalarAbridor(std::move(anteriorAbridor_));
    }
    // Not copyable, because both lambdas capture this, and a copy would leave them writing into
    // the original.
    ExportacionGrabada(const ExportacionGrabada&) = delete;
    ExportacionGrabada& operator=(const ExportacionGrabada&) = delete;

    QList<DialogoArchivo::Pedido> pedidos;
    QStringList abiertos;

private:
    QString ruta_;
    DialogoArchivo::Elector anteriorElector_;
    DialogoArchivo::Abridor anteriorAbridor_;
};

} // namespace

class TstBuscarAnalisis : public QObject {
    Q_OBJECT
private slots:
    // The locale is checked first, because grid texts such as the thousands separator in acidity
    // depend on it.
    void initTestCase() {
        verifyLocaleUnderTest();
        aplicarApariencia(*qApp);
    }
    void cleanupTestCase() { detenerServidorPrueba(); }

    // The dialog's state straight after opening: title, sizes, button order, an empty grid and the
    // date filter's defaults.
    void alCrear() {
        Ventana v;
        QVERIFY(v.abrir());
        TfrmBuscarAnalisis& w = *v.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Búsqueda de Análisis"));
        QCOMPARE(w.size(), QSize(750, 449));
        QCOMPARE(w.minimumSize(), QSize(750, 393));
        // No system menu and no close button in the title bar, so closing goes only through the
        // dialog's own ways.
        QVERIFY(!(w.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(v.hijo<QWidget>("gbFiltros")->width(), 199);
        // The buttons run left to right across the top, above the grid.
        const QStringList orden({u"btnVistaPrevia"_s, u"btnExportar"_s, u"btnListarAnalisis"_s,
                                 u"btnBusquedaFiltrada"_s, u"btnOk"_s, u"btnEliminar"_s,
                                 u"btnEliminarTodos"_s, u"btnCerrar"_s});
        // Each button must sit to the right of the previous one and above the top of the grid.
        int x = -1;
        for (const QString& n : orden) {
            const QPoint p = w.findChild<QPushButton*>(n)->mapTo(&w, QPoint());
            QVERIFY2(p.x() > x, qPrintable(n));
            QVERIFY(p.y() < v.rejilla()->mapTo(&w, QPoint()).y());
            x = p.x();
        }

        // Nothing is listed before a search; PuedeCerrar is false and no analysis is chosen.
        QCOMPARE(v.filasMostradas(), 0);
        QVERIFY(!w.PuedeCerrar());
        QVERIFY(!w.elegido());
        auto* chk = v.hijo<QCheckBox>("cxchkFecha");
        auto* desde = v.hijo<QDateEdit>("cxdeDesde");
        auto* hasta = v.hijo<QDateEdit>("cxdeHasta");
        QVERIFY(!chk->isChecked());
        // The range defaults to the last 30 days, and both dates stay disabled until the check box
        // is ticked.
        QCOMPARE(desde->date(), QDate::currentDate().addDays(-30));
        QCOMPARE(hasta->date(), QDate::currentDate());
        QVERIFY(!desde->isEnabled() && !hasta->isEnabled());
        // Clicked 5 px from the left at mid height, where the box itself is. The second click
        // unticks it and disables the dates again.
        QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(5, chk->height() / 2));
        QVERIFY(chk->isChecked() && desde->isEnabled() && hasta->isEnabled());
        QTest::mouseClick(chk, Qt::LeftButton, {}, QPoint(5, chk->height() / 2));
        QVERIFY(!desde->isEnabled() && !hasta->isEnabled());
        QVERIFY(v.mensajes.mensajes().isEmpty());
    }

    // Over the main window, as the main window opens it.
    void centrada() {
        // With the main window as parent, the dialog opens centred over it.
        BaseDePrueba base;
        QVERIFY(base.abrir());
        QWidget principal;
        principal.setGeometry(20, 30, 780, 560);
        principal.show();
        QVERIFY(QTest::qWaitForWindowExposed(&principal));
        TfrmBuscarAnalisis w(base.dm, &principal);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QPoint desvio = w.frameGeometry().center() - principal.frameGeometry().center();
        // Centres may differ by up to 2 in Manhattan distance, which allows for rounding.
        QVERIFY2(desvio.manhattanLength() <= 2,
                 qPrintable(u"%1,%2"_s.arg(desvio.x()).arg(desvio.y())));
        w.findChild<QPushButton*>(u"btnCerrar"_s)->click();
        QVERIFY(!w.isVisible());
    }

    void botones_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("pista");
        auto fila = [](const char* n, const QString& t, const QString& p) {
            QTest::newRow(n) << QString::fromLatin1(n) << t << p;
        };
        fila("btnVistaPrevia", QStringLiteral("&Vista  Previa"), {});
        fila("btnExportar", QStringLiteral("E&xportar Búsqueda"), {});
        fila("btnListarAnalisis", QStringLiteral("&Listar Todos"),
             QStringLiteral("Mostrar Análisis Existentes"));
        fila("btnBusquedaFiltrada", QStringLiteral("&Búsqueda Filtrada"), {});
        fila("btnOk", QStringLiteral("&Trasladar al Dictagro"), {});
        fila("btnEliminar", QStringLiteral("&Eliminar"), {});
        fila("btnEliminarTodos", QStringLiteral("Eliminar T&odos"), {});
        fila("btnCerrar", QStringLiteral("&Cerrar"), {});
    }
    void botones() {
        QFETCH(QString, nombre);
        QFETCH(QString, texto);
        QFETCH(QString, pista);
        Ventana v;
        // No samples are needed, since only the buttons are inspected.
        QVERIFY(v.abrir(false));
        auto* b = v.w->findChild<QPushButton*>(nombre);
        QVERIFY(b);
        QCOMPARE(b->text(), texto);
        QCOMPARE(b->toolTip(), pista);
        // Every button is 85 by 41 and enabled from the start, even with nothing listed.
        QCOMPARE(b->size(), QSize(85, 41));
        QVERIFY(b->isEnabled());
    }

    // The grid's columns: hidden ones, widths, the band row over the captions,
    // and the values as shown.
    void rejilla() {
        // Checks the grid's columns, its layout and how values are shown, then that the exported
        // table carries the same columns and typed values.
        Ventana v;
        QVERIFY(v.abrir());
        QTableView* r = v.rejilla();
        QHeaderView* h = r->horizontalHeader();
        QAbstractItemModel* m = r->model();
        QStringList visibles, ocultas;
        QList<int> anchos;
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString t = m->headerData(c, Qt::Horizontal).toString();
            // Hidden and visible columns are split by the header's state, with widths taken only
            // for the visible ones.
            if (h->isSectionHidden(c)) {
                ocultas << t;
            } else {
                visibles << t;
                anchos << h->sectionSize(c);
            }
        }
        QCOMPARE(visibles,
                 QStringList({u"Fecha"_s, u"Finca"_s, u"Lote"_s, u"Propietario"_s, u"pH"_s,
                              u"Acidez"_s, u"K"_s, u"Ca"_s, u"Mg"_s, u"P"_s, u"Cu"_s, u"Zn"_s,
                              u"Mn"_s, u"Fe"_s, u"Provincia"_s, u"Cantón"_s, u"Distrito"_s}));
        QCOMPARE(ocultas,
                 QStringList({u"Fa/Ha"_s, u"IDAnalisisSuelos"_s, u"Pais"_s, u"FC N"_s, u"FC P2O5"_s,
                              u"FC K2O"_s, u"FC MgO"_s, u"FC B2O3"_s, u"PRNT"_s, u"Saco FC"_s,
                              u"Saco NA"_s, u"Saco CaCO3"_s, u"Con Urea"_s}));
        // Pixel widths of the visible columns, in the same order as their titles.
        QCOMPARE(anchos, QList<int>({75, 100, 100, 100, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 100,
                                     100, 100}));
        // A fixed layout: columns cannot be moved, sorted or edited, and headers cannot be
        // clicked.
        QVERIFY(!h->sectionsMovable() && !h->sectionsClickable() && !r->isSortingEnabled());
        QCOMPARE(h->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(r->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The band row stands above the captions.
        QVERIFY(h->height() >= 2 * h->fontMetrics().height());

        // What the export and the print see is what the grid shows.
        const TablaExportable vacia = tablaDeBusqueda({});
        QStringList titulos;
        for (const ColumnaTabla& c : vacia.columnas)
            titulos << c.titulo;
        QCOMPARE(titulos, visibles);
        QList<int> anchosTabla;
        for (const ColumnaTabla& c : vacia.columnas)
            anchosTabla << c.ancho;
        QCOMPARE(anchosTabla, anchos);
        // Bands written as title:first column+count. cmol(+)/L covers the four columns from index
        // 5 (Acidez, K, Ca, Mg), mg/L the five from index 9 (P to Fe), and untitled bands cover
        // the rest.
        QStringList bandas;
        for (const BandaTabla& b : vacia.bandas)
            bandas
                << QStringLiteral("%1:%2+%3").arg(b.titulo).arg(b.primeraColumna).arg(b.columnas);
        QCOMPARE(bandas, QStringList({u":0+5"_s, u"cmol(+)/L:5+4"_s, u"mg/L:9+5"_s, u":14+3"_s}));

        v.boton("btnListarAnalisis")->click();
        const int a1 = v.filaDelLote(QStringLiteral("A1"));
        // N2 is a sample with missing values; it shows up only when listing every row.
        const int n2 = v.filaDelLote(QStringLiteral("N2"));
        QVERIFY(a1 >= 0 && n2 >= 0);
        QStringList fila;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!h->isSectionHidden(c)) fila << v.celda(a1, c);
        // Display forms: a day/month/year date, pH with two decimals, acidity with a thousands
        // separator, and values of zero as 0.0.
        QCOMPARE(fila, QStringList({u"01/03/2024"_s, u"LA PAZ"_s, u"A1"_s, u"SAN JUAN"_s, u"5.25"_s,
                                    u"1,234.5"_s, u"0.0"_s, u"3.0"_s, u"0.0"_s, u"0.0"_s, u"0.0"_s,
                                    u"0.0"_s, u"0.0"_s, u"0.0"_s, u"CARTAGO"_s, u"CENTRAL"_s,
                                    u"ORIENTAL"_s}));
        // Missing values stay blank.
        QCOMPARE(v.celda(n2, 0), QString());
        QCOMPARE(v.celda(n2, 5), QString());
        // A missing value leaves the cell blank, while the lot is still shown.
        QCOMPARE(v.celda(n2, kColLote), QStringLiteral("N2"));
        // Numbers centred, texts on the left.
        QCOMPARE(m->index(a1, 5).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignHCenter));
        // Alignment is read through the mask, so vertical flags do not affect the comparison.
        QCOMPARE(m->index(a1, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignLeft));

        // The exported line of the same row: numbers as numbers, dates as dates.
        const TablaExportable t = tablaDeBusqueda(listarAnalisis(v.base.dm).filas);
        // Seven rows: the five with values plus N1 and N2. The exported cells hold a QDate and
        // doubles rather than the grid's strings, so a spreadsheet receives real dates and
        // numbers.
        QCOMPARE(t.titulo, QStringLiteral("Lista de Análisis"));
        QCOMPARE(t.filas.size(), 7);
        const auto linea = std::ranges::find_if(t.filas, [](const QList<QVariant>& l) {
            return l[2] == QVariant(QStringLiteral("A1"));
        });
        QVERIFY(linea != t.filas.end());
        QCOMPARE((*linea)[0], QVariant(QDate(2024, 3, 1)));
        QCOMPARE((*linea)[4], QVariant(5.25));
        QCOMPARE((*linea)[5], QVariant(1234.5));
        QCOMPARE((*linea)[16], QVariant(QStringLiteral("ORIENTAL")));
        // In the spreadsheet number format ",0.0#" the comma turns on grouping and the decimals
        // show one or two places. The date column has no format string.
        QCOMPARE(t.columnas[4].formato, QStringLiteral(",0.0#;-,0.0#"));
        QCOMPARE(t.columnas[0].formato, QString());
    }

    // Text filters are upper-cased on entry and matched anywhere in the field, with % and _ as
    // wildcards and accents ignored in both directions. Empty text filters still leave out rows
    // with NULLs, so N1 and N2 never appear.
    void busquedaFiltrada_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<bool>("porFecha");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QStringList>("esperados");
        QTest::addColumn<QDate>("desdeMostrado");
        const QDate d1(2024, 3, 1), d2(2024, 3, 2), d3(2024, 3, 3), d5(2024, 3, 5);
        QTest::newRow("\"an\" finds AN anywhere")
            << u"cxtePropietario"_s << u"an"_s << false << d1 << d1
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1")} << d1;
        QTest::newRow("\"%\" matches any text")
            << u"cxtePropietario"_s << u"%"_s << false << d1 << d1 << kConValores << d1;
        QTest::newRow("\"_\" inside a pattern") << u"cxtePropietario"_s << u"n_j"_s << false << d1
                                                << d1 << QStringList{QStringLiteral("A1")} << d1;
        QTest::newRow("lower-case ñ finds Ñ") << u"cxtePropietario"_s << u"peñ"_s << false << d1
                                              << d1 << QStringList{QStringLiteral("B1")} << d1;
        QTest::newRow("without accents: \"pena\" finds PEÑA")
            << u"cxtePropietario"_s << u"pena"_s << false << d1 << d1
            << QStringList{QStringLiteral("B1")} << d1;
        QTest::newRow("an accent typed where none is stored")
            << u"cxtePropietario"_s << u"juán"_s << false << d1 << d1
            << QStringList{QStringLiteral("A1")} << d1;
        QTest::newRow("farm") << u"cxteFinca"_s << u"la paz"_s << false << d1 << d1
                              << QStringList{QStringLiteral("A1"), QStringLiteral("B1")} << d1;
        QTest::newRow("province") << u"cxteProvincia"_s << u"hered"_s << false << d1 << d1
                                  << QStringList{QStringLiteral("B1"), QStringLiteral("B2")} << d1;
        QTest::newRow("all empty: every row without NULLs")
            << u"cxteLote"_s << u""_s << false << d1 << d1 << kConValores << d1;
        // With the box unticked the dates play no part, even in an inverted range, and they are
        // shown as set.
        QTest::newRow("dates without the check box play no part")
            << u"cxteLote"_s << u""_s << false << d5 << d1 << kConValores << d5;
        QTest::newRow("one whole day")
            << u"cxteLote"_s << u""_s << true << d2 << d2
            << QStringList{QStringLiteral("A2"), QStringLiteral("B1")} << d2;
        QTest::newRow("both ends included")
            << u"cxteLote"_s << u""_s << true << d1 << d3
            << QStringList{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("B1"),
                           QStringLiteral("B2")}
            << d1;
        // When hasta is before desde, desde is moved to hasta, so only that single day is searched
        // and the moved date is what the field shows.
        QTest::newRow("\"hasta\" before \"desde\": moved to that single day")
            << u"cxteLote"_s << u""_s << true << d5 << d3 << QStringList{QStringLiteral("B2")}
            << d3;
        QTest::newRow("dates and a text together") << u"cxtePropietario"_s << u"san"_s << true << d1
                                                   << d2 << QStringList{QStringLiteral("A1")} << d1;
    }
    void busquedaFiltrada() {
        QFETCH(QString, campo);
        QFETCH(QString, tecleado);
        QFETCH(bool, porFecha);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        QFETCH(QStringList, esperados);
        QFETCH(QDate, desdeMostrado);
        Ventana v;
        QVERIFY(v.abrir());
        auto* texto = v.w->findChild<QLineEdit*>(campo);
        QVERIFY(texto);
        teclear(texto, tecleado);
        // The input upper-cases while typing, accented letters included.
        QCOMPARE(texto->text(), tecleado.toUpper());
        v.hijo<QCheckBox>("cxchkFecha")->setChecked(porFecha);
        v.hijo<QDateEdit>("cxdeDesde")->setDate(desde);
        v.hijo<QDateEdit>("cxdeHasta")->setDate(hasta);

        v.boton("btnBusquedaFiltrada")->click();
        QCOMPARE(v.lotesMostrados(), esperados);
        // The search may move desde; hasta is never changed.
        QCOMPARE(v.hijo<QDateEdit>("cxdeDesde")->date(), desdeMostrado);
        QCOMPARE(v.hijo<QDateEdit>("cxdeHasta")->date(), hasta);
        // No message when rows are found.
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    // A search without result says so and leaves the grid empty; a later one
    // replaces the result.
    void sinDatos_data() {
        QTest::addColumn<bool>("conMuestras");
        QTest::addColumn<QString>("boton");
        QTest::newRow("filtered, no match") << true << u"btnBusquedaFiltrada"_s;
        QTest::newRow("list all, empty table") << false << u"btnListarAnalisis"_s;
    }
    void sinDatos() {
        QFETCH(bool, conMuestras);
        QFETCH(QString, boton);
        Ventana v;
        QVERIFY(v.abrir(conMuestras));
        // Listing first shows that a later search with no result also clears a full grid.
        if (conMuestras) {
            v.boton("btnListarAnalisis")->click();
            QCOMPARE(v.filasMostradas(), 7);
        }
        // The owner filter matters only to the filtered search. Listing all over an empty table
        // finds nothing anyway.
        QTest::keyClicks(v.hijo<QLineEdit>("cxtePropietario"), QStringLiteral("nadie"));
        v.w->findChild<QPushButton*>(boton)->click();
        QCOMPARE(v.filasMostradas(), 0);
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>{Informacion(kSinDatos)});
        // The informational message does not close the dialog.
        QVERIFY(v.w->isVisible());
    }

    // A search whose statement fails shows the database's own text.
    void busquedaFalla_data() {
        QTest::addColumn<QString>("boton");
        QTest::newRow("filtered") << u"btnBusquedaFiltrada"_s;
        QTest::newRow("list all") << u"btnListarAnalisis"_s;
    }
    void busquedaFalla() {
        QFETCH(QString, boton);
        Ventana v;
        QVERIFY(v.abrir());
        // Dropping the table makes the next query fail with the server's own error.
        v.base.sql(u"drop table Analisis_Suelo"_s);
        v.w->findChild<QPushButton*>(boton)->click();
        QCOMPARE(v.filasMostradas(), 0);
        QCOMPARE(v.mensajes.mensajes().size(), 1);
        QCOMPARE(v.mensajes.mensajes()[0].tipo, Tipo::Error);
        // The server names the table in lower case.
        QVERIFY2(v.mensajes.mensajes()[0].texto.contains(u"Analisis_Suelo"_s, Qt::CaseInsensitive),
                 qPrintable(v.mensajes.mensajes()[0].texto));
        QVERIFY(v.w->isVisible());
    }

    // Listing ignores the filters and also finds rows with missing values.
    void listarTodos() {
        Ventana v;
        QVERIFY(v.abrir());
        // A text filter and the date box are set; listing all ignores both and returns every row,
        // N1 and N2 included.
        QTest::keyClicks(v.hijo<QLineEdit>("cxtePropietario"), QStringLiteral("nadie"));
        v.hijo<QCheckBox>("cxchkFecha")->setChecked(true);
        v.boton("btnListarAnalisis")->click();
        QCOMPARE(v.lotesMostrados(), kConValores + QStringList({u"N1"_s, u"N2"_s}));
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    // The grid reads page by page; scrolling to the end fetches the rest.
    void paginas() {
        // 600 rows, more than one page, inserted without any laboratory values.
        Ventana v;
        QVERIFY(v.abrir(false));
        llenarMuchas(v.base, 600);
        v.boton("btnListarAnalisis")->click();
        // The first fetch stops at one page.
        QCOMPARE(v.filasMostradas(), int(TBusquedaAnalisis::kPagina));
        QTableView* r = v.rejilla();
        // Scrolling to the bottom and processing events lets the view ask the model for the next
        // page, up to ten rounds, until all 600 rows are in.
        for (int i = 0; i < 10 && v.filasMostradas() < 600; ++i) {
            r->scrollToBottom();
            QCoreApplication::processEvents();
        }
        QCOMPARE(v.filasMostradas(), 600);
        // The last row's Finca is "F", as llenarMuchas wrote it, which shows the final page came
        // in whole.
        QCOMPARE(v.celda(599, 1), QStringLiteral("F"));
    }

    void trasladar_data() {
        QTest::addColumn<QString>("loteClic"); // empty: no click
        QTest::addColumn<bool>("modal");
        QTest::newRow("clicked row") << u"B2"_s << false;
        QTest::newRow("another clicked row") << u"A2"_s << false;
        QTest::newRow("no click: the first row") << u""_s << false;
        QTest::newRow("from exec(), as the main window opens it") << u"B1"_s << true;
    }
    void trasladar() {
        QFETCH(QString, loteClic);
        QFETCH(bool, modal);
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        // Without a click the transfer takes row 0.
        const int fila = loteClic.isEmpty() ? 0 : v.filaDelLote(loteClic);
        QVERIFY(fila >= 0);
        if (!loteClic.isEmpty()) v.clic(fila);
        const QString lote = v.celda(fila, kColLote);

        // Hidden, then reopened modally through exec() as the main window opens it. The queued
        // click runs inside that loop, and exec returns Accepted.
        if (modal) {
            v.w->hide();
            QTimer::singleShot(0, v.w.get(), [&] { v.boton("btnOk")->click(); });
            QCOMPARE(v.w->exec(), int(QDialog::Accepted));
        } else {
            v.boton("btnOk")->click();
            // Without exec, the result is read from the dialog after the click.
            QCOMPARE(v.w->result(), int(QDialog::Accepted));
        }
        QVERIFY(!v.w->isVisible());
        QVERIFY(v.w->elegido());
        const DatosAnalisis& d = *v.w->elegido();
        QCOMPARE(d.Lote, lote);
        // The seeded sample is found by its lot, so the transferred fields can be compared with
        // what was stored.
        const auto m = std::ranges::find_if(
            kMuestras, [&](const Muestra& x) { return QString::fromUtf16(x.lote) == lote; });
        QVERIFY(m != std::end(kMuestras));
        QCOMPARE(d.Propietario, QString::fromUtf16(m->propietario));
        QCOMPARE(d.Fecha, m->fecha);
        QCOMPARE(d.pH, m->pH);
        QCOMPARE(d.Acidez, m->acidez);
        // The stored 40 comes back as a double.
        QCOMPARE(d.FanegasxHectarea, 40.0);
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    void trasladarSinFilas() {
        // With nothing listed, Trasladar reports an error, keeps the dialog open and chooses
        // nothing.
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnOk")->click();
        QCOMPARE(v.mensajes.mensajes(),
                 QList<Mensaje>{Error(QStringLiteral("No hay análisis disponible"))});
        QVERIFY(v.w->isVisible());
        QVERIFY(!v.w->elegido());
        QVERIFY(!v.w->PuedeCerrar());
    }

    // Only "&Cerrar" and Esc close it (cancelled); every other way is refused.
    void cerrar_data() {
        QTest::addColumn<bool>("conEsc");
        QTest::newRow("Cerrar") << false;
        QTest::newRow("Esc") << true;
    }
    // Closing, rejecting, accepting and done() are all refused while the dialog is open. Only
    // Cerrar, or Esc inside exec's loop, closes it as Rejected.
    void cerrar() {
        QFETCH(bool, conEsc);
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        TfrmBuscarAnalisis& w = *v.w;
        // close() reports the refusal; the calls after it must not hide the window either.
        QVERIFY(!w.close());
        w.reject();
        w.accept();
        w.done(QDialog::Accepted);
        QVERIFY(w.isVisible());
        QVERIFY(!w.PuedeCerrar());

        if (conEsc) {
            w.hide();
            // Esc goes to the grid from inside exec's loop, and exec returns Rejected.
            QTimer::singleShot(0, &w, [&] { QTest::keyClick(v.rejilla(), Qt::Key_Escape); });
            QCOMPARE(w.exec(), int(QDialog::Rejected));
        } else {
            v.boton("btnCerrar")->click();
            QCOMPARE(w.result(), int(QDialog::Rejected));
        }
        QVERIFY(!w.isVisible());
        // After a proper close PuedeCerrar turns true, and still no analysis is chosen.
        QVERIFY(w.PuedeCerrar());
        QVERIFY(!w.elegido());
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    void eliminarSeleccionados_data() {
        QTest::addColumn<bool>("respuesta");
        QTest::newRow("yes: exactly those three") << true;
        QTest::newRow("no: nothing") << false;
    }
    // Three rows are selected, N2 with its missing values among them, and Eliminar is answered yes
    // or no.
    void eliminarSeleccionados() {
        QFETCH(bool, respuesta);
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        const QStringList elegidos{QStringLiteral("A2"), QStringLiteral("B2"),
                                   QStringLiteral("N2")};
        // The first click is plain to start a new selection; the Ctrl clicks add the other two.
        v.clic(v.filaDelLote(elegidos[0]));
        v.clic(v.filaDelLote(elegidos[1]), Qt::ControlModifier);
        v.clic(v.filaDelLote(elegidos[2]), Qt::ControlModifier);
        QCOMPARE(v.rejilla()->selectionModel()->selectedRows().size(), 3);

        v.mensajes.responder(respuesta);
        v.boton("btnEliminar")->click();
        // A single confirmation, with the same text whatever the answer.
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>{Confirmacion(kConfirmarSeleccionados)});
        QStringList quedan = kConValores + QStringList({u"N1"_s, u"N2"_s});
        if (respuesta)
            for (const QString& l : elegidos)
                quedan.removeOne(l);
        // With yes the grid is refreshed without the three rows; with no everything stays. The
        // table's row count matches the grid either way.
        QCOMPARE(v.lotesMostrados(), quedan);
        QCOMPARE(v.base.filas(), int(quedan.size()));
    }

    void eliminarTodos_data() {
        QTest::addColumn<QString>("provincia"); // empty: no search before
        QTest::addColumn<bool>("respuesta");
        QTest::addColumn<int>("quedan");
        // The province filter finds two rows, so a yes leaves 5 of 7. Before any search nothing is
        // listed and nothing is deleted, yet the question is still asked.
        QTest::newRow("listed rows, yes") << u"heredia"_s << true << 5;
        QTest::newRow("listed rows, no") << u"heredia"_s << false << 7;
        QTest::newRow("before any search") << u""_s << true << 7;
    }
    void eliminarTodos() {
        QFETCH(QString, provincia);
        QFETCH(bool, respuesta);
        QFETCH(int, quedan);
        Ventana v;
        QVERIFY(v.abrir());
        if (!provincia.isEmpty()) {
            QTest::keyClicks(v.hijo<QLineEdit>("cxteProvincia"), provincia);
            v.boton("btnBusquedaFiltrada")->click();
            QCOMPARE(v.filasMostradas(), 2);
        }
        v.mensajes.responder(respuesta);
        v.boton("btnEliminarTodos")->click();
        // After deleting every listed row the grid is empty without a message.
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>{Confirmacion(kConfirmarTodos)});
        QCOMPARE(v.base.filas(), quedan);
        // The grid is empty after a yes or when nothing was listed; otherwise the two rows stay.
        QCOMPARE(v.filasMostradas(), respuesta || provincia.isEmpty() ? 0 : 2);
        QVERIFY(v.w->isVisible());
    }

    // Also the rows the grid has not fetched yet are listed, so deleted.
    void eliminarTodosMasAllaDeLaPagina() {
        Ventana v;
        QVERIFY(v.abrir(false));
        // Forty rows more than one page, so some are never fetched by the grid.
        llenarMuchas(v.base, int(TBusquedaAnalisis::kPagina) + 40);
        v.boton("btnListarAnalisis")->click();
        // Only one page is in the grid, yet every row in the table is deleted.
        QCOMPARE(v.filasMostradas(), int(TBusquedaAnalisis::kPagina));
        v.boton("btnEliminarTodos")->click();
        QCOMPARE(v.base.filas(), 0);
        QCOMPARE(v.filasMostradas(), 0);
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>{Confirmacion(kConfirmarTodos)});
    }

    // A failing delete shows its own text and the list is still refreshed.
    void eliminarFalla() {
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        // A trigger that aborts deleting lot B1, written in PL/pgSQL on PostgreSQL and in the
        // other backend's trigger syntax otherwise.
        if (pruebaEnPostgres()) {
            v.base.sql(
                QStringLiteral("create function no_borrar() returns trigger language plpgsql "
                               "as $$ begin if old.Lote = 'B1' then raise exception 'B1 "
                               "protegido'; end if; return old; end $$"));
            v.base.sql(QStringLiteral("create trigger no_borrar before delete on Analisis_Suelo "
                                      "for each row execute function no_borrar()"));
        } else {
            v.base.sql(QStringLiteral("create trigger no_borrar before delete on Analisis_Suelo "
                                      "when old.Lote = 'B1' begin select raise(abort, 'B1 "
                                      "protegido'); end"));
        }
        // A1, B1 and B2 are selected, and only B1's delete fails.
        v.clic(v.filaDelLote(QStringLiteral("A1")));
        v.clic(v.filaDelLote(QStringLiteral("B1")), Qt::ControlModifier);
        v.clic(v.filaDelLote(QStringLiteral("B2")), Qt::ControlModifier);
        v.boton("btnEliminar")->click();
        // The confirmation first, then the error carrying the trigger's text.
        QCOMPARE(v.mensajes.mensajes().size(), 2);
        QCOMPARE(v.mensajes.mensajes()[1].tipo, Tipo::Error);
        QVERIFY2(v.mensajes.mensajes()[1].texto.contains(QStringLiteral("B1 protegido")),
                 qPrintable(v.mensajes.mensajes()[1].texto));
        // The refreshed list has lost A1 and B2 and kept B1, so the other deletes went through
        // despite the failure.
        QCOMPARE(v.lotesMostrados(), QStringList({u"A2"_s, u"B1"_s, u"C1"_s, u"N1"_s, u"N2"_s}));
    }

    // The whole result goes to an .xlsx file, which is then opened; nothing
    // is said on success.
    void exportar() {
        // 600 rows with only one page in the grid, to show that the export reads every row.
        Ventana v;
        QVERIFY(v.abrir(false));
        llenarMuchas(v.base, 600);
        v.boton("btnListarAnalisis")->click();
        QVERIFY(v.filasMostradas() < 600);
        // Removed with its contents when the test ends.
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(QStringLiteral("lista.xlsx"));
        ExportacionGrabada e(ruta);
        v.boton("btnExportar")->click();

        // Exactly one save-dialog request, carrying its filter and default extension.
        QCOMPARE(e.pedidos.size(), 1);
        QCOMPARE(e.pedidos[0].filtro, QStringLiteral("Microsoft Excel (.xlsx)|*.xlsx"));
        QCOMPARE(e.pedidos[0].extensionDefecto, QStringLiteral("xlsx"));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(4), QByteArray("PK\x03\x04", 4)); // a zip container
        // The written path goes to the opener once.
        QCOMPARE(e.abiertos, QStringList{ruta});
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
        // Every row was read for it, not only the first page.
        QCOMPARE(v.filasMostradas(), 600);
    }

    void exportarFalla_data() {
        // Two failures. A path inside missing folders cannot be written, so the opener is never
        // called. A writable path whose opener returns false still has its file written.
        QTest::addColumn<bool>("escribible");
        QTest::addColumn<bool>("abre");
        QTest::newRow("file cannot be written") << false << true;
        QTest::newRow("no associated application") << true << false;
    }
    void exportarFalla() {
        QFETCH(bool, escribible);
        QFETCH(bool, abre);
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(escribible ? QStringLiteral("lista.xlsx")
                                                         : QStringLiteral("no/existe/lista.xlsx"));
        ExportacionGrabada e(ruta, abre);
        v.boton("btnExportar")->click();
        QCOMPARE(v.mensajes.mensajes().size(), 1);
        const Mensaje m = v.mensajes.mensajes()[0];
        // A written file that no program opened is no error: the user is told
        // where it was saved.
        QCOMPARE(m.tipo, escribible ? Tipo::Informacion : Tipo::Error);
        // Some text is shown in either case.
        QVERIFY(!m.texto.isEmpty());
        QCOMPARE(e.abiertos, escribible ? QStringList{ruta} : QStringList());
        // When the opener refuses, the message names the path with native separators and says
        // where the file was saved, and the file is not empty.
        if (!abre) {
            QVERIFY2(m.texto.contains(QDir::toNativeSeparators(ruta)), qPrintable(m.texto));
            QVERIFY2(m.texto.contains(QStringLiteral("se guardó")), qPrintable(m.texto));
            QVERIFY(QFileInfo(ruta).size() > 0);
        }
        QVERIFY(v.w->isVisible());
    }

    void exportarCancelado() {
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        // An empty path from the chooser acts as a cancelled dialog: nothing is written, opened or
        // said.
        ExportacionGrabada e{QString()};
        v.boton("btnExportar")->click();
        QCOMPARE(e.pedidos.size(), 1);
        QVERIFY(e.abiertos.isEmpty());
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    // The preview comes up modally over the window, and the window stays.
    void vistaPrevia() {
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        QString vista;
        // Queued so it runs inside the preview's modal loop. It records the class of the active
        // modal widget and rejects it, which ends the loop; if no preview came up, vista stays
        // empty and the comparison fails.
        QTimer::singleShot(0, v.w.get(), [&] {
            if (auto* d = qobject_cast<VistaPreviaTabla*>(QApplication::activeModalWidget())) {
                vista = QString::fromLatin1(d->metaObject()->className());
                d->reject();
            }
        });
        v.boton("btnVistaPrevia")->click();
        QCOMPARE(vista, QStringLiteral("VistaPreviaTabla"));
        QVERIFY(v.w->isVisible());
        QCOMPARE(v.mensajes.mensajes(), QList<Mensaje>());
    }

    // "&Historial del Lote": the chosen rows of one lot charted by date, the
    // chosen value beside its critical level.
    void historialLote() {
        Ventana v;
        QVERIFY(v.abrir());
        // Two more rows for lot A1, one dated before the seeded row and one after, so the chart
        // has three points.
        v.base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, pH) "
                                  "values ('2025-03-01', 'SAN JUAN', 'A1', 5.6)"));
        v.base.sql(QStringLiteral("insert into Analisis_Suelo (Fecha, Propietario, Lote, pH) "
                                  "values ('2023-03-01', 'SAN JUAN', 'A1', 4.8)"));
        v.boton("btnListarAnalisis")->click();
        bool primera = true;
        // Every A1 row is selected: the first with a plain click, the rest with Ctrl.
        for (int f = 0; f < v.filasMostradas(); ++f) {
            if (v.celda(f, kColLote) != QStringLiteral("A1")) continue;
            v.clic(f, primera ? Qt::NoModifier : Qt::ControlModifier);
            primera = false;
        }
        QStringList puntos;
        QString nivel;
        // Repeats every 10 ms, because the history dialog may not be up at the first tick. It
        // stops once the dialog is visible, so the lambda runs its body only once.
        QTimer reloj;
        QObject::connect(&reloj, &QTimer::timeout, [&] {
            auto* h = qobject_cast<TfrmHistorialLote*>(QApplication::activeModalWidget());
            if (!h || !h->isVisible()) return;
            reloj.stop();
            // Index 0 of the value list is pH.
            h->findChild<QComboBox*>(QStringLiteral("cbValor"))->setCurrentIndex(0); // pH
            const auto series =
                h->findChild<QChartView*>(QStringLiteral("grfHistorial"))->chart()->series();
            // Series 0 holds the values, with x in milliseconds since the epoch, turned back into
            // ISO dates. Series 1 is the critical-level line, read by its name and first y.
            for (const QPointF& p : qobject_cast<QLineSeries*>(series[0])->points())
                puntos
                    << QDateTime::fromMSecsSinceEpoch(qint64(p.x())).date().toString(Qt::ISODate) +
                           QLatin1Char('=') + QString::number(p.y());
            nivel = series[1]->name() + QLatin1Char('=') +
                    QString::number(qobject_cast<QLineSeries*>(series[1])->at(0).y());
            h->findChild<QPushButton*>(QStringLiteral("btnCerrar"))->click();
        });
        reloj.start(10);
        v.boton("btnHistorialLote")->click();
        // The points come out in date order, whatever order the rows were inserted or selected in.
        QCOMPARE(puntos,
                 (QStringList{QStringLiteral("2023-03-01=4.8"), QStringLiteral("2024-03-01=5.25"),
                              QStringLiteral("2025-03-01=5.6")}));
        QCOMPARE(nivel, QStringLiteral("Nivel crítico=5.5"));
        QVERIFY(v.mensajes.mensajes().isEmpty());
    }

    // Rows of two lots have no one history: said, and no chart.
    void historialDeDosLotes() {
        // A1 and A2 are different lots, so the history refuses, and the error is the only message.
        Ventana v;
        QVERIFY(v.abrir());
        v.boton("btnListarAnalisis")->click();
        v.clic(v.filaDelLote(QStringLiteral("A1")));
        v.clic(v.filaDelLote(QStringLiteral("A2")), Qt::ControlModifier);
        v.boton("btnHistorialLote")->click();
        QCOMPARE(v.mensajes.mensajes(),
                 QList<Mensaje>{Error(QStringLiteral("Los análisis seleccionados deben ser de un "
                                                     "mismo propietario y lote."))});
    }
};

// Builds main() with a QApplication for these widget tests.
QTEST_MAIN(TstBuscarAnalisis)
#include "tst_buscaranalisis.moc"
