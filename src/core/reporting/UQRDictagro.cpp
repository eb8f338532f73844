#include "reporting/UQRDictagro.h"

#include "interpretation/Recalculo.h"
#include "numbers/DisplayFormat.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;

// --- MTInt ------------------------------------------------------------------

namespace {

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
static_assert(std::size(kColumnasInt) == TMTInt::kNumColumnas);

} // namespace

std::span<const TMTInt::Columna, TMTInt::kNumColumnas> TMTInt::Columnas() {
    return kColumnasInt;
}

void TMTInt::Abrir() {
    abierta_ = true;
}

void TMTInt::Cerrar() {
    abierta_ = false;
    registro_.reset();
}

void TMTInt::Guardar(const std::function<double(Entrada)>& valorDe) {
    if (!abierta_) Abrir();
    std::array<double, kNumColumnas> r{};
    for (int i = 0; i < kNumColumnas; ++i)
        r[i] = valorDe(kColumnasInt[i].origen);
    registro_ = r;
}

std::optional<double> TMTInt::valor(std::string_view columna) const {
    if (!abierta_ || !registro_) return std::nullopt;
    for (int i = 0; i < kNumColumnas; ++i)
        if (kColumnasInt[i].nombre == columna) return (*registro_)[i];
    return std::nullopt;
}

// --- The layout ---------------------------------------------------------------

namespace {

enum class Fondo : std::uint8_t { Ninguno, Blanco, Amarillo, AzulClaro, VerdeClaro, Rosado, Plata };

QColor ColorDe(Fondo f) {
    switch (f) {
    case Fondo::Blanco:
        return Qt::white;
    case Fondo::Amarillo: // the user's inputs
        return QColor(255, 255, 0);
    case Fondo::AzulClaro:
        return QColor(145, 200, 255);
    case Fondo::VerdeClaro:
        return QColor(187, 255, 187);
    case Fondo::Rosado:
        return QColor(254, 156, 203);
    case Fondo::Plata:
        return QColor(192, 192, 192);
    case Fondo::Ninguno:
        break;
    }
    return {};
}

enum class Tipo : std::uint8_t {
    Encabezado, // caption, 10 pt bold
    Rotulo,     // caption, 10 pt
    Valor,      // value box, 9 pt bold
    ValorChico, // value box, 8 pt bold
};

// One cell of a block. A caption's "_" before a digit prints the digit as a
// subscript; a value box's text is the component name of its field.
struct Celda {
    int fila;
    int columna;
    int columnas;
    Tipo tipo;
    QString texto;
    Fondo fondo;
    Qt::Alignment alineacion;
};

Celda Encabezado(int fila, int columna, int columnas, const QString& texto,
                 Fondo fondo = Fondo::Ninguno) {
    return {fila, columna, columnas, Tipo::Encabezado, texto, fondo, Qt::AlignHCenter};
}
Celda Rotulo(int fila, int columna, const QString& texto,
             Qt::Alignment alineacion = Qt::AlignHCenter) {
    return {fila, columna, 1, Tipo::Rotulo, texto, Fondo::Ninguno, alineacion};
}
Celda Valor(int fila, int columna, const QString& nombre, Fondo fondo, Tipo tipo = Tipo::Valor) {
    return {fila, columna, 1, tipo, nombre, fondo, Qt::AlignHCenter};
}

// A block of the interpretation: a frame divided by thin lines into rows and
// columns; every cell is bordered. Coordinates relative to the column header
// band.
struct Bloque {
    QRectF marco;
    std::vector<double> x; // column edges
    std::vector<double> y; // row edges
    std::vector<Celda> celdas;
};

// Five value columns shared by every nutrient block, so that N, P2O5, K2O,
// MgO and B2O3 stay in line from the requirement down to the formula.
std::vector<double> ColumnasNutrientes(double izquierda) {
    return {izquierda, 425, 475, 525, 575, 627};
}

std::vector<Celda> FilaBalance(int fila, const QString& rotulo, const QString& nombre) {
    std::vector<Celda> c{Rotulo(fila, 0, rotulo, Qt::AlignRight)};
    int col = 1;
    for (const char* nutriente : {"N", "P2O5", "K2O", "MgO", "B2O3"})
        c.push_back(Valor(fila, col++, u"cxceIntNR_"_s + nombre + u'_' + QLatin1String(nutriente),
                          Fondo::Blanco));
    return c;
}

std::vector<Bloque> CrearBloques() {
    const auto Y = Fondo::Amarillo;
    const auto A = Fondo::AzulClaro;
    const auto V = Fondo::VerdeClaro;
    std::vector<Bloque> b;

    // Production and soil analysis share one frame.
    b.push_back(
        {QRectF(14, 9, 329, 56),
         {14, 97, 146.2, 195.4, 244.6, 293.8, 343},
         {9, 27, 45, 65},
         {Encabezado(0, 0, 1, u"Producción"_s),
          Encabezado(0, 1, 5, u"Resultados de análisis de suelo"_s), Rotulo(1, 0, u"Fa/Ha"_s),
          Rotulo(1, 1, u"Acidez"_s), Rotulo(1, 2, u"Ca"_s), Rotulo(1, 3, u"P"_s),
          Rotulo(1, 4, u"K"_s), Rotulo(1, 5, u"Mg"_s), Valor(2, 0, u"cxceIntProduccion_FaHa"_s, Y),
          Valor(2, 1, u"cxceIntRA_Acidez"_s, Y), Valor(2, 2, u"cxceIntRA_Calcio"_s, Y),
          Valor(2, 3, u"cxceIntRA_Fosforo"_s, Y), Valor(2, 4, u"cxceIntRA_Potasio"_s, Y),
          Valor(2, 5, u"cxceIntRA_Magnesio"_s, Y)}});

    b.push_back({QRectF(373, 9, 254, 56),
                 ColumnasNutrientes(373),
                 {9, 27, 45, 65},
                 {Encabezado(0, 0, 5, u"Nutrientes requeridos Kg/Ha"_s), Rotulo(1, 0, u"N"_s),
                  Rotulo(1, 1, u"P_2O_5"_s), Rotulo(1, 2, u"K_2O"_s), Rotulo(1, 3, u"MgO"_s),
                  Rotulo(1, 4, u"B_2O_3"_s), Valor(2, 0, u"cxceIntNR_Nitrogeno"_s, A),
                  Valor(2, 1, u"cxceIntNR_P2O5"_s, A), Valor(2, 2, u"cxceIntNR_K2O"_s, A),
                  Valor(2, 3, u"cxceIntNR_MgO"_s, A), Valor(2, 4, u"cxceIntNR_B2O3"_s, A)}});

    // The optimum doses and their differences: a caption column, then the
    // five nutrient columns.
    const struct {
        double arriba;
        QString rotulo, optimo, diferencia;
    } balances[] = {{81, u"Optimo para K_2O"_s, u"OK2O"_s, u"DK2O"_s},
                    {130, u"Optimo para MgO"_s, u"OMgO"_s, u"DMgO"_s},
                    {181, u"Promedio"_s, u"P"_s, u"D"_s}};
    for (const auto& f : balances) {
        Bloque bloque{QRectF(262, f.arriba, 365, 40),
                      {262, 373, 425, 475, 525, 575, 627},
                      {f.arriba, f.arriba + 20, f.arriba + 40},
                      FilaBalance(0, f.rotulo, f.optimo)};
        for (Celda& c : FilaBalance(1, u"Diferencia"_s, f.diferencia))
            bloque.celdas.push_back(std::move(c));
        b.push_back(std::move(bloque));
    }

    b.push_back({QRectF(375, 225, 200, 20),
                 {375, 425, 475, 525, 575},
                 {225, 245},
                 {Valor(0, 0, u"cxceIntNR_Dif_N"_s, Fondo::Rosado),
                  Valor(0, 1, u"cxceIntNR_Dif_P2O5"_s, Fondo::Plata),
                  Valor(0, 2, u"cxceIntNR_Dif_K2O"_s, Fondo::Plata),
                  Valor(0, 3, u"cxceIntNR_Dif_MgO"_s, Fondo::Plata)}});

    b.push_back({QRectF(373, 262, 254, 58),
                 ColumnasNutrientes(373),
                 {262, 280, 298, 320},
                 {Encabezado(0, 0, 5, u"Fórmula Completa"_s), Rotulo(1, 0, u"%N"_s),
                  Rotulo(1, 1, u"%P_2O_5"_s), Rotulo(1, 2, u"%K_2O"_s), Rotulo(1, 3, u"%MgO"_s),
                  Rotulo(1, 4, u"%B_2O_3"_s), Valor(2, 0, u"cxceIntFC_Nitrogeno"_s, Y),
                  Valor(2, 1, u"cxceIntFC_P2O5"_s, Y), Valor(2, 2, u"cxceIntFC_K2O"_s, Y),
                  Valor(2, 3, u"cxceIntFC_MgO"_s, Y), Valor(2, 4, u"cxceIntFC_B2O3"_s, Y)}});

    b.push_back({QRectF(403, 356, 194, 60),
                 {403, 403 + 194.0 / 3, 403 + 2 * 194.0 / 3, 597},
                 {356, 374, 394, 416},
                 {Encabezado(0, 0, 3, u"Extracción por cosecha"_s, V), Rotulo(1, 0, u"P_2O_5/Ha"_s),
                  Rotulo(1, 1, u"K_2O/Ha"_s), Rotulo(1, 2, u"MgO / Ha"_s),
                  Valor(2, 0, u"cxceIntEC_P2O5"_s, V), Valor(2, 1, u"cxceIntEC_K2O_Ha"_s, V),
                  Valor(2, 2, u"cxceIntEC_MgO_Ha"_s, V)}});

    // Recommended fertilization: one row beside each balance block.
    b.push_back({QRectF(660, 9, 269, 19),
                 {660, 929},
                 {9, 28},
                 {Encabezado(0, 0, 1, u"Fertilización recomendada"_s, V)}});
    const struct {
        double izquierda;
        QString encabezado, clave;
    } grupos[] = {{660, u"Fórmula Completa"_s, u"FRFC"_s},
                  {797, u"Nitrato de Amonio"_s, u"FRNA"_s}};
    for (const auto& g : grupos) {
        Bloque bloque{QRectF(g.izquierda, 46, 132, 175),
                      {g.izquierda, g.izquierda + 66, g.izquierda + 132},
                      {46, 64, 81, 125.5, 175.5, 221},
                      {Encabezado(0, 0, 2, g.encabezado), Rotulo(1, 0, u"Kg/Ha"_s),
                       Rotulo(1, 1, u"Sc/Ha"_s)}};
        int fila = 2;
        for (const QString& f : {u"K2O"_s, u"MgO"_s, u"Promedio"_s}) {
            bloque.celdas.push_back(Valor(fila, 0, u"cxceInt"_s + g.clave + u"_KgHa_"_s + f, V));
            bloque.celdas.push_back(Valor(fila, 1, u"cxceInt"_s + g.clave + u"_ScHa_"_s + f, V));
            ++fila;
        }
        b.push_back(std::move(bloque));
    }

    b.push_back({QRectF(660, 225, 78, 39),
                 {660, 738},
                 {225, 243, 264},
                 {Encabezado(0, 0, 1, u"Diferencia"_s, Fondo::Rosado),
                  Valor(1, 0, u"cxceIntFRFC_KgHa_Diferencia"_s, Fondo::Rosado, Tipo::ValorChico)}});

    // Liming and the sack sizes.
    b.push_back({QRectF(660, 272, 269, 21),
                 {660, 929},
                 {272, 293},
                 {Encabezado(0, 0, 1, u"Encalado"_s, V)}});
    b.push_back({QRectF(660, 299, 181, 21),
                 {660, 741, 841},
                 {299, 320},
                 {Rotulo(0, 0, u"PRNT"_s, Qt::AlignRight), Valor(0, 1, u"cxceIntPRNT"_s, Y)}});
    b.push_back(
        {QRectF(660, 328, 181, 45),
         {660, 741, 841},
         {328, 350.5, 373},
         {Valor(0, 0, u"cxceIntKgCaCO3_Ha"_s, V), Rotulo(0, 1, u"CaCO_3 Kg/Ha"_s, Qt::AlignLeft),
          Valor(1, 0, u"cxceIntScHa"_s, V), Rotulo(1, 1, u"Sacos/Ha"_s, Qt::AlignLeft)}});
    b.push_back({QRectF(660, 380, 181, 63),
                 {660, 741, 801, 841},
                 {380, 401, 422, 443},
                 {Rotulo(0, 0, u"Saco FC"_s, Qt::AlignRight), Valor(0, 1, u"cxceIntFC_Sc_Kg"_s, Y),
                  Rotulo(0, 2, u"Kg"_s, Qt::AlignLeft), Rotulo(1, 0, u"Saco NA"_s, Qt::AlignRight),
                  Valor(1, 1, u"cxceIntNA_Sc_Kg"_s, Y), Rotulo(1, 2, u"Kg"_s, Qt::AlignLeft),
                  Rotulo(2, 0, u"Saco CaCO_3"_s, Qt::AlignRight),
                  Valor(2, 1, u"cxceIntCaCO3_Sc_Kg"_s, Y), Rotulo(2, 2, u"Kg"_s, Qt::AlignLeft)}});
    return b;
}

const std::vector<Bloque>& Bloques() {
    static const std::vector<Bloque> b = CrearBloques();
    return b;
}

// The bands, top to bottom; the page footer sits at the bottom of the page.
enum class Banda : std::uint8_t { EncabezadoPagina, Titulo, EncabezadoColumnas, PiePagina };

double Arriba(Banda b) {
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
    return 0;
}

// What the bands outside the interpretation hold.
enum class Contenido : std::uint8_t { Fijo, Memo, Fecha };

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

const std::vector<TextoFijo>& TextosFijos() {
    static const std::vector<TextoFijo> t = {
        {Banda::EncabezadoPagina, QRectF(0, 6, 960, 24), Contenido::Fijo,
         u"ANALISIS QUIMICO DE SUELOS"_s, 14, true, false, Qt::AlignCenter},
        {Banda::EncabezadoPagina, QRectF(0, 30, 960, 24), Contenido::Fijo, TQRDictagro::Titulo(),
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

const std::vector<Linea>& Lineas() {
    static const std::vector<Linea> l = {
        {Banda::Titulo, QLineF(0, 27, 960, 27)},
        {Banda::PiePagina, QLineF(0, 3, 960, 3)},
    };
    return l;
}

QRectF RectDe(const Bloque& b, const Celda& c) {
    return QRectF(QPointF(b.x[c.columna], b.y[c.fila]),
                  QPointF(b.x[c.columna + c.columnas], b.y[c.fila + 1]));
}

// A value box inside its cell: clear of the cell's lines, at most 17 high.
QRectF CajaEn(const QRectF& celda) {
    const double alto = std::min(celda.height() - 4, 17.0);
    return QRectF(celda.left() + 2, celda.center().y() - alto / 2, celda.width() - 4, alto);
}

std::vector<TQRDictagro::Caja> CrearCajas() {
    std::vector<TQRDictagro::Caja> cajas;
    const double arriba = Arriba(Banda::EncabezadoColumnas);
    for (const Bloque& b : Bloques())
        for (const Celda& c : b.celdas)
            if (c.tipo == Tipo::Valor || c.tipo == Tipo::ValorChico)
                cajas.push_back({c.texto, CajaEn(RectDe(b, c)).translated(0, arriba)});
    return cajas;
}

// --- Drawing --------------------------------------------------------------------

// Sizes in points of the report, whatever the device: the painter already
// maps the report's pixels onto the device, so the font must not be scaled
// by the device's resolution a second time.
QFont Fuente(const QPainter& p, double puntos, bool negrita, bool cursiva = false) {
    QFont f;
    f.setFamilies({u"Arial"_s, u"Liberation Sans"_s});
    f.setStyleHint(QFont::SansSerif);
    // Unhinted metrics are the same at every zoom and on paper.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setPointSizeF(puntos * 96.0 / p.device()->logicalDpiY());
    f.setBold(negrita);
    f.setItalic(cursiva);
    return f;
}

constexpr double kRelleno = 3;     // caption text clear of its cell's lines
constexpr double kSubindicePt = 6; // the digits of a chemical formula
const QColor kColorLinea(90, 90, 90);
const QColor kColorMarco(0, 0, 0);
constexpr double kLinea = 0.6;
constexpr double kMarco = 1.2;

// A caption whose digits after "_" sit low in a smaller size.
void DibujarRotulo(QPainter& p, const QRectF& caja, const QString& texto, const QFont& base,
                   Qt::Alignment alineacion) {
    struct Tramo {
        QString texto;
        bool subindice;
    };
    QList<Tramo> tramos;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (texto[i] == u'_' && i + 1 < texto.size() && texto[i + 1].isDigit()) {
            tramos.append({QString(texto[++i]), true});
        } else {
            if (tramos.isEmpty() || tramos.last().subindice) tramos.append({QString(), false});
            tramos.last().texto += texto[i];
        }
    }

    QFont sub = base;
    sub.setPointSizeF(base.pointSizeF() * kSubindicePt / 10);
    const QFontMetricsF fm(base, p.device());
    const QFontMetricsF fs(sub, p.device());
    double ancho = 0;
    for (const Tramo& t : tramos)
        ancho += (t.subindice ? fs : fm).horizontalAdvance(t.texto);

    double x = caja.center().x() - ancho / 2;
    if (alineacion & Qt::AlignLeft) x = caja.left() + kRelleno;
    if (alineacion & Qt::AlignRight) x = caja.right() - kRelleno - ancho;
    const double linea = caja.center().y() + (fm.ascent() - fm.descent()) / 2;
    const double bajada = fm.ascent() * 0.28;
    for (const Tramo& t : tramos) {
        p.setFont(t.subindice ? sub : base);
        p.drawText(QPointF(x, t.subindice ? linea + bajada : linea), t.texto);
        x += (t.subindice ? fs : fm).horizontalAdvance(t.texto);
    }
}

// A number is never cut: a text wider than its box is set smaller.
void DibujarValor(QPainter& p, const QRectF& caja, const QString& texto, QFont f) {
    const double disponible = caja.width() - 2;
    const double ancho = QFontMetricsF(f, p.device()).horizontalAdvance(texto);
    if (ancho > disponible) f.setPointSizeF(f.pointSizeF() * disponible / ancho);
    p.setFont(f);
    p.drawText(caja, Qt::AlignCenter, texto);
}

void DibujarBloque(QPainter& p, const Bloque& b, const std::vector<QString>& textos, size_t& caja) {
    for (const Celda& c : b.celdas) {
        const QColor fondo = ColorDe(c.fondo);
        if (!fondo.isValid()) continue;
        const QRectF r = RectDe(b, c);
        const bool esValor = c.tipo == Tipo::Valor || c.tipo == Tipo::ValorChico;
        p.fillRect(esValor ? CajaEn(r) : r, fondo);
    }

    p.setPen(QPen(kColorLinea, kLinea));
    p.setBrush(Qt::NoBrush);
    for (const Celda& c : b.celdas)
        p.drawRect(RectDe(b, c));
    p.setPen(QPen(kColorMarco, kMarco));
    p.drawRect(b.marco);

    p.setPen(Qt::black);
    const QFont encabezado = Fuente(p, 10, true);
    const QFont rotulo = Fuente(p, 10, false);
    const QFont valor = Fuente(p, 9, true);
    const QFont valorChico = Fuente(p, 8, true);
    for (const Celda& c : b.celdas) {
        const QRectF r = RectDe(b, c);
        switch (c.tipo) {
        case Tipo::Encabezado:
            DibujarRotulo(p, r, c.texto, encabezado, c.alineacion);
            break;
        case Tipo::Rotulo:
            DibujarRotulo(p, r, c.texto, rotulo, c.alineacion);
            break;
        case Tipo::Valor:
        case Tipo::ValorChico:
            DibujarValor(p, CajaEn(r), textos[caja++], c.tipo == Tipo::Valor ? valor : valorChico);
            break;
        }
    }
}

} // namespace

// --- The report -----------------------------------------------------------------

TQRDictagro::TQRDictagro()
    : qrpmIntDescripcion(u"qrpmIntDescripcion"_s), textos_(Cajas().size(), u"0"_s) {}

QString TQRDictagro::Titulo() {
    return u"Interpretación y Recomendación de Fórmula"_s;
}

std::span<const TQRDictagro::Caja> TQRDictagro::Cajas() {
    static const std::vector<Caja> cajas = CrearCajas();
    return cajas;
}

std::optional<QString> TQRDictagro::texto(const QString& caja) const {
    const auto cajas = Cajas();
    for (size_t i = 0; i < cajas.size(); ++i)
        if (cajas[i].nombre == caja) return textos_[i];
    return std::nullopt;
}

void TQRDictagro::Dibujar(QPainter& p, const QDate& fecha) const {
    if (!p.isActive()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(QPen(kColorMarco, kLinea * 1.5));
    for (const Linea& l : Lineas())
        p.drawLine(l.linea.translated(0, Arriba(l.banda)));

    p.setPen(Qt::black);
    for (const TextoFijo& t : TextosFijos()) {
        p.setFont(Fuente(p, t.puntos, t.negrita, t.cursiva));
        QString texto = t.texto;
        if (t.contenido == Contenido::Memo) texto = qrpmIntDescripcion;
        if (t.contenido == Contenido::Fecha) texto = fecha.toString(u"dd/MM/yyyy");
        p.drawText(t.caja.translated(0, Arriba(t.banda)), t.alineacion | Qt::TextWordWrap, texto);
    }

    p.translate(0, Arriba(Banda::EncabezadoColumnas));
    size_t caja = 0;
    for (const Bloque& b : Bloques())
        DibujarBloque(p, b, textos_, caja);
    p.restore();
}

void TQRDictagro::PrepararPagina(QPagedPaintDevice& dispositivo) {
    dispositivo.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                          QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch));
}

bool TQRDictagro::Imprimir(QPagedPaintDevice& dispositivo) const {
    QPainter p;
    if (!p.begin(&dispositivo)) return false;
    p.scale(dispositivo.logicalDpiX() / 96.0, dispositivo.logicalDpiY() / 96.0);
    Dibujar(p, QDate::currentDate());
    return p.end();
}

QString TQRDictagro::GuardarPdf(const QString& ruta) const {
    const QString nombre = QDir::toNativeSeparators(ruta);
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        return u"No se pudo escribir el archivo %1: %2"_s.arg(nombre, archivo.errorString());
    bool pintado;
    {
        QPdfWriter pdf(&archivo);
        pdf.setTitle(Titulo());
        pdf.setCreator(u"Dictagro V8"_s);
        PrepararPagina(pdf);
        pintado = Imprimir(pdf);
    }
    if (!pintado) {
        archivo.cancelWriting();
        return u"No se pudo escribir el archivo %1: el PDF no se pudo generar"_s.arg(nombre);
    }
    if (!archivo.commit())
        return u"No se pudo escribir el archivo %1: %2"_s.arg(nombre, archivo.errorString());
    return {};
}

QString LlenarReporte(TQRDictagro& reporte, const TextosMostrados& textos) {
    const auto cajas = TQRDictagro::Cajas();
    for (size_t i = 0; i < cajas.size(); ++i) {
        std::optional<QString> t;
        if (textos) t = textos(cajas[i].nombre);
        if (!t) return u"No se encontró el campo %1 para el reporte."_s.arg(cajas[i].nombre);
        reporte.textos_[i] = std::move(*t);
    }
    reporte.qrpmIntDescripcion.clear();
    return {};
}

TextosMostrados TextosDe(const Recalculo& r) {
    return [&r](const QString& componente) -> std::optional<QString> {
        const std::string nombre = componente.toStdString();
        if (auto e = Campos::BuscarEntrada(nombre))
            return QString::fromStdString(
                DisplayFormat::FormatFloat(Campos::De(*e).formato, r.entrada(*e)));
        if (auto s = Campos::BuscarSalida(nombre))
            return QString::fromStdString(r.textoMostrado(*s));
        return std::nullopt;
    };
}
