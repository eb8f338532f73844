// The interpretation report: the fill step, the page read back from its PDF,
// the preview window driven offscreen and `dictagro-cli reporte`.

#include "LocaleUnderTest.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "common/DialogoArchivo.h"
#include "interpretation/Recalculo.h"
#include "mainwindow/UFormulador.h"
#include "numbers/NumberText.h"
#include "preview/UQrpVistaPrevia.h"
#include "reporting/UQRDictagro.h"

#include <QtTest>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Result of one child-process run; the default value (codigo -1, both streams empty) stands for a
// run that did not end normally.
struct Proceso {
    int codigo = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 60 seconds. A program that fails to start, times out or crashes gives the default
// Proceso, so the PDF readers below get empty text and their checks fail instead of hanging. Both
// streams are read only after the program has finished.
Proceso Ejecutar(const QString& programa, const QStringList& argumentos) {
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// -layout keeps the words placed as on the page, and the path "-" sends the text to standard
// output. The result is an empty string when pdftotext cannot be run.
QString TextoPdf(const QString& ruta) {
    return QString::fromUtf8(Ejecutar(u"pdftotext"_s, {u"-layout"_s, ruta, u"-"_s}).out);
}

// pdfinfo pads its labels with spaces, so callers match whole padded lines such as "Pages:
// 1\n" exactly.
QString InfoPdf(const QString& ruta) {
    return QString::fromUtf8(Ejecutar(u"pdfinfo"_s, {ruta}).out);
}

// The inputs as `interpretar` applies them: the first recalculation of the
// window, then each NOMBRE=VALOR as one change and one recalculation.
std::unique_ptr<Recalculo> Recalculado(const QStringList& cambios) {
    // The changes are applied in the order given, so a later change to the same input overrides an
    // earlier one.
    std::vector<Cambio> lista;
    for (const QString& c : cambios) {
        // "NOMBRE=VALOR" splits into a name and a number text. A missing part comes back from
        // value() as an empty string.
        const QStringList partes = c.split(u'=');
        const auto e = Campos::buscarEntrada(partes.value(0).toStdString());
        const auto v = NumberText::textToFloat(partes.value(1).toStdString());
        // An unknown input name or an unreadable number stops the whole run, because a broken
        // fixture would make every later comparison meaningless.
        if (!e || !v) qFatal("bad fixture %s", qPrintable(c));
        lista.push_back({*e, *v});
    }
    // Each call builds a new Recalculo, so no test sees the inputs of another.
    auto r = std::make_unique<Recalculo>();
    interpretar(*r, lista);
    return r;
}

// An analysis whose values take every display format: thousands, negative
// differences, a percentage above 1,000%.
const QStringList kAnalisis = {
    u"cxceIntProduccion_FaHa=45"_s, u"cxceIntRA_Acidez=4"_s,     u"cxceIntRA_Calcio=3.5"_s,
    u"cxceIntRA_Fosforo=12"_s,      u"cxceIntRA_Potasio=0.35"_s, u"cxceIntRA_Magnesio=1.2"_s,
    u"cxceIntFC_Nitrogeno=10"_s,    u"cxceIntFC_P2O5=30"_s,      u"cxceIntFC_K2O=10"_s,
    u"cxceIntFC_MgO=4"_s,           u"cxceIntFC_B2O3=0.2"_s};

// Values as long as a lab will ever see, to show that none spills out of its box.
const QStringList kValoresLargos = {u"cxceIntProduccion_FaHa=99999"_s,
                                    u"cxceIntRA_Acidez=-1234.56"_s,
                                    u"cxceIntRA_Calcio=98765.43"_s,
                                    u"cxceIntRA_Fosforo=12345.6"_s,
                                    u"cxceIntRA_Potasio=0.01"_s,
                                    u"cxceIntRA_Magnesio=0.02"_s,
                                    u"cxceIntFC_Nitrogeno=0.01"_s,
                                    u"cxceIntFC_P2O5=0.01"_s,
                                    u"cxceIntFC_K2O=0.01"_s,
                                    u"cxceIntFC_MgO=0.01"_s,
                                    u"cxceIntFC_B2O3=0.01"_s,
                                    u"cxceIntPRNT=1"_s,
                                    u"cxceIntFC_Sc_Kg=1"_s,
                                    u"cxceIntNA_Sc_Kg=1"_s,
                                    u"cxceIntCaCO3_Sc_Kg=1"_s};

// Fills a fresh report from the texts that r displays and returns it. Any error text from
// LlenarReporte aborts the run. Only the boxes are filled: the soil levels and the chart of
// supplies are set by the callers themselves.
TQRDictagro Lleno(const Recalculo& r) {
    TQRDictagro reporte;
    const QString error = LlenarReporte(reporte, textosDe(r));
    if (!error.isEmpty()) qFatal("%s", qPrintable(error));
    return reporte;
}

// One word as pdftotext -bbox places it. The box runs from (xMin, yMin) to (xMax, yMax), in the
// same points as EnPuntos, so the two can be compared with contains().
struct Palabra {
    QString texto;
    QRectF caja; // points
};

// Parses the XHTML written by pdftotext -bbox and keeps only <word> elements. readElementText
// reads through the element's end tag, so the loop resumes after it. If the tool fails, the input
// is empty and the list comes back empty.
QList<Palabra> PalabrasPdf(const QString& ruta) {
    QList<Palabra> palabras;
    QXmlStreamReader r(Ejecutar(u"pdftotext"_s, {u"-bbox"_s, ruta, u"-"_s}).out);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"word") continue;
        const auto a = r.attributes();
        const QPointF arriba(a.value("xMin"_L1).toDouble(), a.value("yMin"_L1).toDouble());
        const QPointF abajo(a.value("xMax"_L1).toDouble(), a.value("yMax"_L1).toDouble());
        palabras.append({r.readElementText(), QRectF(arriba, abajo)});
    }
    return palabras;
}

// A box of the report on the PDF page, in points.
QRectF EnPuntos(const QRectF& caja) {
    // Report boxes are laid out relative to the area inside the margin, so they are first shifted
    // by kMargen and then scaled by 72/96 = 0.75. For example, a width of 96 comes out as 72
    // points.
    const double k = 72.0 / 96.0;
    const QRectF r = caja.translated(TQRDictagro::kMargen, TQRDictagro::kMargen);
    return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
}

// Calls f with the preview as soon as it is shown modally, then closes it.
class AlMostrarse {
public:
    // Showing the preview modally blocks the test until the preview closes, so this timer fires
    // every 10 ms inside that modal loop. A tick with no visible preview as the active modal
    // widget does nothing. A tick that finds one counts it, runs f and closes it, which lets the
    // call that opened it return. The lambda captures this, so the watcher must stay in place
    // while armed.
    explicit AlMostrarse(std::function<void(TQrpVistaPrevia&)> f) {
        QObject::connect(&reloj_, &QTimer::timeout, [this, f = std::move(f)] {
            auto* v = qobject_cast<TQrpVistaPrevia*>(QApplication::activeModalWidget());
            if (!v || !v->isVisible()) return;
            ++vistas_;
            f(*v);
            v->close();
        });
        reloj_.start(10);
    }
    // How many previews f has handled, which stays 0 when no preview was ever shown.
    int vistas() const { return vistas_; }

private:
    QTimer reloj_;
    int vistas_ = 0;
};

// Returns null if the preview has no spin box with that object name.
QSpinBox* Zoom(TQrpVistaPrevia& v) {
    return v.findChild<QSpinBox*>(u"btnSEZoom"_s);
}

// Selecting everything first makes the typed digits replace the current value instead of being
// appended to it. Return then commits the entry the way a user would.
void Teclear(QSpinBox* caja, const QString& texto) {
    caja->setFocus();
    caja->selectAll();
    QTest::keyClicks(caja, texto);
    QTest::keyClick(caja, Qt::Key_Return);
}

} // namespace

// All PDFs go into one temporary directory that lasts for the whole run. muestra is the sample
// report built once in initTestCase and shared by every test that does not need inputs of its own.
class TstReporte : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The report of kAnalisis with its soil levels and supplies chart set, as the CLI prints it.
    TQRDictagro muestra;
    // The recalculation muestra was filled from. It is kept for the whole run, and suelo and
    // aportes are derived from it.
    std::unique_ptr<Recalculo> rMuestra;

    // Tests that reuse a file name overwrite the earlier file, which each of them writes again
    // before reading it.
    QString Ruta(const QString& nombre) const { return dir.filePath(nombre); }

    // A preview of the sample analysis, shown and fitted.
    QPointer<TQrpVistaPrevia> Mostrar() {
        // The preview gets no parent, so the caller deletes it. The QPointer turns null if the
        // window deletes itself, which cerrarLibera relies on. A window that is never exposed
        // aborts the run, because every later check would depend on it.
        QPointer<TQrpVistaPrevia> v = new TQrpVistaPrevia(muestra);
        v->show();
        if (!QTest::qWaitForWindowExposed(v)) qFatal("preview not shown");
        return v;
    }

private slots:
    // The locale check and the appearance come first, before any number is formatted or any widget
    // is built. muestra is then filled, and its soil levels and chart are added from the same
    // recalculation. The skip at the end skips every test when pdftotext is missing, although only
    // pdftotext is looked up, not pdfinfo, pdffonts or pdfimages.
    void initTestCase() {
        verifyLocaleUnderTest();
        aplicarApariencia(*qApp);
        QVERIFY(dir.isValid());
        rMuestra = Recalculado(kAnalisis);
        muestra = Lleno(*rMuestra);
        muestra.suelo = NivelesSuelo::interpretar(*rMuestra, NivelesCriticos::fabrica());
        muestra.aportes = Aportes::de(*rMuestra);
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils (pdftotext, pdfinfo) are needed to read the PDF back");
    }

    // --- The layout -------------------------------------------------------

    void cajas() {
        // The expected boxes are every output field plus the inputs whose id comes before RA_pH.
        // Both lists are sorted, so the order of cajas() does not matter, but a duplicate or
        // missing name does.
        QStringList esperadas;
        for (const CampoSalida& s : Campos::salidas())
            esperadas << QString::fromUtf8(s.nombre.data(), s.nombre.size());
        for (const CampoEntrada& e : Campos::entradas())
            if (e.id < Entrada::RA_pH) // the additional elements are not printed
                esperadas << QString::fromUtf8(e.nombre.data(), e.nombre.size());
        QStringList nombres;
        for (const auto& c : TQRDictagro::cajas())
            nombres << c.nombre;
        // 72 boxes in all. A box added or dropped fails here before the name comparison.
        QCOMPARE(nombres.size(), 72);
        nombres.sort();
        esperadas.sort();
        QCOMPARE(nombres, esperadas);

        // Inside the interpretation band, and no box over another.
        const QRectF banda(0, 60 + 37, TQRDictagro::kAncho, 480);
        const auto cajas = TQRDictagro::cajas();
        // Starting j at i + 1 checks each unordered pair once, which is 72 × 71 / 2 = 2,556 pairs.
        for (size_t i = 0; i < cajas.size(); ++i) {
            QVERIFY2(banda.contains(cajas[i].rect), qPrintable(cajas[i].nombre));
            for (size_t j = i + 1; j < cajas.size(); ++j)
                QVERIFY2(!cajas[i].rect.intersects(cajas[j].rect),
                         qPrintable(cajas[i].nombre + u" / "_s + cajas[j].nombre));
        }

        // A report that was never filled shows "0" in every box and has a non-empty description. A
        // name that is not a box, such as cxceIntRA_pH, gives nullopt and not an empty text.
        const TQRDictagro nuevo;
        for (const auto& c : cajas)
            QCOMPARE(nuevo.texto(c.nombre), u"0"_s);
        QVERIFY(!nuevo.qrpmIntDescripcion.isEmpty());
        QCOMPARE(nuevo.texto(u"cxceIntRA_pH"_s), std::nullopt);
    }

    // --- The fill step ----------------------------------------------------

    void llenar_data() {
        // Each row gives the changes applied after the first recalculation, one box and its exact
        // text on paper. An empty change list means the window's defaults.
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        const QStringList defecto;
        QTest::newRow("default production") << defecto << u"cxceIntProduccion_FaHa"_s << u"40"_s;
        QTest::newRow("default PRNT") << defecto << u"cxceIntPRNT"_s << u"80"_s;
        QTest::newRow("default sack of lime") << defecto << u"cxceIntCaCO3_Sc_Kg"_s << u"45"_s;
        QTest::newRow("default acidity, two decimals")
            << defecto << u"cxceIntRA_Acidez"_s << u"0.00"_s;
        QTest::newRow("default formula, one decimal")
            << defecto << u"cxceIntFC_Nitrogeno"_s << u"0.0"_s;
        QTest::newRow("default nitrate dose rounded")
            << defecto << u"cxceIntFRNA_KgHa_K2O"_s << u"627"_s;
        QTest::newRow("default difference in percent")
            << defecto << u"cxceIntNR_Dif_N"_s << u"-100%"_s;
        QTest::newRow("default boron, optional decimal")
            << defecto << u"cxceIntNR_B2O3"_s << u"2.48"_s;
        QTest::newRow("default negative rounded") << defecto << u"cxceIntNR_DK2O_B2O3"_s << u"-2"_s;
        // Thousands take a comma and decimals a point, so an acidity of 4 leads to a liming of
        // 4000 kg/ha that is printed as "4,000.0".
        QTest::newRow("liming in thousands")
            << QStringList{u"cxceIntRA_Acidez=4"_s} << u"cxceIntKgCaCO3_Ha"_s << u"4,000.0"_s;
        QTest::newRow("production in thousands") << QStringList{u"cxceIntProduccion_FaHa=4000"_s}
                                                 << u"cxceIntProduccion_FaHa"_s << u"4,000"_s;
        // The potassium input has two decimals on paper, so 0.355 is rounded to "0.36" and not cut
        // to "0.35".
        QTest::newRow("input rounded to its format")
            << QStringList{u"cxceIntRA_Potasio=0.355"_s} << u"cxceIntRA_Potasio"_s << u"0.36"_s;
        QTest::newRow("formula with two decimals")
            << QStringList{u"cxceIntFC_P2O5=10.25"_s} << u"cxceIntFC_P2O5"_s << u"10.25"_s;
        QTest::newRow("percentage above a thousand")
            << kAnalisis << u"cxceIntNR_Dif_P2O5"_s << u"1,076%"_s;
        QTest::newRow("sacks of the formula")
            << kAnalisis << u"cxceIntFRFC_ScHa_K2O"_s << u"19.4"_s;
    }
    // A successful fill returns an empty error and clears qrpmIntDescripcion, which a report that
    // has never been filled has as non-empty (see cajas).
    void llenar() {
        QFETCH(QStringList, cambios);
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        const auto r = Recalculado(cambios);
        TQRDictagro reporte;
        QCOMPARE(LlenarReporte(reporte, textosDe(*r)), QString());
        QCOMPARE(reporte.texto(caja), texto);
        QCOMPARE(reporte.qrpmIntDescripcion, QString());
    }

    // TextosMostrados is a callable from box name to optional text. Wrapping the real one so that
    // it answers nullopt for cxceIntScHa imitates a field that cannot be found, and the error must
    // name that field.
    void llenarSinCampo() {
        const auto r = Recalculado({});
        const TextosMostrados base = textosDe(*r);
        const TextosMostrados incompleta = [&](const QString& c) -> std::optional<QString> {
            if (c == u"cxceIntScHa") return std::nullopt;
            return base(c);
        };
        TQRDictagro reporte;
        QVERIFY(LlenarReporte(reporte, incompleta).contains(u"cxceIntScHa"));

        // The preview is not shown for a report that could not be filled.
        AlMostrarse vigia([](TQrpVistaPrevia&) {});
        QVERIFY(mostrarVistaPreviaReporte(incompleta, nullptr).contains(u"cxceIntScHa"));
        QCOMPARE(vigia.vistas(), 0);
    }

    // --- The page as a PDF --------------------------------------------------

    void pdf() {
        const QString ruta = Ruta(u"muestra.pdf"_s);
        QCOMPARE(muestra.guardarPdf(ruta), QString());

        const QString info = InfoPdf(ruta);
        // One page of 792 × 612 points: a letter sheet laid on its side.
        QVERIFY2(info.contains(u"Pages:           1\n"), qPrintable(info));
        QVERIFY2(info.contains(u"Page size:       792 x 612 pts (letter)"), qPrintable(info));
        QVERIFY2(info.contains(u"Title:           Interpretación y Recomendación de Fórmula"),
                 qPrintable(info));

        // Every font embedded, and the metric-compatible faces.
        const QStringList fuentes =
            QString::fromUtf8(Ejecutar(u"pdffonts"_s, {ruta}).out).split(u'\n').mid(2);
        int usadas = 0;
        for (const QString& f : fuentes) {
            if (f.isEmpty()) continue;
            ++usadas;
            QVERIFY2(f.startsWith(u"Liberation") || f.startsWith(u"Arial"), qPrintable(f));
            QVERIFY2(f.contains(u" yes "), qPrintable(f));
        }
        QVERIFY(usadas >= 3); // regular, bold, italic

        // The sample's captions and figures must all come out as text, including the current date
        // in dd/MM/yyyy. Each failure message carries the whole page text.
        const QString texto = TextoPdf(ruta);
        for (const QString& t :
             {u"ANALISIS QUIMICO DE SUELOS"_s, u"Interpretación y Recomendación de Fórmula"_s,
              u"Producción"_s, u"Resultados de análisis de suelo"_s,
              u"Nutrientes requeridos Kg/Ha"_s, u"Optimo para MgO"_s, u"Promedio"_s,
              u"Fórmula Completa"_s, u"Extracción por cosecha"_s, u"Fertilización recomendada"_s,
              u"Nitrato de Amonio"_s, u"Encalado"_s, u"Sacos/Ha"_s, u"Saco FC"_s, u"2,737.5"_s,
              u"1,076%"_s, u"-68%"_s, u"225.0"_s, QDate::currentDate().toString(u"dd/MM/yyyy")})
            QVERIFY2(texto.contains(t), qPrintable(t + u"\n"_s + texto));
        // The description's field name itself must never be printed.
        QVERIFY(!texto.contains(u"qrpmIntDescripcion"));
    }

    // Each box's text is on the page inside its own box: none is cut, none
    // is put in another box's place.
    void pdfValoresEnSuCaja_data() {
        QTest::addColumn<QStringList>("cambios");
        QTest::newRow("defaults") << QStringList();
        QTest::newRow("an analysis") << kAnalisis;
        QTest::newRow("longest values") << kValoresLargos;
    }
    // For each box, some single word on the page must equal the box's whole text and lie inside
    // the box widened by half a point on each side, to allow for rounding in pdftotext's
    // coordinates. A text that was cut, wrapped or drawn in another box's place finds no such
    // word.
    void pdfValoresEnSuCaja() {
        QFETCH(QStringList, cambios);
        const auto r = Recalculado(cambios);
        const TQRDictagro reporte = Lleno(*r);
        const QString ruta = Ruta(u"cajas.pdf"_s);
        // Every row writes the same cajas.pdf and overwrites the previous row's file.
        QCOMPARE(reporte.guardarPdf(ruta), QString());
        const QList<Palabra> palabras = PalabrasPdf(ruta);
        QVERIFY(!palabras.isEmpty());
        for (const auto& c : TQRDictagro::cajas()) {
            // Every box has a text after a fill, so dereferencing the optional is valid here.
            const QString texto = *reporte.texto(c.nombre);
            const QRectF caja = EnPuntos(c.rect).adjusted(-0.5, -0.5, 0.5, 0.5);
            bool dentro = false;
            for (const Palabra& p : palabras)
                dentro = dentro || (p.texto == texto && caja.contains(p.caja));
            QVERIFY2(dentro, qPrintable(c.nombre + u": "_s + texto));
        }
    }

    // One path runs through folders that do not exist. The other is the temporary directory
    // itself, a folder that cannot be opened as a file.
    void pdfNoEscribible_data() {
        QTest::addColumn<QString>("ruta");
        QTest::newRow("missing folder") << Ruta(u"no/existe/r.pdf"_s);
        QTest::newRow("a folder") << dir.path();
    }
    // The error must quote the path in the platform's own separators, and no regular file may be
    // left at that path.
    void pdfNoEscribible() {
        QFETCH(QString, ruta);
        const QString error = muestra.guardarPdf(ruta);
        QVERIFY2(error.contains(QDir::toNativeSeparators(ruta)), qPrintable(error));
        QVERIFY(!QFileInfo(ruta).isFile());
    }

    // --- The preview window -------------------------------------------------

    void vistaAjustada() {
        QPointer<TQrpVistaPrevia> v = Mostrar();
        QCOMPARE(v->windowTitle(), u"Vista Previa"_s);
        // The preview opens at a fixed size, and its four buttons are found by object name.
        QCOMPARE(v->size(), QSize(714, 573));
        for (const char* b : {"btnImprimir", "btnAjustar", "btnExportar", "btnCerrar"})
            QVERIFY2(v->findChild<QPushButton*>(QLatin1String(b)), b);

        // The fitted state: the page widget fits inside the viewport in both directions, and on at
        // least one of them the slack is at most 21. The spin box shows the zoom as a rounded
        // percentage, so a zoom of 0.634 shows as 63.
        auto ajustada = [&] {
            auto* area = v->findChild<QScrollArea*>(u"QRPreview1"_s);
            const QSize vista = area->maximumViewportSize();
            const QSize pagina = area->widget()->size();
            // The whole page is in sight and it touches two opposite sides.
            QVERIFY(pagina.width() <= vista.width() && pagina.height() <= vista.height());
            QVERIFY(vista.width() - pagina.width() <= 21 || vista.height() - pagina.height() <= 21);
            QCOMPARE(Zoom(*v)->value(), qRound(v->zoom() * 100));
        };
        ajustada();
        const int alMostrar = Zoom(*v)->value();
        QVERIFY(alMostrar > 10 && alMostrar < 100);

        // A typed zoom is lost at the next resize.
        Teclear(Zoom(*v), u"150"_s);
        QCOMPARE(v->zoom(), 1.5);
        v->resize(1000, 800);
        QTRY_VERIFY(Zoom(*v)->value() > alMostrar);
        ajustada();

        // After a typed 300, the Ajustar button alone must bring back the fitted state.
        Teclear(Zoom(*v), u"300"_s);
        QTest::mouseClick(v->findChild<QPushButton*>(u"btnAjustar"_s), Qt::LeftButton);
        ajustada();
        // The QPointer does not own the window, so it is deleted explicitly before the next test
        // opens another one.
        delete v;
    }

    // The rows show that only 2 to 2000 percent is applied. Entries of 0, 1, 2001 and 5000 leave
    // the fitted zoom in place.
    void zoomTecleado_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<double>("zoom"); // 0: the fitted zoom stays
        QTest::newRow("0 ignored") << u"0"_s << 0.0;
        QTest::newRow("1 ignored") << u"1"_s << 0.0;
        QTest::newRow("5000 ignored") << u"5000"_s << 0.0;
        QTest::newRow("2001 ignored") << u"2001"_s << 0.0;
        QTest::newRow("2 is the least") << u"2"_s << 0.02;
        QTest::newRow("2000 is the most") << u"2000"_s << 20.0;
        QTest::newRow("250") << u"250"_s << 2.5;
    }
    // The spin box keeps whatever number was typed, even one that is ignored. Only the zoom
    // applied to the page is limited, so after an ignored entry the box and the zoom can differ.
    void zoomTecleado() {
        QFETCH(QString, tecleado);
        QFETCH(double, zoom);
        QPointer<TQrpVistaPrevia> v = Mostrar();
        const double ajustado = v->zoom();
        Teclear(Zoom(*v), tecleado);
        QCOMPARE(Zoom(*v)->value(), tecleado.toInt());
        QCOMPARE(v->zoom(), zoom == 0 ? ajustado : zoom);
        delete v;
    }

    // A name with no extension gets ".pdf" added. A name that already ends in ".PDF" is written
    // unchanged, with no second extension. An empty choice stands for a cancelled dialog, and no
    // file is written.
    void exportar_data() {
        QTest::addColumn<QString>("elegido");
        QTest::addColumn<QString>("escrito");
        QTest::newRow("proposed name, .pdf added")
            << u"Interpretacion"_s << u"Interpretacion.pdf"_s;
        QTest::newRow("own extension kept") << u"lote 7.PDF"_s << u"lote 7.PDF"_s;
        QTest::newRow("cancelled") << QString() << QString();
    }
    // The file dialog is replaced by a chooser that records the request and answers from the row.
    // The chooser returned by instalarElector is put back right after the click, before any check
    // can return early. The click runs the whole export, because the chooser answers
    // synchronously.
    void exportar() {
        QFETCH(QString, elegido);
        QFETCH(QString, escrito);
        QTemporaryDir carpeta;
        MensajesGrabados mensajes;
        DialogoArchivo::Pedido pedido;
        auto anterior = DialogoArchivo::instalarElector([&](const DialogoArchivo::Pedido& p) {
            pedido = p;
            return elegido.isEmpty() ? QString() : carpeta.filePath(elegido);
        });
        QPointer<TQrpVistaPrevia> v = Mostrar();
        QTest::mouseClick(v->findChild<QPushButton*>(u"btnExportar"_s), Qt::LeftButton);
        DialogoArchivo::instalarElector(std::move(anterior));

        QCOMPARE(pedido.nombrePropuesto, u"Interpretacion"_s);
        // The filter starts with a description, followed by "|".
        QVERIFY(pedido.filtro.startsWith(u"Portable Document Format|"));
        // A successful or cancelled export shows no message and leaves the preview open.
        QCOMPARE(mensajes.mensajes().size(), 0);
        QVERIFY(v->isVisible());
        // Only plain files directly in the folder are listed, so exactly the expected file, or
        // nothing at all, must be there.
        const QStringList archivos = QDir(carpeta.path()).entryList(QDir::Files);
        QCOMPARE(archivos, escrito.isEmpty() ? QStringList() : QStringList{escrito});
        if (!escrito.isEmpty()) {
            const QString ruta = carpeta.filePath(escrito);
            QVERIFY(InfoPdf(ruta).contains(u"Pages:           1\n"));
            QVERIFY(TextoPdf(ruta).contains(u"Nutrientes requeridos Kg/Ha"));
        }
        delete v;
    }

    // The chooser answers with a path under missing folders and without an extension. The error
    // must name that path with ".pdf" added, in native separators, as exactly one Error message,
    // while the preview stays open.
    void exportarNoEscribible() {
        MensajesGrabados mensajes;
        auto anterior = DialogoArchivo::instalarElector(
            [&](const DialogoArchivo::Pedido&) { return Ruta(u"no/existe/r"_s); });
        QPointer<TQrpVistaPrevia> v = Mostrar();
        QTest::mouseClick(v->findChild<QPushButton*>(u"btnExportar"_s), Qt::LeftButton);
        DialogoArchivo::instalarElector(std::move(anterior));
        QCOMPARE(mensajes.mensajes().size(), 1);
        QCOMPARE(mensajes.mensajes()[0].tipo, Mensajes::Tipo::Error);
        QVERIFY(mensajes.mensajes()[0].texto.contains(
            QDir::toNativeSeparators(Ruta(u"no/existe/r.pdf"_s))));
        QVERIFY(v->isVisible());
        delete v;
    }

    void imprimir_data() {
        QTest::addColumn<bool>("confirmar");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    // The printer is first set to A4 portrait, so a letter landscape page in the output proves
    // that the report sets its own page. Any file left by the previous row is removed, so the
    // existence check sees only this row's print.
    void imprimir() {
        QFETCH(bool, confirmar);
        MensajesGrabados mensajes;
        QPointer<TQrpVistaPrevia> v = Mostrar();
        const QString ruta = Ruta(u"impreso.pdf"_s);
        QFile::remove(ruta);
        // Whatever page the printer had, the report keeps its own.
        v->impresora().setPageSize(QPageSize(QPageSize::A4));
        v->impresora().setPageOrientation(QPageLayout::Portrait);
        // The dialog is fetched before it opens, so the single-shot below can use it as its
        // context. It then runs 50 ms later, inside the dialog's modal loop.
        QPrintDialog* dialogo = v->dialogoImpresion();
        bool visto = false;
        QTimer::singleShot(50, dialogo, [&] {
            // The user picks printing to a file and names it.
            auto* archivo = dialogo->findChild<QLineEdit*>(u"filename"_s);
            // visto records that the dialog was really shown, had the "filename" field and offered
            // one page only.
            visto = dialogo->isVisible() && archivo && dialogo->maxPage() == 1;
            if (archivo) archivo->setText(ruta);
            // The dialog is accepted only when the row confirms and the dialog looked right.
            // Otherwise it is rejected, so the modal loop always ends and the click returns.
            confirmar&& visto ? dialogo->accept() : dialogo->reject();
        });
        QTest::mouseClick(v->findChild<QPushButton*>(u"btnImprimir"_s), Qt::LeftButton);
        QVERIFY(visto);
        QCOMPARE(mensajes.mensajes().size(), 0);
        QVERIFY(v->isVisible());
        // Accepting prints to the named file, and cancelling leaves no file behind.
        QCOMPARE(QFileInfo::exists(ruta), confirmar);
        if (confirmar) {
            const QString info = InfoPdf(ruta);
            QVERIFY2(info.contains(u"Pages:           1\n"), qPrintable(info));
            QVERIFY2(info.contains(u"792 x 612 pts (letter)"), qPrintable(info));
        }
        delete v;
    }

    // Cerrar must delete the window and not just hide it. The deletion can wait for the event
    // loop, hence QTRY on the QPointer.
    void cerrarLibera() {
        QPointer<TQrpVistaPrevia> v = Mostrar();
        QTest::mouseClick(v->findChild<QPushButton*>(u"btnCerrar"_s), Qt::LeftButton);
        QTRY_VERIFY(v.isNull());
    }

    // --- From the main window -------------------------------------------------

    // Each preview is a fresh report of what the window's model holds at that
    // moment, the window's "Vista Previa" going the CLI's way.
    void vistaPreviaDeLaVentana() {
        // The window must be shown and active so that the key clicks further down reach its
        // numeric field.
        MensajesGrabados mensajes;
        TfrmFormulador w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // MTInt is the window's model. While the preview is up, the report's DataSet must point to
        // it and it must be open. Once the preview is gone it must be closed again.
        TMTInt& MTInt = w.MTInt;
        auto* vistaPrevia = w.findChild<QAction*>(u"ALVistaPrevia"_s);
        QVERIFY(vistaPrevia);

        QStringList vistos;
        QList<std::optional<double>> registro;
        QPointer<TQrpVistaPrevia> vista;
        // Each time a preview shows, four box texts and four model values are recorded, then the
        // preview is closed.
        AlMostrarse vigia([&](TQrpVistaPrevia& v) {
            vista = &v;
            for (const char* c :
                 {"cxceIntRA_Acidez", "cxceIntKgCaCO3_Ha", "cxceIntPRNT", "cxceIntScHa"})
                vistos << *v.reporte().texto(QLatin1String(c));
            QCOMPARE(v.reporte().DataSet, &MTInt);
            QVERIFY(MTInt.abierta());
            registro << MTInt.valor("FaHa") << MTInt.valor("Acidez") << MTInt.valor("PRNT")
                     << MTInt.valor("CaCO3_Sc_Kg");
        });

        // trigger() returns only after the watcher has closed the modal preview.
        vistaPrevia->trigger();
        // The defaults: acidity 0.00, liming 0.0, PRNT 80 and 0.0 sacks, while the model holds a
        // production of 40, PRNT 80 and a 45 kg sack of lime.
        QCOMPARE(vistos, (QStringList{u"0.00"_s, u"0.0"_s, u"80"_s, u"0.0"_s}));
        QCOMPARE(registro, (QList<std::optional<double>>{40.0, 0.0, 80.0, 45.0}));
        QVERIFY(!MTInt.abierta());
        // The closed preview must also be deleted.
        QTRY_VERIFY(vista.isNull());

        // Typed, and still being edited: on paper it takes its display format.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // "4" is typed but the field keeps focus, so the entry has not been committed. The preview
        // must still use it: acidity 4.00, liming 4,000.0 and 88.9 sacks, in line with 4000 / 45 =
        // 88.9.
        CampoNumerico* acidez = w.campo(Entrada::RA_Acidez);
        acidez->setFocus();
        acidez->selectAll();
        QTest::keyClicks(acidez, u"4"_s);
        QVERIFY(acidez->hasFocus());
        vistos.clear();
        registro.clear();
        vistaPrevia->trigger();
        QCOMPARE(vistos, (QStringList{u"4.00"_s, u"4,000.0"_s, u"80"_s, u"88.9"_s}));
        QCOMPARE(registro, (QList<std::optional<double>>{40.0, 4.0, 80.0, 45.0}));
        QCOMPARE(vigia.vistas(), 2);
        // With the model closed again after the preview, a value lookup gives nullopt.
        QCOMPARE(MTInt.valor("FaHa"), std::nullopt);
        QCOMPARE(mensajes.mensajes().size(), 0);
        // Cleared before w is destroyed at the end of this scope.
        w.confirmarSalida = false;
    }

    // The window and the report take their captions from one table: each of
    // these shows in both.
    void rotulosCompartidos_data() {
        // One row per caption, named after the caption text that Campos::texto gives.
        QTest::addColumn<QString>("texto");
        for (Leyenda l : {Leyenda::Acidez, Leyenda::NutrientesRequeridos, Leyenda::OptimoMgO,
                          Leyenda::Promedio, Leyenda::FormulaCompleta, Leyenda::NitratoAmonio,
                          Leyenda::ExtraccionCosecha, Leyenda::Encalado, Leyenda::SacosHa}) {
            const std::string_view t = Campos::texto(l);
            const QString texto = QString::fromUtf8(t.data(), qsizetype(t.size()));
            QTest::newRow(qPrintable(texto)) << texto;
        }
    }
    // A label's text may be rich text, so it is reduced to plain text before comparing. The same
    // caption must also appear in the text of the sample's PDF.
    void rotulosCompartidos() {
        QFETCH(QString, texto);
        TfrmFormulador w;
        QStringList enVentana;
        for (const QLabel* l : w.findChildren<QLabel*>())
            enVentana << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
        QVERIFY2(enVentana.contains(texto), qPrintable(enVentana.join(u'|')));

        const QString ruta = Ruta(u"rotulos.pdf"_s);
        QCOMPARE(muestra.guardarPdf(ruta), QString());
        QVERIFY(TextoPdf(ruta).contains(texto));
    }

    // And their colours from one table: a field's box on paper is its
    // colour's paper shade, its widget on screen the screen shade.
    void coloresCompartidos_data() {
        // -1 stands for the input RA_Acidez; every other row carries an output's id as an int.
        QTest::addColumn<int>("salida");
        QTest::newRow("yellow input") << -1;
        for (Salida s : {Salida::NR_Nitrogeno, Salida::EC_P2O5, Salida::NR_OK2O_N, Salida::NR_Dif_N,
                         Salida::NR_Dif_K2O, Salida::FRNA_ScHa_MgO})
            QTest::newRow(Campos::de(s).nombre.data()) << int(s);
    }
    // On screen, the widget's Base colour is Campos::rgb of the field's colour. When that gives
    // nothing, it is the application's default Base for the widget.
    void coloresCompartidos() {
        QFETCH(int, salida);
        const IdCampo id = salida < 0 ? IdCampo(Entrada::RA_Acidez) : IdCampo(Salida(salida));
        const QString nombre = QString::fromUtf8(id.nombre().data(), qsizetype(id.nombre().size()));

        TfrmFormulador w;
        const auto* campo = w.findChild<CampoNumerico*>(nombre);
        QVERIFY(campo);
        if (const auto rgb = Campos::rgb(id.color()))
            QCOMPARE(campo->palette().color(QPalette::Base), QColor::fromRgb(*rgb));
        else
            QCOMPARE(campo->palette().color(QPalette::Base),
                     QApplication::palette(campo).color(QPalette::Base));

        // The page is rendered into an image of report units plus both margins, with no 72/96
        // scaling. The black fill makes any unpainted spot fail the colour check.
        QImage pagina(int(TQRDictagro::kAncho + 2 * TQRDictagro::kMargen),
                      int(TQRDictagro::kAlto + 2 * TQRDictagro::kMargen), QImage::Format_RGB32);
        pagina.fill(Qt::black);
        {
            QPainter p(&pagina);
            p.translate(TQRDictagro::kMargen, TQRDictagro::kMargen);
            // A fixed date keeps the drawing the same from one run to the next.
            muestra.dibujar(p, QDate(2024, 1, 1));
        }
        QRectF caja;
        for (const auto& c : TQRDictagro::cajas())
            if (c.nombre == nombre) caja = c.rect;
        QVERIFY(caja.isValid());
        // A corner of the box, clear of its lines and of its centred figure.
        const QPointF esquina =
            caja.topLeft() + QPointF(TQRDictagro::kMargen + 1.5, TQRDictagro::kMargen + 1.5);
        QCOMPARE(pagina.pixelColor(esquina.toPoint()),
                 QColor::fromRgb(Campos::rgbImpreso(id.color())));
    }

    // The soil levels in the lower left: every value and class inside their
    // frame, which overlaps no box of the interpretation; still one page.
    void pdfNivelesSuelo_data() {
        // Each row lists words that must appear inside the soil frame, besides every level's value
        // and class. The "longest values" row checks figures in the millions with thousands
        // commas.
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("an analysis")
            << kAnalisis << QStringList{u"9.05"_s, u"Media"_s, u"44.2"_s,     u"Alta"_s, u"2.9"_s,
                                        u"10.0"_s, u"13.4"_s,  u"Adecuado"_s, u"Bajo"_s};
        QTest::newRow("longest values")
            << kValoresLargos << QStringList{u"98,765.43"_s, u"12,345.6"_s, u"4,938,271.5"_s};
        QTest::newRow("no divisor")
            << QStringList{u"cxceIntRA_Calcio=3"_s} << QStringList{u"—"_s, u"3.00"_s, u"Baja"_s};
    }
    // The soil levels and supplies are set after Lleno, as initTestCase does for muestra, since
    // the fill step does not set them.
    void pdfNivelesSuelo() {
        QFETCH(QStringList, cambios);
        QFETCH(QStringList, esperados);
        const auto r = Recalculado(cambios);
        TQRDictagro reporte = Lleno(*r);
        reporte.suelo = NivelesSuelo::interpretar(*r, NivelesCriticos::fabrica());
        reporte.aportes = Aportes::de(*r);
        const QString ruta = Ruta(u"suelo.pdf"_s);
        QCOMPARE(reporte.guardarPdf(ruta), QString());
        QVERIFY(InfoPdf(ruta).contains(u"Pages:           1\n"));

        const QRectF marco = TQRDictagro::marcoSuelo();
        // The frame must lie inside the report's width and above its bottom 36 units, and it must
        // cross no interpretation box.
        QVERIFY(QRectF(0, 0, TQRDictagro::kAncho, TQRDictagro::kAlto - 36).contains(marco));
        for (const auto& c : TQRDictagro::cajas())
            QVERIFY2(!marco.intersects(c.rect), qPrintable(c.nombre));
        // Only words lying fully inside the frame, widened by half a point, count as inside it.
        const QRectF enPagina = EnPuntos(marco).adjusted(-0.5, -0.5, 0.5, 0.5);
        QStringList dentro;
        for (const Palabra& p : PalabrasPdf(ruta))
            if (enPagina.contains(p.caja)) dentro << p.texto;
        QVERIFY2(dentro.contains(u"Interpretación"_s), qPrintable(dentro.join(u' ')));
        // For every rating, both its displayed value and its class text must be among the words
        // inside the frame.
        for (const Calificacion& c : *reporte.suelo) {
            for (const QString& t :
                 {QString::fromStdString(NivelesSuelo::textoMostrado(c)),
                  QString::fromUtf8(c.texto().data(), qsizetype(c.texto().size()))})
                QVERIFY2(dentro.contains(t), qPrintable(t + u" | "_s + dentro.join(u' ')));
        }
        for (const QString& t : esperados)
            QVERIFY2(dentro.contains(t), qPrintable(t + u" | "_s + dentro.join(u' ')));
    }

    // The chart of supplies: drawn, not pasted as a picture; its captions
    // inside its frame, which overlaps no box and not the soil levels.
    void pdfAportes() {
        // pdfimages -list prints two heading lines and then one line per image, so exactly two
        // non-empty lines means that no image is embedded.
        const QString ruta = Ruta(u"aportes.pdf"_s);
        QCOMPARE(muestra.guardarPdf(ruta), QString());
        QVERIFY(InfoPdf(ruta).contains(u"Pages:           1\n"));
        const QStringList imagenes =
            QString::fromUtf8(Ejecutar(u"pdfimages"_s, {u"-list"_s, ruta}).out)
                .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(imagenes.size(), 2); // the header lines alone: no picture

        const QRectF marco = TQRDictagro::marcoAportes();
        QVERIFY(QRectF(0, 0, TQRDictagro::kAncho, TQRDictagro::kAlto - 36).contains(marco));
        // The supplies chart must not cross the soil frame or any box, and its captions and axis
        // labels must lie inside it.
        QVERIFY(!marco.intersects(TQRDictagro::marcoSuelo()));
        for (const auto& c : TQRDictagro::cajas())
            QVERIFY2(!marco.intersects(c.rect), qPrintable(c.nombre));
        const QRectF enPagina = EnPuntos(marco).adjusted(-0.5, -0.5, 0.5, 0.5);
        QStringList dentro;
        for (const Palabra& p : PalabrasPdf(ruta))
            if (enPagina.contains(p.caja)) dentro << p.texto;
        for (const QString& t : {u"Aportado"_s, u"requerido"_s, u"Requerido"_s, u"Promedio"_s,
                                 u"N"_s, u"MgO"_s, u"0"_s})
            QVERIFY2(dentro.contains(t), qPrintable(t + u" | "_s + dentro.join(u' ')));
    }

    // The scale's top is a round number at or above the largest bar.
    void pdfAportesEscala_data() {
        // Each row's name gives the largest bar and the step of the scale; the top is that bar
        // rounded up to the next step.
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<QString>("tope");
        QTest::newRow("an analysis: K2O-optimum P2O5 263") << kAnalisis << u"300"_s;
        QTest::newRow("defaults: K2O required 250, steps of 100") << QStringList() << u"300"_s;
        QTest::newRow("production 1: N required 150, steps of 50")
            << QStringList{u"cxceIntProduccion_FaHa=1"_s} << u"200"_s;
    }
    // The top of the scale is taken as the largest number printed inside the chart frame, with
    // commas removed so that "1,000" reads as 1000. QString::number prints 300.0 as "300", which
    // matches the row's text.
    void pdfAportesEscala() {
        QFETCH(QStringList, cambios);
        QFETCH(QString, tope);
        const auto r = Recalculado(cambios);
        TQRDictagro reporte = Lleno(*r);
        reporte.aportes = Aportes::de(*r);
        const QString ruta = Ruta(u"escala.pdf"_s);
        QCOMPARE(reporte.guardarPdf(ruta), QString());
        const QRectF enPagina = EnPuntos(TQRDictagro::marcoAportes());
        double mayor = 0;
        for (const Palabra& p : PalabrasPdf(ruta)) {
            bool ok = false;
            const double v = QString(p.texto).remove(u',').toDouble(&ok);
            if (ok && enPagina.contains(p.caja)) mayor = std::max(mayor, v);
        }
        QCOMPARE(QString::number(mayor), tope);
    }

    // --- dictagro-cli reporte -------------------------------------------------

    void cli() {
        // DICTAGRO_CLI is the path of the built command. Success means exit code 0 and nothing on
        // standard output.
        const QString ruta = Ruta(u"cli.pdf"_s);
        const Proceso s = Ejecutar(QStringLiteral(DICTAGRO_CLI),
                                   QStringList{u"reporte"_s} << kAnalisis << u"--pdf"_s << ruta);
        QCOMPARE(s.codigo, 0);
        QVERIFY(s.out.isEmpty());

        const QString propio = Ruta(u"propio.pdf"_s);
        QCOMPARE(muestra.guardarPdf(propio), QString());
        QVERIFY(InfoPdf(ruta).contains(u"Pages:           1\n"));
        // Identical text means the command applied the inputs, the soil levels and the chart just
        // as the sample does, date included.
        QCOMPARE(TextoPdf(ruta), TextoPdf(propio));
    }

    // The identification options fill the strip of the title band; the page
    // stays one page, also with the longest texts the database holds.
    void cliIdentificacion_data() {
        // The second row's 50 W's must be cut to a prefix plus a separate "…", with the next item,
        // "Lote: LOTE 7", still whole.
        QTest::addColumn<QString>("propietario");
        QTest::addColumn<QStringList>("esperados");
        QTest::newRow("ordinary") << u"JUAN PÉREZ MORA"_s
                                  << QStringList{u"Propietario: JUAN PÉREZ MORA"_s,
                                                 u"Lote: LOTE 7"_s,
                                                 u"Finca: LA ESPERANZA"_s,
                                                 u"Provincia: CARTAGO"_s,
                                                 u"Cantón: OREAMUNO"_s,
                                                 u"Distrito: CIPRESES"_s,
                                                 u"Fecha de muestreo: 15/03/2024"_s};
        QTest::newRow("50 characters: cut with a mark, never over the next item")
            << QString(50, u'W') << QStringList{u"WWWWWWWWWW"_s, u"…"_s, u"Lote: LOTE 7"_s};
    }
    // Every identification option is passed, with the sampling date given as dd/mm/yyyy.
    void cliIdentificacion() {
        QFETCH(QString, propietario);
        QFETCH(QStringList, esperados);
        const QString ruta = Ruta(u"identificado.pdf"_s);
        const Proceso s =
            Ejecutar(QStringLiteral(DICTAGRO_CLI),
                     QStringList{u"reporte"_s}
                         << kAnalisis << u"--pdf"_s << ruta << u"--propietario"_s << propietario
                         << u"--lote"_s << u"LOTE 7"_s << u"--finca"_s << u"LA ESPERANZA"_s
                         << u"--provincia"_s << u"CARTAGO"_s << u"--canton"_s << u"OREAMUNO"_s
                         << u"--distrito"_s << u"CIPRESES"_s << u"--fecha"_s << u"15/03/2024"_s);
        QCOMPARE(s.codigo, 0);
        QVERIFY(InfoPdf(ruta).contains(u"Pages:           1\n"));
        const QString texto = TextoPdf(ruta);
        for (const QString& t : esperados)
            QVERIFY2(texto.contains(t), qPrintable(t + u"\n"_s + texto));
        // The units of the soil values and the captions of the rows that had none.
        for (const QString& t : {u"cmol(+)/L"_s, u"mg/L"_s, u"Diferencia %"_s})
            QVERIFY2(texto.contains(t), qPrintable(t));
        // "Optimo para K" must occur exactly three times.
        QCOMPARE(texto.count(u"Optimo para K"_s), 3); // the balance and the two dose blocks
        // The date of printing stays in the footer.
        QVERIFY(texto.contains(QDate::currentDate().toString(u"dd/MM/yyyy")));
    }

    // Each row gives the arguments after "reporte" and a text that standard error must contain.
    // mal.pdf is the path in rows whose error lies elsewhere, and it must never be written.
    void cliErrores_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<QString>("mensaje");
        const QString ruta = Ruta(u"mal.pdf"_s);
        QTest::newRow("unwritable path")
            << QStringList{u"cxceIntPRNT=70"_s, u"--pdf"_s, Ruta(u"no/existe/r.pdf"_s)}
            << u"no/existe/r.pdf"_s;
        // Without --pdf there is nowhere to write, so this is an error, as is --pdf given twice.
        QTest::newRow("no --pdf") << QStringList{u"cxceIntPRNT=70"_s} << u"--pdf"_s;
        QTest::newRow("--pdf without path")
            << QStringList{u"--pdf"_s} << u"falta la ruta del PDF después de --pdf"_s;
        QTest::newRow("--pdf followed by another option")
            << QStringList{u"--pdf"_s, u"--lote"_s, u"L1"_s}
            << u"falta la ruta del PDF después de --pdf"_s;
        QTest::newRow("option without its value")
            << QStringList{u"--pdf"_s, ruta, u"--propietario"_s}
            << u"falta el valor de --propietario"_s;
        QTest::newRow("date not dd/mm/yyyy")
            << QStringList{u"--pdf"_s, ruta, u"--fecha"_s, u"2024-03-15"_s}
            << u"la fecha no es válida (dd/mm/aaaa): 2024-03-15"_s;
        QTest::newRow("impossible date")
            << QStringList{u"--pdf"_s, ruta, u"--fecha"_s, u"31/02/2024"_s} << u"31/02/2024"_s;
        QTest::newRow("unknown option") << QStringList{u"--pdf"_s, ruta, u"--color"_s, u"rojo"_s}
                                        << u"opción desconocida: --color"_s;
        QTest::newRow("negative production")
            << QStringList{u"cxceIntProduccion_FaHa=-45"_s, u"--pdf"_s, ruta}
            << u"cxceIntProduccion_FaHa no puede ser negativo: -45"_s;
        QTest::newRow("--pdf twice")
            << QStringList{u"--pdf"_s, ruta, u"--pdf"_s, ruta} << u"--pdf"_s;
        QTest::newRow("unknown input")
            << QStringList{u"cxceIntNada=1"_s, u"--pdf"_s, ruta} << u"cxceIntNada"_s;
        QTest::newRow("not a number")
            << QStringList{u"cxceIntPRNT=8x0"_s, u"--pdf"_s, ruta} << u"8x0"_s;
    }
    // Every usage or input error ends with exit code 2, and the message is decoded from the local
    // 8-bit encoding. mal.pdf must not exist afterwards, not even for rows where it was a valid
    // --pdf path.
    void cliErrores() {
        QFETCH(QStringList, argumentos);
        QFETCH(QString, mensaje);
        const Proceso s =
            Ejecutar(QStringLiteral(DICTAGRO_CLI), QStringList{u"reporte"_s} << argumentos);
        QCOMPARE(s.codigo, 2);
        QVERIFY2(QString::fromLocal8Bit(s.err).contains(mensaje), s.err.constData());
        QVERIFY(!QFileInfo::exists(Ruta(u"mal.pdf"_s)));
    }
};

// The tests use widgets, so QTEST_MAIN must create a QApplication, which it does when the widgets
// module is linked. The private slots run in the order they are declared, with initTestCase first.
QTEST_MAIN(TstReporte)
#include "tst_reporte.moc"
