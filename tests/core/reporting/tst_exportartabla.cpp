/*
 * Checks the spreadsheet export and the printed table by writing real files and reading them back.
 * ExportarExcel::escribir writes a workbook; LeerLibro pulls its sheet, workbook, styles and
 * shared-string parts out with unzip and parses the XML into a Libro of cells keyed by reference.
 * ImpresionTabla paints the same table onto a QPdfWriter, and pdfinfo and pdftotext turn the PDF
 * back into a page count, a page size, plain text and word boxes. initTestCase writes the
 * Fixture() workbook and PDF once, and the slots that follow compare against those shared results.
 */
#include "LocaleUnderTest.h"
#include "preview/VistaPreviaTabla.h"
#include "reporting/ExportarExcel.h"
#include "reporting/ImpresionTabla.h"

#include <QtTest>

#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Two columns outside the bands, two bands of two columns; numbers, dates,
// texts with accents, nulls, a percent column and a not-a-number.
TablaExportable Fixture() {
    // The rows hold one value per column, in column order. Each band gives a caption, a first
    // column counted from 0, a column count and a colour. So the first band covers K and Ca (C and
    // D on the sheet), and the second covers Relleno and Total (E and F).
    TablaExportable t;
    t.titulo = u"Lista de Análisis"_s;
    t.columnas = {
        {u"Fecha"_s, QString(), 75, Qt::AlignLeft},
        {u"Cantón"_s, QString(), 100, Qt::AlignLeft},
        {u"K"_s, u",0.0#;-,0.0#"_s, 50, Qt::AlignHCenter},
        {u"Ca"_s, u",0.0#;-,0.0#"_s, 50, Qt::AlignHCenter},
        {u"Relleno"_s, u",0%;,-0%"_s, 60, Qt::AlignRight},
        {u"Total"_s, QString(), 40, Qt::AlignRight},
    };
    t.bandas = {{u"cmol(+)/L"_s, 2, 2, QColor(0x99CCFF)},
                {u"Fórmula (%)"_s, 4, 2, QColor(0xFFFF99)}};
    // Row two has a null Ca and a NaN Total, and row three has a null date and an empty text. The
    // tests expect all of them to be written as cells without a value.
    t.filas = {
        {QDate(2024, 3, 15), u"Cantón Ñuñoa"_s, 1234.5, -0.25, 12.5, 3.0},
        {QDate(1999, 12, 31), u"San José"_s, 0.0, QVariant(), -7.0, std::nan("")},
        {QVariant(), QString(), 15.456, 2.0, 100.0, 1e6},
    };
    return t;
}

// Waits up to 60 seconds. On a timeout, a crash or a nonzero exit code it logs stderr and returns
// an empty array, so callers treat a missing zip member or a failed tool as empty input.
QByteArray Ejecutar(const QString& programa, const QStringList& argumentos) {
    QProcess proceso;
    proceso.start(programa, argumentos);
    if (!proceso.waitForFinished(60000) || proceso.exitStatus() != QProcess::NormalExit ||
        proceso.exitCode() != 0) {
        qWarning() << programa << argumentos << proceso.readAllStandardError();
        return {};
    }
    return proceso.readAllStandardOutput();
}

// --- The workbook, read back from its XML parts --------------------------

struct Celda {
    QString tipo;  // "n" number, "s" text, empty when the cell holds no value
    QString valor; // the number as written, or the text
    // The number format code reached through the cell's style: "General" for id 0, and "?" for any
    // id that has no numFmt entry in the styles part.
    QString formato;
    // True when the font the style points to has a b child.
    bool negrita = false;
    QString relleno; // ARGB of a solid fill, empty without one
};

struct Libro {
    // Name of the last sheet element in the workbook part. Left empty when the file cannot be read
    // back, and callers use that as the failure signal.
    QString hoja;
    QMap<QString, Celda> celdas; // by reference, "C3"
    // Merge ranges exactly as written, such as "C1:D1", in file order.
    QStringList combinadas;
    QMap<int, double> anchos; // by column number from 1
};

// One cellXfs entry with its format, font and fill ids already resolved.
struct Estilo {
    QString formato;
    bool negrita = false;
    QString relleno;
};

// Reads styles.xml in one pass. Fonts and fills are appended in document order, so each one's
// position in its list is its id. Each cellXfs xf then resolves its ids against those lists, and
// the returned list is indexed by a cell's s attribute.
QList<Estilo> LeerEstilos(const QByteArray& xml) {
    QMap<int, QString> formatos{{0, u"General"_s}};
    QList<bool> fuentes;
    QList<QString> rellenos;
    QList<Estilo> estilos;
    QXmlStreamReader r(xml);
    // Holds the last section element opened. That name is recorded for cellStyleXfs only so that
    // its xf entries are not taken for cell styles.
    QString seccion;
    while (r.readNext() != QXmlStreamReader::EndDocument && !r.hasError()) {
        if (!r.isStartElement()) continue;
        const auto nombre = r.name();
        const auto atributos = r.attributes();
        if (nombre == u"numFmt") {
            formatos[atributos.value("numFmtId"_L1).toInt()] =
                atributos.value("formatCode"_L1).toString();
        } else if (nombre == u"fonts" || nombre == u"fills" || nombre == u"cellXfs" ||
                   nombre == u"cellStyleXfs") {
            seccion = nombre.toString();
        } else if (nombre == u"font" && seccion == u"fonts") {
            fuentes.append(false);
        } else if (nombre == u"b" && seccion == u"fonts") {
            // A b can only appear inside a font, so fuentes.last() is the font just opened.
            fuentes.last() = true;
        } else if (nombre == u"fill") {
            rellenos.append(QString());
        } else if (nombre == u"fgColor" && seccion == u"fills") {
            // A fill without fgColor keeps its empty string, so only a coloured fill gets an ARGB
            // value.
            rellenos.last() = atributos.value("rgb"_L1).toString();
        } else if (nombre == u"xf" && seccion == u"cellXfs") {
            Estilo e;
            // An id missing from formatos gives "?". For example, a built-in date id with no
            // numFmt entry reads as "?", so an expectation of a written-out code fails visibly.
            e.formato = formatos.value(atributos.value("numFmtId"_L1).toInt(), u"?"_s);
            // A missing fontId reads as 0, and an id past the list gives false through
            // QList::value.
            e.negrita = fuentes.value(atributos.value("fontId"_L1).toInt());
            e.relleno = rellenos.value(atributos.value("fillId"_L1).toInt());
            estilos.append(e);
        }
    }
    return estilos;
}

// Each si is one shared string, and its position is the index a cell of type "s" stores. Every t
// inside one si is appended to that entry, so split runs join into one text. Empty input yields an
// empty list.
QStringList LeerTextos(const QByteArray& xml) {
    QStringList textos;
    QXmlStreamReader r(xml);
    while (r.readNext() != QXmlStreamReader::EndDocument && !r.hasError()) {
        if (r.isStartElement() && r.name() == u"si") textos.append(QString());
        if (r.isStartElement() && r.name() == u"t") textos.last() += r.readElementText();
    }
    return textos;
}

// Empty hoja when the file is not a readable workbook.
Libro LeerLibro(const QString& ruta) {
    Libro libro;
    // unzip -p prints the named member to stdout.
    const QByteArray hoja = Ejecutar(u"unzip"_s, {u"-p"_s, ruta, u"xl/worksheets/sheet1.xml"_s});
    const QByteArray cuaderno = Ejecutar(u"unzip"_s, {u"-p"_s, ruta, u"xl/workbook.xml"_s});
    const QList<Estilo> estilos =
        LeerEstilos(Ejecutar(u"unzip"_s, {u"-p"_s, ruta, u"xl/styles.xml"_s}));
    // A workbook without any text has no shared strings at all.
    const QStringList textos =
        LeerTextos(Ejecutar(u"unzip"_s, {u"-p"_s, ruta, u"xl/sharedStrings.xml"_s}));
    // Styles and texts are read first, but only a missing sheet or workbook part makes the whole
    // workbook unreadable.
    if (hoja.isEmpty() || cuaderno.isEmpty()) return libro;

    QXmlStreamReader w(cuaderno);
    while (w.readNext() != QXmlStreamReader::EndDocument && !w.hasError())
        if (w.isStartElement() && w.name() == u"sheet")
            libro.hoja = w.attributes().value("name"_L1).toString();

    QXmlStreamReader r(hoja);
    // Keeps the reference of the last c element, so the v that follows writes into that same cell.
    QString referencia;
    while (r.readNext() != QXmlStreamReader::EndDocument && !r.hasError()) {
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        // A c without a v stays in the map with its style but with an empty tipo and valor.
        // excelCells relies on this to tell a styled empty cell from a missing one.
        if (r.name() == u"c") {
            referencia = a.value("r"_L1).toString();
            Celda c;
            const Estilo e = estilos.value(a.value("s"_L1).toInt());
            c.formato = e.formato;
            c.negrita = e.negrita;
            c.relleno = e.relleno;
            c.tipo = a.value("t"_L1).toString();
            libro.celdas[referencia] = c;
        } else if (r.name() == u"v") {
            Celda& c = libro.celdas[referencia];
            c.valor = r.readElementText();
            // A value without a t attribute counts as a number, the format's default.
            if (c.tipo.isEmpty()) c.tipo = u"n"_s;
            // The stored index is replaced by its shared text. An index past the list reads as
            // "?".
            if (c.tipo == u"s") c.valor = textos.value(c.valor.toInt(), u"?"_s);
        } else if (r.name() == u"mergeCell") {
            libro.combinadas.append(a.value("ref"_L1).toString());
        } else if (r.name() == u"col") {
            // min and max are inclusive: min 2, max 4 sets columns 2, 3 and 4.
            for (int i = a.value("min"_L1).toInt(); i <= a.value("max"_L1).toInt(); ++i)
                libro.anchos[i] = a.value("width"_L1).toDouble();
        }
    }
    // A parse error part-way through also counts as an unreadable workbook.
    if (r.hasError()) libro.hoja.clear();
    return libro;
}

// Excel's own rule from a stored column width back to pixels of its default
// font (7 pixels a digit).
int PixelesDeAncho(double ancho) {
    // trunc(128/7) is 18. A stored width of 10.7109375 gives (2742 + 18) / 256 * 7 = 75.47, which
    // truncates to 75 pixels.
    return static_cast<int>(std::trunc((256 * ancho + std::trunc(128.0 / 7)) / 256 * 7));
}

double SerialExcel(const QDate& d) {
    // Counts days from 30 December 1899, so 31 December 1999 becomes 36525. That matches
    // spreadsheet serial days for any date after February 1900.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(d));
}

// --- The print, read back from the PDF ------------------------------------

int PaginasPdf(const QString& ruta) {
    const QString info = QString::fromUtf8(Ejecutar(u"pdfinfo"_s, {ruta}));
    const auto m =
        QRegularExpression(u"^Pages:\\s+(\\d+)"_s, QRegularExpression::MultilineOption).match(info);
    // Gives -1 when pdfinfo failed or printed no Pages line.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString TamanoPdf(const QString& ruta) {
    const QString info = QString::fromUtf8(Ejecutar(u"pdfinfo"_s, {ruta}));
    const auto m =
        QRegularExpression(u"^Page size:\\s+(.*)$"_s, QRegularExpression::MultilineOption)
            .match(info);
    // Yields, for example, "792 x 612 pts (letter)". It is empty when the line is missing, because
    // captured() on a failed match is empty.
    return m.captured(1).trimmed();
}

// The text of one page (from 1), or of all of them.
QString TextoPdf(const QString& ruta, int pagina = 0) {
    // -layout keeps the words of one printed row on one text line, in left-to-right order. -f and
    // -l limit the output to a single page, and "-" sends it to stdout.
    QStringList args{u"-layout"_s};
    if (pagina > 0)
        args << u"-f"_s << QString::number(pagina) << u"-l"_s << QString::number(pagina);
    return QString::fromUtf8(Ejecutar(u"pdftotext"_s, args << ruta << u"-"_s));
}

struct Palabra {
    QString texto;
    double x0, y0, x1, y1; // points from the page's top left
};

// -bbox prints each word as an element with its box. The regex maps groups 1 to 4 to x0, y0, x1
// and y1, and group 5 to the word's text as it appears in that output.
QList<Palabra> PalabrasPdf(const QString& ruta) {
    const QString html = QString::fromUtf8(Ejecutar(u"pdftotext"_s, {u"-bbox"_s, ruta, u"-"_s}));
    static const QRegularExpression palabra(
        u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
        u"yMax=\"([\\d.]+)\">([^<]*)</word>"_s);
    QList<Palabra> palabras;
    for (const auto& m : palabra.globalMatch(html))
        palabras.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    return palabras;
}

// Sets up the page with prepararPagina, as every print in these tests does, and returns pintar's
// count of painted pages. The tests compare that count with what pdfinfo reports.
int PintarPdf(const TablaExportable& tabla, const QString& ruta) {
    QPdfWriter pdf(ruta);
    ImpresionTabla::prepararPagina(pdf);
    return ImpresionTabla::pintar(tabla, pdf);
}

// Letter landscape less 0.5 inch all round, in points.
constexpr double izquierda = 36, derecha = 756, arriba = 36, abajo = 576;

} // namespace

// QtTest runs the private slots in declaration order after initTestCase. Every slot that reads
// fixture or fixturePdf depends on it having succeeded.
class TstExportarTabla : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void localeIsTheOneUnderTest() { verifyLocaleUnderTest(); }

    void excelCells_data();
    void excelCells();
    void excelBandsAreMergedOnASheetNamedHoja1();
    void excelColumnWidthsComeFromThePixels();
    void excelWithoutBandsStartsWithTheCaptions();
    void bandsThatDoNotFitAreCutOrLeftOut();
    void excelNumberFormats_data();
    void excelNumberFormats();
    void excelFailures_data();
    void excelFailures();
    void excelStartsWithItsHeaderLines();

    void printShowsTheTable_data();
    void printShowsTheTable();
    void printPagesFollowTheRows_data();
    void printPagesFollowTheRows();
    void printFillsThePageWidth_data();
    void printFillsThePageWidth();
    void printAlignsEachColumn_data();
    void printAlignsEachColumn();
    void aPagePaintedAloneIsThePagePrinted_data();
    void aPagePaintedAloneIsThePagePrinted();
    void previewPrintsLetterLandscape();
    void progressCanStopThePrint();

private:
    // Every file the tests write lives here and is removed together with the object.
    QTemporaryDir dir;
    // The Fixture() workbook as read back, shared by the cell, merge and width checks.
    Libro fixture;
    QString fixturePdf;
};

void TstExportarTabla::initTestCase() {
    QVERIFY(dir.isValid());
    const QString xlsx = dir.filePath(u"fixture.xlsx"_s);
    // escribir returns an empty string on success and an error sentence otherwise, as
    // excelFailures shows.
    QCOMPARE(ExportarExcel::escribir(Fixture(), xlsx), QString());
    fixture = LeerLibro(xlsx);
    QVERIFY2(!fixture.hoja.isEmpty(), "the workbook cannot be read back");

    fixturePdf = dir.filePath(u"fixture.pdf"_s);
    // The three fixture rows fit on one page.
    QCOMPARE(PintarPdf(Fixture(), fixturePdf), 1);
}

void TstExportarTabla::excelCells_data() {
    QTest::addColumn<QString>("celda");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<QString>("formato");
    QTest::addColumn<bool>("negrita");
    QTest::addColumn<QString>("relleno");

    // The codes the writer is expected to produce for the fixture's two patterns, following the
    // same mapping that excelNumberFormats checks.
    const QString opcionales = u"#,##0.0#;-#,##0.0#"_s;
    const QString porcentaje = u"#,##0\"%\";-#,##0\"%\""_s;
    const QString fecha = u"dd/mm/yyyy"_s;
    // The fixture's RGB colours are expected as ARGB with an opaque FF alpha in front.
    const QString azul = u"FF99CCFF"_s, amarillo = u"FFFFFF99"_s;
    auto fila = [](const char* nombre, const char* celda, const char* tipo, const QVariant& valor,
                   const QString& formato, bool negrita = false, const QString& relleno = {}) {
        QTest::newRow(nombre) << QString::fromLatin1(celda) << QString::fromLatin1(tipo) << valor
                              << formato << negrita << relleno;
    };
    const QString general = u"General"_s;

    // Headers: the band row, then the captions in their band's colour.
    fila("band caption", "C1", "s", u"cmol(+)/L"_s, general, true, azul);
    fila("band caption in UTF-8", "E1", "s", u"Fórmula (%)"_s, general, true, amarillo);
    // Columns A and B lie under no band, so row 1 has no value there.
    fila("band row empty outside the bands", "A1", "", QVariant(), general);
    fila("caption outside the bands", "B2", "s", u"Cantón"_s, general, true);
    fila("caption under a band", "D2", "s", u"Ca"_s, general, true, azul);
    fila("caption under the second band", "F2", "s", u"Total"_s, general, true, amarillo);

    // Rows: numbers stay numbers, dates become serial days.
    fila("date", "A3", "n", SerialExcel(QDate(2024, 3, 15)), fecha);
    fila("date of another century", "A4", "n", SerialExcel(QDate(1999, 12, 31)), fecha);
    // A null date gets no value and the General style, not the date format.
    fila("null date", "A5", "", QVariant(), general);
    fila("text with accents", "B3", "s", u"Cantón Ñuñoa"_s, general);
    fila("empty text", "B5", "", QVariant(), general);
    fila("number with a thousands value", "C3", "n", 1234.5, opcionales);
    // The cell keeps 15.456 in full, even though its format shows at most two decimals.
    fila("number keeps every digit", "C5", "n", 15.456, opcionales);
    fila("negative number", "D3", "n", -0.25, opcionales);
    fila("null number", "D4", "", QVariant(), general);
    // The percent sign in the pattern is a literal, so 12.5 stays 12.5 rather than becoming 0.125.
    fila("percent keeps its value", "E3", "n", 12.5, porcentaje);
    fila("negative percent", "E4", "n", -7.0, porcentaje);
    fila("number without pattern", "F3", "n", 3.0, general);
    fila("million without pattern", "F5", "n", 1e6, general);
    // The NaN in Total is written as a cell with no value.
    fila("not-a-number", "F4", "", QVariant(), general);
}

void TstExportarTabla::excelCells() {
    QFETCH(QString, celda);
    QFETCH(QString, tipo);
    QFETCH(QVariant, valor);
    QFETCH(QString, formato);
    QFETCH(bool, negrita);
    QFETCH(QString, relleno);

    // A missing reference yields a default Celda with an empty tipo and valor. So an expected
    // empty cell passes whether it is absent or present without a value.
    const Celda c = fixture.celdas.value(celda);
    QCOMPARE(c.tipo, tipo);
    if (tipo == u"n") {
        bool ok = false;
        const double numero = c.valor.toDouble(&ok);
        QVERIFY2(ok, qPrintable(u"not a number: "_s + c.valor));
        // Compared as doubles, so any textual form of the same number passes.
        QCOMPARE(numero, valor.toDouble());
    } else {
        // For an empty tipo both sides are empty, because a null QVariant converts to an empty
        // string.
        QCOMPARE(c.valor, valor.toString());
    }
    // An absent cell has no style to check. A present one must carry the expected style even when
    // it holds no value.
    if (!c.tipo.isEmpty() || fixture.celdas.contains(celda)) {
        QCOMPARE(c.formato, formato);
        QCOMPARE(c.negrita, negrita);
        QCOMPARE(c.relleno, relleno);
    }
}

void TstExportarTabla::excelBandsAreMergedOnASheetNamedHoja1() {
    QCOMPARE(fixture.hoja, u"Hoja1"_s);
    QStringList combinadas = fixture.combinadas;
    // Sorted so that the check does not depend on the order of the mergeCell elements.
    combinadas.sort();
    QCOMPARE(combinadas, (QStringList{u"C1:D1"_s, u"E1:F1"_s}));
}

void TstExportarTabla::excelColumnWidthsComeFromThePixels() {
    const TablaExportable t = Fixture();
    // Column numbers start at 1. A stored width converted back by the spreadsheet's rule must give
    // exactly the column's pixel width.
    for (int c = 0; c < t.columnas.size(); ++c) {
        QVERIFY2(fixture.anchos.contains(c + 1), qPrintable(t.columnas[c].titulo));
        QCOMPARE(PixelesDeAncho(fixture.anchos[c + 1]), t.columnas[c].ancho);
    }
}

// Without bands, the captions move to row 1 and the data to row 2. Captions stay bold but get no
// fill, and nothing is merged.
void TstExportarTabla::excelWithoutBandsStartsWithTheCaptions() {
    TablaExportable t = Fixture();
    t.bandas.clear();
    const QString ruta = dir.filePath(u"sinbandas.xlsx"_s);
    QCOMPARE(ExportarExcel::escribir(t, ruta), QString());
    const Libro libro = LeerLibro(ruta);
    QCOMPARE(libro.celdas.value(u"C1"_s).valor, u"K"_s);
    QVERIFY(libro.celdas.value(u"C1"_s).negrita);
    QCOMPARE(libro.celdas.value(u"C1"_s).relleno, QString());
    QCOMPARE(libro.celdas.value(u"C2"_s).valor.toDouble(), 1234.5);
    QVERIFY(libro.combinadas.isEmpty());
}

// primera covers A to C. encima overlaps it, sin columnas is empty, and antes starts before column
// 0. cortada starts at F but asks for nine columns when only six exist.
void TstExportarTabla::bandsThatDoNotFitAreCutOrLeftOut() {
    TablaExportable t = Fixture();
    t.bandas = {{u"primera"_s, 0, 3, QColor(0x99CCFF)},
                {u"encima"_s, 2, 2, QColor()},
                {u"sin columnas"_s, 3, 0, QColor()},
                {u"antes"_s, -1, 2, QColor()},
                {u"cortada"_s, 5, 9, QColor(0xFFFF99)}};
    const QString ruta = dir.filePath(u"bandasmalas.xlsx"_s);
    QCOMPARE(ExportarExcel::escribir(t, ruta), QString());
    const Libro libro = LeerLibro(ruta);
    QVERIFY2(!libro.hoja.isEmpty(), "the workbook cannot be read back");
    // Only primera is merged. cortada, cut down to the single column F, is written without a
    // merge.
    QCOMPARE(libro.combinadas, QStringList{u"A1:C1"_s});
    QCOMPARE(libro.celdas.value(u"A1"_s).valor, u"primera"_s);
    QCOMPARE(libro.celdas.value(u"F1"_s).valor, u"cortada"_s);
    QCOMPARE(libro.celdas.value(u"F2"_s).relleno, u"FFFFFF99"_s);
    // D1 is empty, so encima is left out entirely rather than trimmed to column D.
    QVERIFY(!libro.celdas.contains(u"D1"_s));

    // The print drops the same bands as the workbook.
    const QString pdf = dir.filePath(u"bandasmalas.pdf"_s);
    QCOMPARE(PintarPdf(t, pdf), 1);
    const QString texto = TextoPdf(pdf);
    QVERIFY(texto.contains(u"primera"_s) && texto.contains(u"cortada"_s));
    QVERIFY(!texto.contains(u"encima"_s) && !texto.contains(u"antes"_s));
}

void TstExportarTabla::excelNumberFormats_data() {
    QTest::addColumn<QString>("patron");
    QTest::addColumn<QString>("excel");

    QTest::newRow("optional decimals") << u",0.0#;-,0.0#"_s << u"#,##0.0#;-#,##0.0#"_s;
    QTest::newRow("percent is a literal") << u",0%;,-0%"_s << u"#,##0\"%\";-#,##0\"%\""_s;
    QTest::newRow("parentheses") << u",0;(,0)"_s << u"#,##0;(#,##0)"_s;
    QTest::newRow("two decimals") << u",0.00;-,0.00"_s << u"#,##0.00;-#,##0.00"_s;
    QTest::newRow("no grouping") << u"0.00"_s << u"0.00"_s;
    QTest::newRow("grouping written out") << u"#,##0.0"_s << u"#,##0.0"_s;
    // With no integer places in the pattern, the code gets no zero before the decimal point.
    QTest::newRow("grouping without integer places") << u",.00"_s << u"#,###.00"_s;
    QTest::newRow("quoted unit") << u",0.0' m.'"_s << u"#,##0.0 \"m.\""_s;
    QTest::newRow("exponent letter is a literal") << u"0E0"_s << u"0\"E\"0"_s;
    // An empty negative section becomes the positive one with a leading minus.
    QTest::newRow("empty negative section") << u",0.0;"_s << u"#,##0.0;-#,##0.0"_s;
    QTest::newRow("zero section") << u",0.00;-,0.00;'nada'"_s << u"#,##0.00;-#,##0.00;\"nada\""_s;
    // An empty zero section repeats the positive section.
    QTest::newRow("empty zero section") << u",0;-,0;"_s << u"#,##0;-#,##0;#,##0"_s;
    QTest::newRow("no pattern") << QString() << u"General"_s;
}

void TstExportarTabla::excelNumberFormats() {
    QFETCH(QString, patron);
    QFETCH(QString, excel);

    TablaExportable t;
    t.columnas = {{u"Valor"_s, patron, 75, Qt::AlignRight}};
    // One column and one row: the caption goes in A1 and the value in A2.
    t.filas = {{-1234.5}};
    // Each data row writes its own workbook, named after the row's tag.
    const QString ruta = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".xlsx"_s);
    QCOMPARE(ExportarExcel::escribir(t, ruta), QString());
    const Celda c = LeerLibro(ruta).celdas.value(u"A2"_s);
    QCOMPARE(c.tipo, u"n"_s);
    QCOMPARE(c.valor.toDouble(), -1234.5);
    QCOMPARE(c.formato, excel);
}

void TstExportarTabla::excelFailures_data() {
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("esCarpeta");
    QTest::addColumn<QString>("motivo");

    // A plain file, so a path that passes through it as a folder fails.
    QFile archivo(dir.filePath(u"archivo.txt"_s));
    QVERIFY(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    // A folder carrying a workbook's name, so writing to that path fails.
    QVERIFY(QDir(dir.path()).mkpath(u"carpeta.xlsx"_s));
    const QString corto = u"San José"_s;

    QTest::newRow("folder under a file") << dir.filePath(u"archivo.txt/libro.xlsx"_s) << corto
                                         << false << u"una parte de la ruta no es una carpeta"_s;
    QTest::newRow("missing folder") << dir.filePath(u"no/existe/libro.xlsx"_s) << corto << false
                                    << u"la carpeta o el archivo no existe"_s;
    QTest::newRow("path is a folder")
        << dir.filePath(u"carpeta.xlsx"_s) << corto << true << u"es una carpeta"_s;
    // Past what a cell holds: no file at all rather than a grid that lacks a cell.
    QTest::newRow("text longer than a cell holds")
        << dir.filePath(u"largo.xlsx"_s) << QString(40000, u'x') << false
        << u"un texto es más largo de lo que cabe en una celda"_s;
}

void TstExportarTabla::excelFailures() {
    QFETCH(QString, ruta);
    QFETCH(QString, texto);
    QFETCH(bool, esCarpeta);
    QFETCH(QString, motivo);

    TablaExportable t = Fixture();
    // Only the second row's text changes. The short text fits in a cell, and the 40000-character
    // one is more than a cell can hold.
    t.filas[1][1] = texto;
    const QString error = ExportarExcel::escribir(t, ruta);
    // In Spanish, with the path and the reason.
    QCOMPARE(error, u"No se pudo escribir el archivo %1: %2."_s.arg(ruta, motivo));
    // No file is left behind after a failure. The folder case still finds its folder, unchanged.
    QCOMPARE(QFileInfo(ruta).isDir(), esCarpeta);
    QCOMPARE(QFileInfo::exists(ruta), esCarpeta);
}

void TstExportarTabla::excelStartsWithItsHeaderLines() {
    TablaExportable t = Fixture();
    t.encabezado = {u"Recomendaciones de Fertilización"_s,
                    u"Propietario: JUAN PÉREZ   Lote: L-7   Fecha de muestreo: 15/03/2024"_s};
    const QString ruta = dir.filePath(u"encabezado.xlsx"_s);
    QCOMPARE(ExportarExcel::escribir(t, ruta), QString());
    const Libro libro = LeerLibro(ruta);
    // The header lines take column A of rows 1 and 2. Row 3 stays blank, and then the band row,
    // the captions and the data follow, three rows lower than in the fixture.
    QCOMPARE(libro.celdas.value(u"A1"_s).valor, t.encabezado[0]);
    QCOMPARE(libro.celdas.value(u"A2"_s).valor, t.encabezado[1]);
    QVERIFY(!libro.celdas.contains(u"A3"_s));
    // The grid follows a blank row, as it is without the lines.
    QCOMPARE(libro.celdas.value(u"C5"_s).valor, fixture.celdas.value(u"C2"_s).valor);
    QCOMPARE(libro.celdas.value(u"C6"_s).valor, fixture.celdas.value(u"C3"_s).valor);
    QVERIFY(libro.combinadas.contains(u"C4:D4"_s));
}

void TstExportarTabla::printShowsTheTable_data() {
    QTest::addColumn<QString>("texto");

    QTest::newRow("title") << u"Lista de Análisis"_s;
    QTest::newRow("band") << u"cmol(+)/L"_s;
    QTest::newRow("band in UTF-8") << u"Fórmula (%)"_s;
    QTest::newRow("caption in UTF-8") << u"Cantón"_s;
    QTest::newRow("caption of the last column") << u"Total"_s;
    QTest::newRow("date") << u"15/03/2024"_s;
    QTest::newRow("text in UTF-8") << u"Cantón Ñuñoa"_s;
    // Grouping and decimal separators come from the locale that localeIsTheOneUnderTest checks.
    QTest::newRow("grouped number") << u"1,234.5"_s;
    // 15.456 under ",0.0#" rounds to two decimals.
    QTest::newRow("optional decimal rounded") << u"15.46"_s;
    QTest::newRow("negative number") << u"-0.25"_s;
    // 12.5 under a pattern with no decimals prints as 13.
    QTest::newRow("percent rounded") << u"13%"_s;
    QTest::newRow("negative percent") << u"-7%"_s;
    // 1e6 without a pattern prints without grouping or an exponent.
    QTest::newRow("number without pattern") << u"1000000"_s;
    QTest::newRow("page number") << u"Página 1 de 1"_s;
}

void TstExportarTabla::printShowsTheTable() {
    QFETCH(QString, texto);
    // On failure, the message shows the whole extracted text.
    const QString pagina = TextoPdf(fixturePdf);
    QVERIFY2(pagina.contains(texto), qPrintable(pagina));
}

void TstExportarTabla::printPagesFollowTheRows_data() {
    QTest::addColumn<int>("filas");
    QTest::addColumn<int>("minimo");
    QTest::addColumn<int>("maximo");

    QTest::newRow("no rows: the headers alone") << 0 << 1 << 1;
    QTest::newRow("one row") << 1 << 1 << 1;
    QTest::newRow("twenty rows") << 20 << 1 << 1;
    // Only loose bounds on the page count for many rows. The exact count is checked against
    // pdfinfo below.
    QTest::newRow("four hundred rows") << 400 << 5 << 40;
}

void TstExportarTabla::printPagesFollowTheRows() {
    QFETCH(int, filas);
    QFETCH(int, minimo);
    QFETCH(int, maximo);

    TablaExportable t = Fixture();
    t.filas.clear();
    for (int i = 0; i < filas; ++i)
        t.filas.append({QDate(2024, 1, 1).addDays(i), u"F%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                        i * 1.5, QVariant(), 10.0, 1.0});
    const QString ruta = dir.filePath(u"filas%1.pdf"_s.arg(filas));
    const int pintadas = PintarPdf(t, ruta);
    const int paginas = PaginasPdf(ruta);
    // The count pintar returns must match the pages actually in the PDF.
    QCOMPARE(pintadas, paginas);
    QVERIFY2(paginas >= minimo && paginas <= maximo, qPrintable(QString::number(paginas)));

    QString todo;
    for (int p = 1; p <= paginas; ++p) {
        const QString texto = TextoPdf(ruta, p);
        // Each page repeats the title, the band row, the captions and its own footer.
        for (const QString& repetido : {u"Lista de Análisis"_s, u"cmol(+)/L"_s, u"Relleno"_s,
                                        u"Página %1 de %2"_s.arg(p).arg(paginas)})
            QVERIFY2(texto.contains(repetido), qPrintable(u"page %1 lacks "_s.arg(p) + repetido));
        todo += texto;
    }
    // Every row once: none lost or repeated where a page breaks.
    for (int i = 0; i < filas; ++i) {
        const QString marca = u"F%1"_s.arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY2(todo.count(marca) == 1, qPrintable(marca));
    }
}

void TstExportarTabla::printFillsThePageWidth_data() {
    QTest::addColumn<int>("columnas");
    QTest::addColumn<int>("ancho");

    // Whether the grid is narrower or far wider than the page, it is printed on one page stretched
    // or shrunk to the width between the margins.
    QTest::newRow("narrower than the page") << 2 << 75;
    QTest::newRow("as wide as the grid of the search") << 20 << 60;
    QTest::newRow("four pages wide") << 40 << 100;
}

void TstExportarTabla::printFillsThePageWidth() {
    QFETCH(int, columnas);
    QFETCH(int, ancho);

    TablaExportable t;
    QList<QVariant> fila;
    for (int c = 0; c < columnas; ++c) {
        const Qt::Alignment a = c == columnas - 1 ? Qt::AlignRight : Qt::AlignLeft;
        t.columnas.append({u"C%1"_s.arg(c), QString(), ancho, a});
        // INICIO sits in the first, left-aligned column and FIN in the last, right-aligned one, so
        // their edges mark the grid's edges.
        fila.append(c == 0 ? u"INICIO"_s : c == columnas - 1 ? u"FIN"_s : u"x"_s);
    }
    // Two rows, so each marker appears twice.
    t.filas = {fila, fila};
    const QString ruta = dir.filePath(u"ancho%1.pdf"_s.arg(columnas));
    QCOMPARE(PintarPdf(t, ruta), 1);
    QCOMPARE(TamanoPdf(ruta), u"792 x 612 pts (letter)"_s);

    const QList<Palabra> palabras = PalabrasPdf(ruta);
    QVERIFY(!palabras.isEmpty());
    int inicio = 0, fin = 0;
    for (const Palabra& p : palabras) {
        // Every word must lie inside the margins, with half a point of tolerance.
        QVERIFY2(p.x0 >= izquierda - 0.5 && p.x1 <= derecha + 0.5 && p.y0 >= arriba - 0.5 &&
                     p.y1 <= abajo + 0.5,
                 qPrintable(p.texto + u" lies outside the margins"_s));
        // The first column starts at the left margin, the last ends at the right one.
        if (p.texto == u"INICIO") {
            ++inicio;
            QVERIFY2(p.x0 < izquierda + 5, qPrintable(QString::number(p.x0)));
        }
        if (p.texto == u"FIN") {
            ++fin;
            QVERIFY2(p.x1 > derecha - 5, qPrintable(QString::number(p.x1)));
        }
    }
    QCOMPARE(inicio, 2);
    QCOMPARE(fin, 2);
}

void TstExportarTabla::printAlignsEachColumn_data() {
    QTest::addColumn<int>("alineacion");
    QTest::newRow("left") << int(Qt::AlignLeft);
    QTest::newRow("centre") << int(Qt::AlignHCenter);
    QTest::newRow("right") << int(Qt::AlignRight);
}

void TstExportarTabla::printAlignsEachColumn() {
    QFETCH(int, alineacion);

    TablaExportable t;
    // Only the middle column takes the alignment under test. Its values format to texts of
    // different widths.
    t.columnas = {{u"Nombre"_s, QString(), 100, Qt::AlignLeft},
                  {u"Valor"_s, u",0.0;-,0.0"_s, 100, Qt::Alignment(alineacion)},
                  {u"Otro"_s, QString(), 100, Qt::AlignLeft}};
    const QList<double> valores{1, 22222, 333.5};
    for (double v : valores)
        t.filas.append({u"n"_s, v, u"o"_s});
    const QString ruta = dir.filePath(u"alineacion%1.pdf"_s.arg(alineacion));
    QCOMPARE(PintarPdf(t, ruta), 1);

    QList<Palabra> celdas;
    for (const Palabra& p : PalabrasPdf(ruta))
        if (p.texto == u"1.0" || p.texto == u"22,222.0" || p.texto == u"333.5") celdas.append(p);
    QCOMPARE(celdas.size(), 3);
    for (const Palabra& p : celdas) {
        const Palabra& q = celdas.first();
        // Each value is compared with the first one: by left edge, right edge or centre, depending
        // on the alignment under test.
        const double borde = alineacion == Qt::AlignLeft    ? p.x0 - q.x0
                             : alineacion == Qt::AlignRight ? p.x1 - q.x1
                                                            : (p.x0 + p.x1) / 2 - (q.x0 + q.x1) / 2;
        QVERIFY2(std::abs(borde) < 0.5,
                 qPrintable(p.texto + u" is off by "_s + QString::number(borde)));
    }
    // And the texts really differ in width, or the test would prove nothing.
    QVERIFY(celdas[1].x1 - celdas[1].x0 > 2 * (celdas[0].x1 - celdas[0].x0));
}

// A preview paints only the pages it shows: each one, painted alone, must be
// the page the whole print gives.
void TstExportarTabla::aPagePaintedAloneIsThePagePrinted_data() {
    QTest::addColumn<int>("pagina");
    // Pages are counted from 0 here. With 200 rows there are six pages, so 5 is the last.
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 3;
    QTest::newRow("last, partly filled") << 5;
}

void TstExportarTabla::aPagePaintedAloneIsThePagePrinted() {
    QFETCH(int, pagina);
    TablaExportable t = Fixture();
    t.filas.clear();
    for (int i = 0; i < 200; ++i)
        t.filas.append({QDate(2024, 1, 1).addDays(i), u"F%1"_s.arg(i, 4, 10, QLatin1Char('0')),
                        i * 1.5, QVariant(), 10.0, 1.0});
    const QString todo = dir.filePath(u"todas.pdf"_s);
    const int total = PintarPdf(t, todo);
    QCOMPARE(total, 6); // the rows above depend on it

    const QString sola = dir.filePath(u"sola%1.pdf"_s.arg(pagina));
    {
        QPdfWriter pdf(sola);
        ImpresionTabla::prepararPagina(pdf);
        // Paginas lays out the whole table for this device. It must find the same page count as
        // the full print, and pintar then paints only the page at the given index.
        const ImpresionTabla::Paginas paginas(t, pdf);
        QCOMPARE(paginas.cantidad(), total);
        QPainter p(&pdf);
        paginas.pintar(p, pagina);
    }
    QCOMPARE(PaginasPdf(sola), 1);
    // TextoPdf counts pages from 1.
    QCOMPARE(TextoPdf(sola), TextoPdf(todo, pagina + 1));
}

void TstExportarTabla::previewPrintsLetterLandscape() {
    // Created without a parent. unique_ptr owns and deletes the preview.
    std::unique_ptr<VistaPreviaTabla> vista(VistaPreviaTabla::crear(Fixture(), nullptr));
    QVERIFY(vista);
    QCOMPARE(vista->windowTitle(), u"Vista Previa"_s);
    QCOMPARE(vista->paginas(), 1);

    // Printing from the preview paints the table on its own printer.
    const QString ruta = dir.filePath(u"vista.pdf"_s);
    // Sends the preview's printer to a PDF file so that no real printer is involved.
    vista->impresora().setOutputFormat(QPrinter::PdfFormat);
    vista->impresora().setOutputFileName(ruta);
    QVERIFY(vista->imprimir());

    QCOMPARE(PaginasPdf(ruta), 1);
    QCOMPARE(TamanoPdf(ruta), u"792 x 612 pts (letter)"_s);
    QVERIFY(TextoPdf(ruta).contains(u"1,234.5"_s));
    for (const Palabra& p : PalabrasPdf(ruta))
        QVERIFY2(p.x0 >= izquierda - 0.5 && p.x1 <= derecha + 0.5 && p.y0 >= arriba - 0.5 &&
                     p.y1 <= abajo + 0.5,
                 qPrintable(p.texto + u" lies outside the margins"_s));
}

// The progress is told after every page, and a stop ends the print there.
void TstExportarTabla::progressCanStopThePrint() {
    TablaExportable t = Fixture();
    // Three fixture rows plus 100 copies of the first make a three-page print.
    for (int i = 0; i < 100; ++i)
        t.filas.append(t.filas.first());
    QList<int> avisos;
    QPdfWriter pdf(dir.filePath(u"detenida.pdf"_s));
    ImpresionTabla::prepararPagina(pdf);
    // The callback receives pages done and the total after each page. Returning true goes on;
    // after page 2 it returns false, so printing stops with two pages.
    const int pintadas = ImpresionTabla::pintar(t, pdf, [&avisos](int hechas, int total) {
        avisos << hechas << total;
        return hechas < 2;
    });
    QCOMPARE(pintadas, 2);
    // One pair of values per call: (1, 3), then (2, 3).
    QCOMPARE(avisos, (QList<int>{1, 3, 2, 3}));
}

// The moc include is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TstExportarTabla)
#include "tst_exportartabla.moc"
