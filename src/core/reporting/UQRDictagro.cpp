/*
 * Draws a fixed one-page soil interpretation report and sends it to a printer or a PDF file. All
 * positions are in report pixels at 96 per inch, in bands placed from the top of the page. The
 * blocks of captions and value boxes, the soil levels and the supplies chart are placed relative
 * to the column header band. The value boxes are derived once from the block table, and textos_
 * keeps one text per box in that same order, filled by LlenarReporte from a lookup such as the one
 * textosDe builds over a Recalculo. TMTInt separately keeps one record of ten inputs, read back by
 * column name.
 */
#include "reporting/UQRDictagro.h"

#include "interpretation/Recalculo.h"
#include "numbers/DisplayFormat.h"
#include "reporting/DestinoArchivo.h"
#include "reporting/ErroresArchivo.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

// --- MTInt ------------------------------------------------------------------

namespace {

// Each column's name and the input it is read from; this order is the order of the stored values.
constexpr TMTInt::Columna kColumnasInt[] = {
    {"FaHa", Entrada::Produccion_FaHa},
    {"Acidez", Entrada::RA_Acidez},
    {"Ca", Entrada::RA_Calcio},
    {"P", Entrada::RA_Fosforo},
    {"K", Entrada::RA_Potasio},
    {"Mg", Entrada::RA_Magnesio},
    {"PRNT", Entrada::PRNT},
    {"FC_Sc_Kg", Entrada::FC_Sc_Kg},
    {"NA_Sc_Kg", Entrada::NA_Sc_Kg},
    {"CaCO3_Sc_Kg", Entrada::CaCO3_Sc_Kg},
};
// Keeps the table and the declared column count from drifting apart.
static_assert(std::size(kColumnasInt) == TMTInt::kNumColumnas);

} // namespace

std::span<const TMTInt::Columna, TMTInt::kNumColumnas> TMTInt::columnas() {
    return kColumnasInt;
}

void TMTInt::abrir() {
    abierta_ = true;
}

void TMTInt::cerrar() {
    abierta_ = false;
    // Closing drops the record, so valor answers nothing until guardar runs again.
    registro_.reset();
}

void TMTInt::guardar(const std::function<double(Entrada)>& valorDe) {
    // Saving opens the table if needed, reads each input once through valorDe in column order, and
    // replaces any earlier record as a whole.
    if (!abierta_) abrir();
    std::array<double, kNumColumnas> r{};
    for (int i = 0; i < kNumColumnas; ++i)
        r[i] = valorDe(kColumnasInt[i].origen);
    registro_ = r;
}

std::optional<double> TMTInt::valor(std::string_view columna) const {
    // Answers only while open and after a save. The name must match exactly, found by a linear
    // search; an unknown name gives no value.
    if (!abierta_ || !registro_) return std::nullopt;
    for (int i = 0; i < kNumColumnas; ++i)
        if (kColumnasInt[i].nombre == columna) return (*registro_)[i];
    return std::nullopt;
}

// --- The layout ---------------------------------------------------------------

namespace {

QString q(std::string_view utf8) {
    // Builds the string from the view's bytes with an explicit length, so the view need not end in
    // a null.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QColor enPapel(Color c) {
    return QColor::fromRgb(Campos::rgbImpreso(c));
}

enum class Tipo : std::uint8_t {
    Encabezado, // caption, 10 pt bold
    Rotulo,     // caption, 10 pt
    Valor,      // value box, 9 pt bold
    ValorChico, // value box, 8 pt bold
    Nota,       // a unit or a row's caption, 7 pt, without its cell's lines
};

// One cell of a block: a caption, or the value box of a field, which takes
// the field's colour.
struct Celda {
    // Row and column index into the block's edge lists; columnas is how many columns the cell
    // spans.
    int fila;
    int columna;
    int columnas;
    Tipo tipo;
    // A caption cell has rotulo and no campo; a value cell has campo and no rotulo.
    std::optional<Leyenda> rotulo;
    std::optional<IdCampo> campo;
    std::optional<Color> fondo; // none: not filled
    Qt::Alignment alineacion;
};

Celda encabezado(int fila, int columna, int columnas, Leyenda texto,
                 std::optional<Color> fondo = std::nullopt) {
    return {fila, columna, columnas, Tipo::Encabezado, texto, {}, fondo, Qt::AlignHCenter};
}
Celda rotulo(int fila, int columna, Leyenda texto, Qt::Alignment alineacion = Qt::AlignHCenter) {
    return {fila, columna, 1, Tipo::Rotulo, texto, {}, {}, alineacion};
}
Celda Valor(int fila, int columna, IdCampo campo, Tipo tipo = Tipo::Valor) {
    // A value cell takes its fill from the field's own colour and is always one column wide.
    return {fila, columna, 1, tipo, {}, campo, campo.color(), Qt::AlignHCenter};
}
Celda unidad(int fila, int columna, Entrada e) {
    return {fila, columna, 1, Tipo::Nota, Campos::unidad(e), {}, {}, Qt::AlignHCenter};
}
Celda leyendaFila(int fila, int columnas, Leyenda texto) {
    // A row caption always starts at column 0 and is drawn as a Nota, without lines.
    return {fila, 0, columnas, Tipo::Nota, texto, {}, {}, Qt::AlignHCenter};
}

// A block of the interpretation: a frame divided by thin lines into rows and
// columns; every cell is bordered. Coordinates relative to the column header
// band.
struct Bloque {
    QRectF marco;
    // Each edge list holds one more entry than there are columns or rows: a cell at column c
    // spanning n columns needs x[c + n], and one at row r needs y[r + 1].
    std::vector<double> x; // column edges
    std::vector<double> y; // row edges
    std::vector<Celda> celdas;
};

using R = Leyenda;
using E = Entrada;
using S = Salida;

// The nutrient blocks share the five value columns 425 to 627, so that N,
// P2O5, K2O, MgO and B2O3 stay in line from the requirement down to the
// formula.
const std::vector<Bloque>& bloques() {
    // Built on the first call and kept for the life of the program. The block order and the cell
    // order within each block fix the order of the value boxes, and so of textos_. A y of 9 here
    // lands at 97 + 9 = 106 on the page.
    static const std::vector<Bloque> b = {
        // Production and soil analysis share one frame.
        // The last row gives each soil value's unit.
        {QRectF(14, 9, 329, 68),
         {14, 97, 146.2, 195.4, 244.6, 293.8, 343},
         {9, 27, 45, 65, 77},
         {encabezado(0, 0, 1, R::Produccion), encabezado(0, 1, 5, R::ResultadosAnalisis),
          rotulo(1, 0, R::FaHa), rotulo(1, 1, R::Acidez), rotulo(1, 2, R::Ca), rotulo(1, 3, R::P),
          rotulo(1, 4, R::K), rotulo(1, 5, R::Mg), Valor(2, 0, E::Produccion_FaHa),
          Valor(2, 1, E::RA_Acidez), Valor(2, 2, E::RA_Calcio), Valor(2, 3, E::RA_Fosforo),
          Valor(2, 4, E::RA_Potasio), Valor(2, 5, E::RA_Magnesio), unidad(3, 1, E::RA_Acidez),
          unidad(3, 2, E::RA_Calcio), unidad(3, 3, E::RA_Fosforo), unidad(3, 4, E::RA_Potasio),
          unidad(3, 5, E::RA_Magnesio)}},
        {QRectF(373, 9, 254, 56),
         {373, 425, 475, 525, 575, 627},
         {9, 27, 45, 65},
         {encabezado(0, 0, 5, R::NutrientesRequeridos), rotulo(1, 0, R::N), rotulo(1, 1, R::P2O5),
          rotulo(1, 2, R::K2O), rotulo(1, 3, R::MgO), rotulo(1, 4, R::B2O3),
          Valor(2, 0, S::NR_Nitrogeno), Valor(2, 1, S::NR_P2O5), Valor(2, 2, S::NR_K2O),
          Valor(2, 3, S::NR_MgO), Valor(2, 4, S::NR_B2O3)}},
        // The optimum doses and their differences: a caption column, then the
        // five nutrient columns.
        {QRectF(262, 81, 365, 40),
         {262, 373, 425, 475, 525, 575, 627},
         {81, 101, 121},
         {rotulo(0, 0, R::OptimoK2O, Qt::AlignRight), Valor(0, 1, S::NR_OK2O_N),
          Valor(0, 2, S::NR_OK2O_P2O5), Valor(0, 3, S::NR_OK2O_K2O), Valor(0, 4, S::NR_OK2O_MgO),
          Valor(0, 5, S::NR_OK2O_B2O3), rotulo(1, 0, R::Diferencia, Qt::AlignRight),
          Valor(1, 1, S::NR_DK2O_N), Valor(1, 2, S::NR_DK2O_P2O5), Valor(1, 3, S::NR_DK2O_K2O),
          Valor(1, 4, S::NR_DK2O_MgO), Valor(1, 5, S::NR_DK2O_B2O3)}},
        {QRectF(262, 130, 365, 40),
         {262, 373, 425, 475, 525, 575, 627},
         {130, 150, 170},
         {rotulo(0, 0, R::OptimoMgO, Qt::AlignRight), Valor(0, 1, S::NR_OMgO_N),
          Valor(0, 2, S::NR_OMgO_P2O5), Valor(0, 3, S::NR_OMgO_K2O), Valor(0, 4, S::NR_OMgO_MgO),
          Valor(0, 5, S::NR_OMgO_B2O3), rotulo(1, 0, R::Diferencia, Qt::AlignRight),
          Valor(1, 1, S::NR_DMgO_N), Valor(1, 2, S::NR_DMgO_P2O5), Valor(1, 3, S::NR_DMgO_K2O),
          Valor(1, 4, S::NR_DMgO_MgO), Valor(1, 5, S::NR_DMgO_B2O3)}},
        {QRectF(262, 181, 365, 40),
         {262, 373, 425, 475, 525, 575, 627},
         {181, 201, 221},
         {rotulo(0, 0, R::Promedio, Qt::AlignRight), Valor(0, 1, S::NR_P_N),
          Valor(0, 2, S::NR_P_P2O5), Valor(0, 3, S::NR_P_K2O), Valor(0, 4, S::NR_P_MgO),
          Valor(0, 5, S::NR_P_B2O3), rotulo(1, 0, R::Diferencia, Qt::AlignRight),
          Valor(1, 1, S::NR_D_N), Valor(1, 2, S::NR_D_P2O5), Valor(1, 3, S::NR_D_K2O),
          Valor(1, 4, S::NR_D_MgO), Valor(1, 5, S::NR_D_B2O3)}},
        {QRectF(262, 225, 313, 20),
         {262, 373, 425, 475, 525, 575},
         {225, 245},
         {rotulo(0, 0, R::DiferenciaPorciento, Qt::AlignRight), Valor(0, 1, S::NR_Dif_N),
          Valor(0, 2, S::NR_Dif_P2O5), Valor(0, 3, S::NR_Dif_K2O), Valor(0, 4, S::NR_Dif_MgO)}},
        {QRectF(373, 262, 254, 58),
         {373, 425, 475, 525, 575, 627},
         {262, 280, 298, 320},
         {encabezado(0, 0, 5, R::FormulaCompleta), rotulo(1, 0, R::PorcientoN),
          rotulo(1, 1, R::PorcientoP2O5), rotulo(1, 2, R::PorcientoK2O),
          rotulo(1, 3, R::PorcientoMgO), rotulo(1, 4, R::PorcientoB2O3),
          Valor(2, 0, E::FC_Nitrogeno), Valor(2, 1, E::FC_P2O5), Valor(2, 2, E::FC_K2O),
          Valor(2, 3, E::FC_MgO), Valor(2, 4, E::FC_B2O3)}},
        {QRectF(403, 356, 194, 60),
         {403, 403 + 194.0 / 3, 403 + 2 * 194.0 / 3, 597},
         {356, 374, 394, 416},
         {encabezado(0, 0, 3, R::ExtraccionCosecha, Color::VerdeClaro), rotulo(1, 0, R::P2O5Ha),
          rotulo(1, 1, R::K2OHa), rotulo(1, 2, R::MgOHaEspaciado), Valor(2, 0, S::EC_P2O5),
          Valor(2, 1, S::EC_K2O_Ha), Valor(2, 2, S::EC_MgO_Ha)}},
        // Recommended fertilization: one row beside each balance block.
        {QRectF(660, 9, 269, 19),
         {660, 929},
         {9, 28},
         {encabezado(0, 0, 1, R::FertilizacionRecomendadaMinuscula, Color::VerdeClaro)}},
        // Each dose row under a small caption that names the balance it
        // stands beside.
        {QRectF(660, 46, 132, 175),
         {660, 726, 792},
         {46, 64, 81, 95, 125.5, 139.5, 175.5, 189.5, 221},
         {encabezado(0, 0, 2, R::FormulaCompleta), rotulo(1, 0, R::KgHa), rotulo(1, 1, R::ScHa),
          leyendaFila(2, 2, R::OptimoK2O), Valor(3, 0, S::FRFC_KgHa_K2O),
          Valor(3, 1, S::FRFC_ScHa_K2O), leyendaFila(4, 2, R::OptimoMgO),
          Valor(5, 0, S::FRFC_KgHa_MgO), Valor(5, 1, S::FRFC_ScHa_MgO),
          leyendaFila(6, 2, R::Promedio), Valor(7, 0, S::FRFC_KgHa_Promedio),
          Valor(7, 1, S::FRFC_ScHa_Promedio)}},
        {QRectF(797, 46, 132, 175),
         {797, 863, 929},
         {46, 64, 81, 95, 125.5, 139.5, 175.5, 189.5, 221},
         {encabezado(0, 0, 2, R::NitratoAmonio), rotulo(1, 0, R::KgHa), rotulo(1, 1, R::ScHa),
          leyendaFila(2, 2, R::OptimoK2O), Valor(3, 0, S::FRNA_KgHa_K2O),
          Valor(3, 1, S::FRNA_ScHa_K2O), leyendaFila(4, 2, R::OptimoMgO),
          Valor(5, 0, S::FRNA_KgHa_MgO), Valor(5, 1, S::FRNA_ScHa_MgO),
          leyendaFila(6, 2, R::Promedio), Valor(7, 0, S::FRNA_KgHa_Promedio),
          Valor(7, 1, S::FRNA_ScHa_Promedio)}},
        {QRectF(660, 225, 78, 39),
         {660, 738},
         {225, 243, 264},
         {encabezado(0, 0, 1, R::Diferencia, Color::Rosado),
          Valor(1, 0, S::FRFC_KgHa_Diferencia, Tipo::ValorChico)}},
        // Liming and the sack sizes.
        {QRectF(660, 272, 269, 21),
         {660, 929},
         {272, 293},
         {encabezado(0, 0, 1, R::Encalado, Color::VerdeClaro)}},
        {QRectF(660, 299, 181, 21),
         {660, 741, 841},
         {299, 320},
         {rotulo(0, 0, R::PRNT, Qt::AlignRight), Valor(0, 1, E::PRNT)}},
        {QRectF(660, 328, 181, 45),
         {660, 741, 841},
         {328, 350.5, 373},
         {Valor(0, 0, S::KgCaCO3_Ha), rotulo(0, 1, R::CaCO3KgHa, Qt::AlignLeft),
          Valor(1, 0, S::ScHa), rotulo(1, 1, R::SacosHa, Qt::AlignLeft)}},
        {QRectF(660, 380, 181, 63),
         {660, 741, 801, 841},
         {380, 401, 422, 443},
         {rotulo(0, 0, R::SacoFC, Qt::AlignRight), Valor(0, 1, E::FC_Sc_Kg),
          rotulo(0, 2, R::Kg, Qt::AlignLeft), rotulo(1, 0, R::SacoNA, Qt::AlignRight),
          Valor(1, 1, E::NA_Sc_Kg), rotulo(1, 2, R::Kg, Qt::AlignLeft),
          rotulo(2, 0, R::SacoCaCO3, Qt::AlignRight), Valor(2, 1, E::CaCO3_Sc_Kg),
          rotulo(2, 2, R::Kg, Qt::AlignLeft)}},
    };
    return b;
}

// The bands, top to bottom; the page footer sits at the bottom of the page.
enum class Banda : std::uint8_t { EncabezadoPagina, Titulo, EncabezadoColumnas, PiePagina };

// Page offsets of each band's top: the title band at 60, the column header band 37 lower at 97,
// the footer 36 above the page bottom.
double arribaDe(Banda b) {
    switch (b) {
    case Banda::EncabezadoPagina:
        return 0;
    case Banda::Titulo:
        return 60;
    case Banda::EncabezadoColumnas:
        return 60 + 37;
    case Banda::PiePagina:
        return TQRDictagro::kAlto - 36;
    }
    // Unreached for a valid Banda; it keeps every path returning.
    return 0;
}

// What the bands outside the interpretation hold.
enum class Contenido : std::uint8_t { Fijo, Memo, Fecha };

// A text placed in a band. For Memo and Fecha the text is left empty here and filled when drawing.
struct TextoFijo {
    Banda banda;
    QRectF caja;
    Contenido contenido;
    QString texto;
    double puntos;
    bool negrita;
    bool cursiva;
    Qt::Alignment alineacion;
};

struct Linea {
    Banda banda;
    QLineF linea;
};

const std::vector<TextoFijo>& textosFijos() {
    // The header's two lines are fixed; the Memo line shows the description or the identification,
    // and the footer line shows the printing date.
    static const std::vector<TextoFijo> t = {
        {Banda::EncabezadoPagina, QRectF(0, 6, 960, 24), Contenido::Fijo,
         u"ANALISIS QUIMICO DE SUELOS"_s, 14, true, false, Qt::AlignCenter},
        {Banda::EncabezadoPagina, QRectF(0, 30, 960, 24), Contenido::Fijo, TQRDictagro::titulo(),
         14, true, false, Qt::AlignCenter},
        {Banda::Titulo,
         QRectF(48, 2, 857, 24),
         Contenido::Memo,
         {},
         10,
         false,
         false,
         Qt::AlignCenter},
        {Banda::PiePagina,
         QRectF(0, 6, 300, 16),
         Contenido::Fecha,
         {},
         8,
         false,
         true,
         Qt::AlignLeft | Qt::AlignVCenter},
    };
    return t;
}

const std::vector<Linea>& lineas() {
    // A rule under the title band and one at the top of the footer.
    static const std::vector<Linea> l = {
        {Banda::Titulo, QLineF(0, 27, 960, 27)},
        {Banda::PiePagina, QLineF(0, 3, 960, 3)},
    };
    return l;
}

QRectF rectDe(const Bloque& b, const Celda& c) {
    // The cell's rectangle from its edges: column 1, row 2 of the first block runs from x 97 to
    // 146.2 and from y 45 to 65.
    return QRectF(QPointF(b.x[c.columna], b.y[c.fila]),
                  QPointF(b.x[c.columna + c.columnas], b.y[c.fila + 1]));
}

// A value box inside its cell: clear of the cell's lines, at most 17 high.
QRectF cajaEn(const QRectF& celda) {
    // Boxes are inset 2 pixels on each side and centred on the cell: a cell 18 high gives a
    // 14-high box, and one 22.5 high gives a box capped at 17.
    const double alto = std::min(celda.height() - 4, 17.0);
    return QRectF(celda.left() + 2, celda.center().y() - alto / 2, celda.width() - 4, alto);
}

std::vector<TQRDictagro::Caja> crearCajas() {
    std::vector<TQRDictagro::Caja> cajas;
    const double arriba = arribaDe(Banda::EncabezadoColumnas);
    // Only value cells carry a field, so there is one box per value cell, in the order
    // escribirBloque consumes textos_. Shifting by the column header band's top turns block
    // coordinates into page coordinates.
    for (const Bloque& b : bloques())
        for (const Celda& c : b.celdas)
            if (c.campo)
                cajas.push_back({q(c.campo->nombre()), cajaEn(rectDe(b, c)).translated(0, arriba)});
    return cajas;
}

// --- Drawing --------------------------------------------------------------------

// Sizes in points of the report, whatever the device: the painter already
// maps the report's pixels onto the device, so the font must not be scaled
// by the device's resolution a second time.
QFont fuente(const QPainter& p, double puntos, bool negrita, bool cursiva = false) {
    QFont f;
    // The family list lets the second family stand in where the first is absent.
    f.setFamilies({u"Arial"_s, u"Liberation Sans"_s});
    f.setStyleHint(QFont::SansSerif);
    // Unhinted metrics are the same at every zoom and on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Example: on a 1200 dpi PDF, imprimir scales the painter by 12.5. A 10 pt font is set to
    // 10*96/1200 = 0.8 pt, which is about 13.3 pixels before the scale and 166.7 after, exactly 10
    // pt at 1200 dpi.
    f.setPointSizeF(puntos * 96.0 / p.device()->logicalDpiY());
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

constexpr double kRelleno = 3;     // caption text clear of its cell's lines
constexpr double kSubindicePt = 6; // the digits of a chemical formula
const QColor kColorLinea(90, 90, 90);
const QColor kColorMarco(0, 0, 0);
// Pen widths in report pixels; the frame is twice as thick as a cell line.
constexpr double kLinea = 0.6;
constexpr double kMarco = 1.2;

// A caption whose digits after a letter sit low in a smaller size, as the
// window sets them.
void dibujarRotulo(QPainter& p, const QRectF& caja, const QString& texto, const QFont& base,
                   Qt::Alignment alineacion) {
    struct Tramo {
        QString texto;
        bool subindice;
    };
    QList<Tramo> tramos;
    // A digit becomes a subscript after a letter or after a digit that already is one. So P2O5
    // gives P, 2, O, 5 with both digits low, while a number standing alone, such as 10, stays full
    // size.
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const bool subindice =
            texto[i].isDigit() && i > 0 &&
            (texto[i - 1].isLetter() || (texto[i - 1].isDigit() && tramos.last().subindice));
        // Consecutive characters of the same kind join one run, so each run is drawn with a single
        // font and call.
        if (tramos.isEmpty() || tramos.last().subindice != subindice)
            tramos.append({QString(), subindice});
        tramos.last().texto += texto[i];
    }

    QFont sub = base;
    // Subscripts are 6/10 of the base size, e.g. 6 pt under a 10 pt caption.
    sub.setPointSizeF(base.pointSizeF() * kSubindicePt / 10);
    const QFontMetricsF fm(base, p.device());
    const QFontMetricsF fs(sub, p.device());
    // The whole width is measured first so the runs can be aligned as one piece.
    double ancho = 0;
    for (const Tramo& t : tramos)
        ancho += (t.subindice ? fs : fm).horizontalAdvance(t.texto);

    double x = caja.center().x() - ancho / 2;
    // The text is centred unless left or right is asked, and right wins when both are set. Left
    // and right stay kRelleno clear of the cell's lines.
    if (alineacion & Qt::AlignLeft) x = caja.left() + kRelleno;
    if (alineacion & Qt::AlignRight) x = caja.right() - kRelleno - ancho;
    // This baseline centres the base font's ascent and descent on the box's middle; subscripts
    // drop 0.28 of the ascent below it.
    const double linea = caja.center().y() + (fm.ascent() - fm.descent()) / 2;
    const double bajada = fm.ascent() * 0.28;
    for (const Tramo& t : tramos) {
        p.setFont(t.subindice ? sub : base);
        p.drawText(QPointF(x, t.subindice ? linea + bajada : linea), t.texto);
        x += (t.subindice ? fs : fm).horizontalAdvance(t.texto);
    }
}

// A number is never cut: a text wider than its box is set smaller.
void dibujarValor(QPainter& p, const QRectF& caja, const QString& texto, QFont f) {
    // Leaves one pixel on each side. A wider text shrinks the font in proportion, e.g. 60 wide in
    // 48 available gives 0.8 of the size. The font is a copy, so the caller's size stays
    // unchanged.
    const double disponible = caja.width() - 2;
    const double ancho = QFontMetricsF(f, p.device()).horizontalAdvance(texto);
    if (ancho > disponible) f.setPointSizeF(f.pointSizeF() * disponible / ancho);
    p.setFont(f);
    p.drawText(caja, Qt::AlignCenter, texto);
}

// The block in three coats: the coloured cells, the lines, the texts.
void rellenarBloque(QPainter& p, const Bloque& b) {
    for (const Celda& c : b.celdas) {
        if (!c.fondo) continue;
        const QRectF r = rectDe(b, c);
        // A value cell is filled only inside its box, leaving a white margin up to its lines; a
        // coloured caption fills the whole cell.
        p.fillRect(c.campo ? cajaEn(r) : r, enPapel(*c.fondo));
    }
}

void trazarBloque(QPainter& p, const Bloque& b) {
    p.setPen(QPen(kColorLinea, kLinea));
    p.setBrush(Qt::NoBrush);
    for (const Celda& c : b.celdas)
        if (c.tipo != Tipo::Nota) p.drawRect(rectDe(b, c));
    p.setPen(QPen(kColorMarco, kMarco));
    p.drawRect(b.marco);
}

void escribirBloque(QPainter& p, const Bloque& b, const std::vector<QString>& textos,
                    size_t& caja) {
    p.setPen(Qt::black);
    const QFont encabezado = fuente(p, 10, true);
    const QFont rotulo = fuente(p, 10, false);
    const QFont valor = fuente(p, 9, true);
    const QFont valorChico = fuente(p, 8, true);
    const QFont nota = fuente(p, 7, false);
    for (const Celda& c : b.celdas) {
        const QRectF r = rectDe(b, c);
        switch (c.tipo) {
        case Tipo::Nota:
            dibujarRotulo(p, r, q(Campos::texto(*c.rotulo)), nota, c.alineacion);
            break;
        case Tipo::Encabezado:
            dibujarRotulo(p, r, q(Campos::texto(*c.rotulo)), encabezado, c.alineacion);
            break;
        case Tipo::Rotulo:
            dibujarRotulo(p, r, q(Campos::texto(*c.rotulo)), rotulo, c.alineacion);
            break;
        case Tipo::Valor:
        case Tipo::ValorChico:
            dibujarValor(p, cajaEn(r), textos[caja++], c.tipo == Tipo::Valor ? valor : valorChico);
            break;
        }
    }
}

void dibujarBloque(QPainter& p, const Bloque& b, const std::vector<QString>& textos, size_t& caja) {
    rellenarBloque(p, b);
    trazarBloque(p, b);
    escribirBloque(p, b, textos, caja);
}

// The soil levels in the empty lower left: a heading, a caption row, then a
// row per value (name, unit, value, class), the class on green when it is
// the one wanted and on pink when not.
constexpr double kSueloX[] = {14, 76, 132, 184, 250};
constexpr double kSueloArriba = 92;
constexpr double kSueloEncabezado = 19;
constexpr double kSueloFila = 16.5;

// Row tops: 92 for the frame, 19 for the heading, then rows of 16.5. sueloFila(-1) is 111, row 0
// starts at 127.5 and row 1 at 144.
double sueloFila(int i) { // top of row i of the values; -1 is the caption row
    return kSueloArriba + kSueloEncabezado + (i + 1) * kSueloFila;
}

// Drawn with the blocks, from the top of the column header band.
void dibujarSuelo(QPainter& p, const Interpretacion& suelo) {
    // marcoSuelo is in page coordinates. It is shifted back because dibujar has already translated
    // the painter to the column header band.
    const QRectF marco =
        TQRDictagro::marcoSuelo().translated(0, -arribaDe(Banda::EncabezadoColumnas));
    const QFont encabezado = fuente(p, 10, true);
    const QFont nombre = fuente(p, 8.5, false);
    const QFont valor = fuente(p, 8, true);
    const QFont nota = fuente(p, 7, false);
    const auto celda = [](int fila, int columna) {
        return QRectF(QPointF(kSueloX[columna], sueloFila(fila)),
                      QPointF(kSueloX[columna + 1], sueloFila(fila + 1)));
    };
    // The heading spans the frame's width, from its top down to the caption row.
    const QRectF titulo(marco.topLeft(), QPointF(marco.right(), sueloFila(-1)));
    p.fillRect(titulo, enPapel(Color::VerdeClaro));
    for (int i = 0; i < kNumIndicadores; ++i) {
        // The class cell is coloured only when adecuada gives an answer: green for true, pink for
        // false, left white when there is none.
        if (const auto a = NivelesSuelo::adecuada(suelo[i]))
            p.fillRect(celda(i, 3), enPapel(*a ? Color::VerdeClaro : Color::Rosado));
    }
    p.setPen(QPen(kColorLinea, kLinea));
    p.setBrush(Qt::NoBrush);
    // Row -1 is the caption row; each row has four cells, one between each pair of the five edges.
    for (int f = -1; f < kNumIndicadores; ++f)
        for (int c = 0; c < 4; ++c)
            p.drawRect(celda(f, c));
    p.setPen(QPen(kColorMarco, kMarco));
    p.drawRect(marco);
    p.drawLine(titulo.bottomLeft(), titulo.bottomRight());

    p.setPen(Qt::black);
    dibujarRotulo(p, titulo, u"Interpretación del Suelo"_s, encabezado, Qt::AlignHCenter);
    const QString columnas[] = {u"Análisis"_s, u"Unidad"_s, u"Valor"_s, u"Nivel"_s};
    for (int c = 0; c < 4; ++c)
        dibujarRotulo(p, celda(-1, c), columnas[c], nota, Qt::AlignHCenter);
    for (int i = 0; i < kNumIndicadores; ++i) {
        const DefinicionIndicador& d = NivelesSuelo::de(suelo[i].id);
        dibujarRotulo(p, celda(i, 0), q(d.etiqueta), nombre, Qt::AlignLeft);
        dibujarRotulo(p, celda(i, 1), q(d.unidad), nota, Qt::AlignHCenter);
        // The value and the class go through dibujarValor, so they shrink rather than overflow
        // their cells.
        dibujarValor(p, celda(i, 2), q(NivelesSuelo::textoMostrado(suelo[i])), valor);
        dibujarValor(p, celda(i, 3), q(suelo[i].texto()), valor);
    }
}

// The chart of supplies along the bottom, right of the soil levels: a group
// of four bars per nutrient (the requirement, then the three doses), a scale
// of round numbers, the legend on the right.
constexpr QRectF kAportes(262, 452, 667, 128); // relative to the column header band

// A round step giving at most four divisions up to maximo.
double pasoRedondo(double maximo) {
    // Example: maximo 130 gives bruto 32.5 and potencia 10. Factors 1, 2 and 2.5 fall short, so
    // the step is 50. The caller only passes a positive maximo, as the logarithm needs.
    const double bruto = maximo / 4;
    const double potencia = std::pow(10.0, std::floor(std::log10(bruto)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * potencia >= bruto) return m * potencia;
    return 10 * potencia;
}

void dibujarAportes(QPainter& p, const Aportes::Tabla& t) {
    const QColor colores[] = {enPapel(Color::Azul), QColor(0x2E, 0x8B, 0x57),
                              QColor(0xE0, 0x8A, 0x00), QColor(0x80, 0x80, 0x80)};
    const QString nombres[] = {u"Requerido"_s, q(Aportes::kDosisNombre[0]),
                               q(Aportes::kDosisNombre[1]), q(Aportes::kDosisNombre[2])};
    const auto valor = [&](int serie, int n) {
        // Series 0 is the requirement and 1 to 3 are the three doses. A value that is not finite,
        // or is negative, counts as 0, so bars never go below the axis.
        const double v = serie == 0 ? t.requerido[n] : t.aportado[serie - 1][n];
        return std::isfinite(v) ? std::max(0.0, v) : 0.0;
    };
    double maximo = 0;
    for (int s = 0; s < 4; ++s)
        for (int n = 0; n < Aportes::kNutrientes; ++n)
            maximo = std::max(maximo, valor(s, n));
    const double paso = maximo > 0 ? pasoRedondo(maximo) : 1;
    // The top of the scale is the maximum rounded up to a whole step: 130 with step 50 gives 150.
    // The 1e-9 keeps an exact multiple such as 100 with step 25 at 100 instead of 125.
    const double tope = paso * std::ceil(maximo / paso - 1e-9);
    // With every value zero the top comes out 0, so the scale runs to one step and no height is
    // divided by zero.
    const double escalaTope = tope > 0 ? tope : paso;

    const QFont titulo = fuente(p, 9, true);
    const QFont nota = fuente(p, 7, false);
    p.setPen(QPen(kColorMarco, kMarco));
    p.setBrush(Qt::NoBrush);
    p.drawRect(kAportes);
    p.setPen(Qt::black);
    dibujarRotulo(p, QRectF(kAportes.left(), kAportes.top(), 400, 16),
                  u"Aportado vs. requerido (Kg/Ha)"_s, titulo, Qt::AlignLeft);

    // The plot: left of the legend, under the title, over the nutrients.
    const QRectF area(kAportes.left() + 44, kAportes.top() + 20, kAportes.width() - 44 - 110,
                      kAportes.height() - 20 - 18);
    p.setFont(nota);
    // The tolerance keeps the top line even when adding the step piles up rounding error. The zero
    // line is drawn heavier than the others.
    for (double v = 0; v <= escalaTope + paso * 1e-9; v += paso) {
        const double y = area.bottom() - area.height() * v / escalaTope;
        p.setPen(QPen(kColorLinea, v == 0 ? kLinea * 1.5 : kLinea * 0.5));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setPen(Qt::black);
        const QString texto = q(DisplayFormat::formatFloat(",0.##", v));
        p.drawText(QRectF(kAportes.left() + 2, y - 6, 38, 12), Qt::AlignRight | Qt::AlignVCenter,
                   texto);
    }
    const double grupo = area.width() / Aportes::kNutrientes;
    // Each nutrient group gives 70% of its width to its four bars, with 15% on each side. Each bar
    // fills 90% of its slot, leaving a gap between bars.
    const double barra = grupo * 0.7 / 4;
    for (int n = 0; n < Aportes::kNutrientes; ++n) {
        const double x0 = area.left() + grupo * n + grupo * 0.15;
        for (int s = 0; s < 4; ++s) {
            const double alto = area.height() * valor(s, n) / escalaTope;
            p.fillRect(QRectF(x0 + barra * s, area.bottom() - alto, barra * 0.9, alto), colores[s]);
        }
        dibujarRotulo(p, QRectF(area.left() + grupo * n, area.bottom() + 2, grupo, 14),
                      q(Aportes::kNutriente[n]), fuente(p, 8, false), Qt::AlignHCenter);
    }
    for (int s = 0; s < 4; ++s) {
        // One legend square per series, 16 apart, in the bar colours.
        const QRectF marca(area.right() + 12, area.top() + 4 + s * 16, 10, 10);
        p.fillRect(marca, colores[s]);
        dibujarRotulo(p, QRectF(marca.right() + 2, marca.top() - 3, 90, 16), nombres[s],
                      fuente(p, 8, false), Qt::AlignLeft);
    }
}

// Where each item of the identification goes in the title band: two lines
// above its rule, the owner and the farm on the first, the place and the
// sampling date on the second. x, width, line.
struct LugarDato {
    double x;
    double ancho;
    int linea;
};
// Entry i places item i of Identificacion::datos, so this order must follow that list.
constexpr LugarDato kLugaresIdentificacion[] = {
    {0, 430, 0},   // Propietario
    {440, 200, 0}, // Lote
    {650, 310, 0}, // Finca
    {0, 210, 1},   // Provincia
    {220, 210, 1}, // Cantón
    {440, 200, 1}, // Distrito, under the lot
    {650, 310, 1}, // Fecha de muestreo, under the farm
};

// "Caption: text", the text cut with "…" when longer than its place.
void dibujarIdentificacion(QPainter& p, const Identificacion& id, double arriba) {
    const QFont rotulo = fuente(p, 8.5, true);
    const QFont texto = fuente(p, 8.5, false);
    const QFontMetricsF mr(rotulo, p.device()), mt(texto, p.device());
    const auto datos = id.datos();
    // The loop stops at the shorter of the item list and the place table.
    for (qsizetype i = 0; i < datos.size() && i < qsizetype(std::size(kLugaresIdentificacion));
         ++i) {
        const LugarDato& l = kLugaresIdentificacion[i];
        const double base = arriba + 1 + l.linea * 13 + mr.ascent();
        const QString r = datos[i].rotulo + u": "_s;
        p.setFont(rotulo);
        p.drawText(QPointF(l.x, base), r);
        // The caption is drawn whole; only the text is cut, to what remains of the place's width.
        const double resto = l.ancho - mr.horizontalAdvance(r);
        p.setFont(texto);
        p.drawText(QPointF(l.x + mr.horizontalAdvance(r), base),
                   mt.elidedText(datos[i].texto, Qt::ElideRight, resto));
    }
}

} // namespace

// --- The report -----------------------------------------------------------------

TQRDictagro::TQRDictagro()
    : qrpmIntDescripcion(u"qrpmIntDescripcion"_s), textos_(cajas().size(), u"0"_s) {}

QString TQRDictagro::titulo() {
    return u"Interpretación y Recomendación de Fórmula"_s;
}

QRectF TQRDictagro::marcoSuelo() {
    // Frame of the soil table in page coordinates: x from the first to the last edge, y from its
    // top to the bottom of the last indicator row.
    return QRectF(QPointF(kSueloX[0], kSueloArriba),
                  QPointF(kSueloX[std::size(kSueloX) - 1], sueloFila(kNumIndicadores)))
        .translated(0, arribaDe(Banda::EncabezadoColumnas));
}

QRectF TQRDictagro::marcoAportes() {
    return kAportes.translated(0, arribaDe(Banda::EncabezadoColumnas));
}

std::span<const TQRDictagro::Caja> TQRDictagro::cajas() {
    // Built once from the block table; the span views this static list, which lives as long as the
    // program.
    static const std::vector<Caja> cajas = crearCajas();
    return cajas;
}

std::optional<QString> TQRDictagro::texto(const QString& caja) const {
    const auto todas = cajas();
    // The box found by name gives the text at the same index in textos_.
    for (size_t i = 0; i < todas.size(); ++i)
        if (todas[i].nombre == caja) return textos_[i];
    return std::nullopt;
}

void TQRDictagro::dibujar(QPainter& p, const QDate& fecha) const {
    // An inactive painter gets nothing. save and restore leave the caller's painter as it was,
    // including the translation below.
    if (!p.isActive()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(QPen(kColorMarco, kLinea * 1.5));
    for (const Linea& l : lineas())
        p.drawLine(l.linea.translated(0, arribaDe(l.banda)));

    p.setPen(Qt::black);
    for (const TextoFijo& t : textosFijos()) {
        p.setFont(fuente(p, t.puntos, t.negrita, t.cursiva));
        QString texto = t.texto;
        // The identification replaces the Memo line only when no description is set and the
        // identification has something to show. The constructor sets a non-empty description, so
        // the identification appears only after LlenarReporte clears it; otherwise the description
        // is drawn, even if empty.
        if (t.contenido == Contenido::Memo && qrpmIntDescripcion.isEmpty() &&
            !identificacion.vacia()) {
            dibujarIdentificacion(p, identificacion, arribaDe(Banda::Titulo));
            continue;
        }
        if (t.contenido == Contenido::Memo) texto = qrpmIntDescripcion;
        if (t.contenido == Contenido::Fecha) texto = fecha.toString(u"dd/MM/yyyy");
        p.drawText(t.caja.translated(0, arribaDe(t.banda)), t.alineacion | Qt::TextWordWrap, texto);
    }

    // From here on, coordinates are relative to the column header band, as the block table, the
    // soil table and the chart are written.
    p.translate(0, arribaDe(Banda::EncabezadoColumnas));
    size_t caja = 0;
    for (const Bloque& b : bloques())
        dibujarBloque(p, b, textos_, caja);
    // The soil table and the chart are drawn only when they are set.
    if (suelo) dibujarSuelo(p, *suelo);
    if (aportes) dibujarAportes(p, *aportes);
    p.restore();
}

void TQRDictagro::prepararPagina(QPagedPaintDevice& dispositivo) {
    dispositivo.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                          QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch));
}

bool TQRDictagro::imprimir(QPagedPaintDevice& dispositivo) const {
    QPainter p;
    if (!p.begin(&dispositivo)) return false;
    // The report is laid out at 96 pixels per inch; scaling by the device's dpi over 96 maps it
    // onto the device, e.g. 12.5 for 1200 dpi.
    p.scale(dispositivo.logicalDpiX() / 96.0, dispositivo.logicalDpiY() / 96.0);
    dibujar(p, QDate::currentDate());
    // The footer shows the day of printing; the result is whether ending the painter succeeded.
    return p.end();
}

QString TQRDictagro::guardarPdf(const QString& ruta) const {
    // The native form of the path is used only in the message built below.
    const QString nombre = QDir::toNativeSeparators(ruta);
    // A non-empty answer from errorDestino stops here, before any file is opened.
    if (const QString e = errorDestino(ruta); !e.isEmpty())
        return ErroresArchivo::noSeEscribio(ruta, e);
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        return ErroresArchivo::noSeEscribio(ruta, archivo.errorString());
    bool pintado;
    {
        QPdfWriter pdf(&archivo);
        pdf.setTitle(titulo());
        pdf.setCreator(u"Dictagro V8"_s);
        prepararPagina(pdf);
        pintado = imprimir(pdf);
    }
    if (!pintado) {
        // Discards the partial output and leaves any existing file as it was.
        archivo.cancelWriting();
        return u"No se pudo escribir el archivo %1: el PDF no se pudo generar"_s.arg(nombre);
    }
    if (!archivo.commit()) return ErroresArchivo::noSeEscribio(ruta, archivo.errorString());
    // An empty string means success.
    return {};
}

// Fills every box in order from textos. The first name it cannot answer, or an empty function,
// stops it with a message, leaving the boxes before it already replaced. On success the
// description is cleared so the identification can show on the Memo line.
QString LlenarReporte(TQRDictagro& reporte, const TextosMostrados& textos) {
    const auto cajas = TQRDictagro::cajas();
    for (size_t i = 0; i < cajas.size(); ++i) {
        std::optional<QString> t;
        if (textos) t = textos(cajas[i].nombre);
        if (!t) return u"No se encontró el campo %1 para el reporte."_s.arg(cajas[i].nombre);
        reporte.textos_[i] = std::move(*t);
    }
    reporte.qrpmIntDescripcion.clear();
    return {};
}

TextosMostrados textosDe(const Recalculo& r) {
    // The lambda holds r by reference, so the Recalculo must outlive the function. Inputs are
    // tried first and formatted with the field's display pattern; outputs use the Recalculo's own
    // display text; a name that is neither gives no value.
    return [&r](const QString& componente) -> std::optional<QString> {
        const std::string nombre = componente.toStdString();
        if (auto e = Campos::buscarEntrada(nombre))
            return QString::fromStdString(
                DisplayFormat::formatFloat(Campos::de(*e).formato, r.entrada(*e)));
        if (auto s = Campos::buscarSalida(nombre))
            return QString::fromStdString(r.textoMostrado(*s));
        return std::nullopt;
    };
}
