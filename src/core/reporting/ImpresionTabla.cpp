/*
 * Paints a TablaExportable as a paged report on any paged device. Medidas measures everything once
 * for a device: column edges stretched to the page width, fonts shrunk when the natural width is
 * too wide, row heights and rows per page. Paginas keeps that layout with the bands and paints any
 * single page from it. Each page repeats the title, the band row and the captions, then a slice of
 * rows and a "Página n de m" footer. The free function pintar walks all pages in order, asking the
 * device for a new page between them.
 */
#include "reporting/ImpresionTabla.h"

#include "numbers/DisplayFormat.h"
#include "reporting/BandasTabla.h"

#include <QDate>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ImpresionTabla {

namespace {

// Sizes in points at the table's natural size; the table's own texts shrink
// with it when it is wider than the page.
constexpr double cuerpoPt = 8.0;
constexpr double tituloPt = 12.0;
constexpr double piePt = 7.0;
constexpr double rellenoPt = 3.0;    // left and right inside a cell
constexpr double separacionPt = 8.0; // between the title and the table
constexpr double lineaPt = 0.5;
constexpr double bordePt = 1.0;

const QColor colorEncabezado(0xE4, 0xE4, 0xE4); // a caption without a band colour
const QColor colorRaya(0xF5, 0xF5, 0xF5);       // every other row, to follow a line across
const QColor colorLinea(0xA0, 0xA0, 0xA0);
const QColor colorBorde(0x40, 0x40, 0x40);

// The size is floored at half a point, so a strongly shrunk table never asks for a zero or
// negative size.
QFont fuente(double puntos, bool negrita) {
    QFont f(QStringLiteral("Arial")); // Liberation Sans where Arial is missing
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(std::max(puntos, 0.5));
    f.setBold(negrita);
    return f;
}

// Numbers use the column's display pattern and dates a fixed day/month/year form. An invalid date
// or a null value gives nothing; any other type falls through to QVariant's own text conversion.
QString textoCelda(const QVariant& v, const ColumnaTabla& col) {
    switch (tipoDeCelda(v)) {
    case TipoCelda::Vacia:
        return {};
    case TipoCelda::Numero:
        return QString::fromStdString(
            DisplayFormat::formatFloat(col.formato.toStdString(), v.toDouble()));
    case TipoCelda::Fecha: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(u"dd/MM/yyyy") : QString();
    }
    case TipoCelda::Texto:
        break;
    }
    return v.toString();
}

// Picks the text colour from the fill's grey level: below the middle of 0..255 the text is white,
// otherwise black, so dark band colours stay legible.
QColor textoSobre(const QColor& fondo) {
    return qGray(fondo.rgb()) < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

// Keeps only the horizontal part of a column's alignment, left when none is given, because the row
// painter adds vertical centring itself.
Qt::Alignment horizontal(Qt::Alignment a) {
    const Qt::Alignment h = a & Qt::AlignHorizontal_Mask;
    return h ? h : Qt::AlignLeft;
}

// Where everything goes on a page, in device pixels.
struct Medidas {
    // Columns are always stretched to the full page width, but fonts only shrink and never grow.
    // Example: widths 100, 50 and 50 on a 600 dpi letter landscape page with half-inch margins
    // (6000 px wide) give natural = 200*600/96 = 1250, so escala stays 1 and x becomes 0, 3000,
    // 4500, 6000.
    explicit Medidas(const TablaExportable& tabla, const BandasTabla& bandas, const QPaintDevice& d)
        : dpi(d.logicalDpiY()), ancho(d.width()), alto(d.height()) {
        const auto n = tabla.columnas.size();
        double total = 0;
        for (const ColumnaTabla& c : tabla.columnas)
            total += std::max(c.ancho, 0);
        // Without any width the columns share the page equally.
        const bool iguales = total <= 0;
        if (iguales) total = static_cast<double>(n);
        // Widths are 96-dpi pixels; in device pixels they give the shrink factor, e.g. 7500
        // natural pixels on a 6000-pixel page gives 0.8.
        const double natural = total * d.logicalDpiX() / 96.0;
        escala = natural > ancho ? ancho / natural : 1.0;

        x.append(0);
        double acumulado = 0;
        for (const ColumnaTabla& c : tabla.columnas) {
            // Negative widths count as zero here as in the total, so the last edge lands exactly
            // on ancho.
            acumulado += iguales ? 1 : std::max(c.ancho, 0);
            x.append(ancho * acumulado / total);
        }

        cuerpo = fuente(cuerpoPt * escala, false);
        encabezado = fuente(cuerpoPt * escala, true);
        titulo = fuente(tituloPt, true);
        pie = fuente(piePt, false);
        // Only the table's own texts and padding follow escala; the title and the footer keep
        // their point sizes.
        relleno = pt(rellenoPt) * escala;

        const QFontMetricsF fc(cuerpo, &d);
        // Rows get half a line of air over the body font's height, rounded up to whole pixels so
        // that stacked rows do not drift.
        altoFila = std::ceil(fc.height() * 1.5);

        const QFontMetricsF fe(encabezado, &d);
        // Height a bold caption needs when wrapped between two edges, less the padding on both
        // sides. The 1e9 height leaves the wrapping unbounded, and the width is floored at 1
        // pixel.
        auto altoTexto = [&](const QString& texto, double desde, double hasta) {
            const QRectF caja(0, 0, std::max(hasta - desde - 2 * relleno, 1.0), 1e9);
            return fe.boundingRect(caja, Qt::TextWordWrap | Qt::AlignHCenter, texto).height();
        };
        const double margen = fe.height() * 0.5;
        // The band row takes room only when there are bands. It is as tall as its tallest wrapped
        // caption, never less than one line, plus half a line of margin.
        if (!bandas.bandas.isEmpty()) {
            double mayor = fe.height();
            for (const BandaTabla& b : bandas.bandas)
                mayor = std::max(mayor, altoTexto(b.titulo, x[b.primeraColumna],
                                                  x[b.primeraColumna + b.columnas]));
            altoBandas = std::ceil(mayor + margen);
        }
        double mayor = fe.height();
        for (qsizetype c = 0; c < n; ++c)
            mayor = std::max(mayor, altoTexto(tabla.columnas[c].titulo, x[c], x[c + 1]));
        altoTitulos = std::ceil(mayor + margen);

        if (!tabla.titulo.isEmpty()) {
            const QFontMetricsF ft(titulo, &d);
            altoTituloTexto = ft.boundingRect(QRectF(0, 0, ancho, 1e9),
                                              Qt::TextWordWrap | Qt::AlignHCenter, tabla.titulo)
                                  .height();
            // The title reserves its wrapped height plus the gap to the table; an empty title
            // reserves nothing.
            altoTitulo = std::ceil(altoTituloTexto + pt(separacionPt));
        }
        altoPie = std::ceil(QFontMetricsF(pie, &d).height() + pt(4));

        // Whatever height is left after the fixed parts of a page holds rows.
        const double paraFilas = alto - altoTitulo - altoBandas - altoTitulos - altoPie;
        // Even a page too small for one row gets one: the table must end.
        filasPorPagina = std::max(1, static_cast<int>(paraFilas / altoFila));
    }

    // Points are 1/72 inch, so 8 pt at 600 dpi is about 66.7 device pixels.
    double pt(double puntos) const { return puntos * dpi / 72.0; }

    double dpi;
    double ancho;
    double alto;
    double escala = 1;
    QList<double> x; // the left edge of each column, then the right edge of the last
    QFont cuerpo, encabezado, titulo, pie;
    double relleno = 0;
    double altoFila = 0;
    double altoBandas = 0;
    double altoTitulos = 0;
    double altoTituloTexto = 0;
    double altoTitulo = 0;
    double altoPie = 0;
    int filasPorPagina = 1;
};

struct CeldaEncabezado {
    QRectF caja;
    QColor fondo;
    QString texto;
};

// The band row and the captions; returns the height they take. Every fill
// goes down before any line, so that no cell covers half of its neighbour's
// border.
double encabezados(QPainter& p, const TablaExportable& tabla, const BandasTabla& bandas,
                   const Medidas& m, double y) {
    QList<CeldaEncabezado> celdas;
    for (const BandaTabla& b : bandas.bandas) {
        // A band spans from the left edge of its first column to the right edge of its last, so
        // primeraColumna + columnas must not pass the column count.
        const double x0 = m.x[b.primeraColumna];
        const double x1 = m.x[b.primeraColumna + b.columnas];
        celdas.append({QRectF(x0, y, x1 - x0, m.altoBandas),
                       b.color.isValid() ? b.color : colorEncabezado, b.titulo});
    }
    const double abajo = y + m.altoBandas + m.altoTitulos;
    for (qsizetype c = 0; c < tabla.columnas.size(); ++c) {
        // deColumna gives each column's band index, negative when the column lies under no band.
        const int banda = bandas.deColumna[c];
        // A column outside every band has its caption across both header rows.
        const double arriba = banda < 0 ? y : y + m.altoBandas;
        // A column inside a band takes that band's colour, so the band and its captions read as
        // one block.
        const QColor fondo = banda >= 0 && bandas.bandas[banda].color.isValid()
                                 ? bandas.bandas[banda].color
                                 : colorEncabezado;
        celdas.append({QRectF(m.x[c], arriba, m.x[c + 1] - m.x[c], abajo - arriba), fondo,
                       tabla.columnas[c].titulo});
    }

    for (const CeldaEncabezado& c : celdas)
        p.fillRect(c.caja, c.fondo);
    p.setFont(m.encabezado);
    for (const CeldaEncabezado& c : celdas) {
        // The pen is set again for each cell because drawing the previous text switched it to a
        // text colour.
        p.setPen(QPen(colorLinea, m.pt(lineaPt)));
        p.drawRect(c.caja);
        p.setPen(textoSobre(c.fondo));
        p.drawText(c.caja.adjusted(m.relleno, 0, -m.relleno, 0), Qt::AlignCenter | Qt::TextWordWrap,
                   c.texto);
    }
    return abajo - y;
}

void filas(QPainter& p, const TablaExportable& tabla, const Medidas& m, qsizetype desde,
           qsizetype hasta, double y) {
    const auto ncols = tabla.columnas.size();
    const QFontMetricsF fm(m.cuerpo, p.device());
    p.setFont(m.cuerpo);
    // Stripes go on every second row counted from the page's first row, so each page starts
    // unstriped. They are all filled before any row's lines and text.
    for (qsizetype r = desde + 1; r < hasta; r += 2)
        p.fillRect(QRectF(0, y + (r - desde) * m.altoFila, m.ancho, m.altoFila), colorRaya);
    for (qsizetype r = desde; r < hasta; ++r, y += m.altoFila) {
        const QRectF renglon(0, y, m.ancho, m.altoFila);
        p.setPen(QPen(colorLinea, m.pt(lineaPt)));
        // Each row gets only a bottom line; the column lines and the frame are drawn once for the
        // whole page by Paginas::pintar.
        p.drawLine(renglon.bottomLeft(), renglon.bottomRight());
        p.setPen(Qt::black);
        const QList<QVariant>& fila = tabla.filas[r];
        // A row shorter than the column list leaves its last cells blank, and values beyond the
        // columns are ignored.
        for (qsizetype c = 0; c < std::min(fila.size(), ncols); ++c) {
            const ColumnaTabla& col = tabla.columnas[c];
            const QRectF caja(m.x[c] + m.relleno, y, m.x[c + 1] - m.x[c] - 2 * m.relleno,
                              m.altoFila);
            QString texto = textoCelda(fila[c], col);
            // A long text is cut visibly; a number is never shortened into another.
            if (fila[c].typeId() == QMetaType::QString)
                texto = fm.elidedText(texto, Qt::ElideRight, caja.width());
            p.drawText(caja, horizontal(col.alineacion) | Qt::AlignVCenter, texto);
        }
    }
}

} // namespace

void prepararPagina(QPagedPaintDevice& dispositivo) {
    dispositivo.setPageSize(QPageSize(QPageSize::Letter));
    dispositivo.setPageOrientation(QPageLayout::Landscape);
    dispositivo.setPageMargins(QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch);
}

struct Paginas::Disposicion {
    // bandas is declared before m and so is built first, which Medidas needs because its
    // constructor reads the bands.
    Disposicion(const TablaExportable& tabla, const QPaintDevice& d)
        : bandas(tabla), m(tabla, bandas, d) {}
    BandasTabla bandas;
    Medidas m;
};

Paginas::Paginas(const TablaExportable& tabla, const QPaintDevice& dispositivo)
    : tabla_(tabla), d_(std::make_unique<const Disposicion>(tabla, dispositivo)) {}

Paginas::~Paginas() = default;

int Paginas::cantidad() const {
    // Pages are the row count divided by rows per page, rounded up: 25 rows at 10 per page gives
    // 3. An empty table still gives one page, showing the title and captions.
    const qsizetype n = (tabla_.filas.size() + d_->m.filasPorPagina - 1) / d_->m.filasPorPagina;
    return static_cast<int>(std::clamp<qsizetype>(n, 1, std::numeric_limits<int>::max()));
}

// Each page is painted from scratch with the same header, so pages can be painted in any order.
void Paginas::pintar(QPainter& p, int pagina) const {
    const Medidas& m = d_->m;
    const auto nfilas = tabla_.filas.size();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!tabla_.titulo.isEmpty()) {
        p.setFont(m.titulo);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, m.ancho, m.altoTituloTexto),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tabla_.titulo);
    }
    if (!tabla_.columnas.isEmpty()) {
        const double arriba = m.altoTitulo;
        const double y = arriba + encabezados(p, tabla_, d_->bandas, m, arriba);
        // Page p holds rows from p*filasPorPagina up to the next page's first row; the last page
        // may hold fewer.
        const qsizetype desde = static_cast<qsizetype>(pagina) * m.filasPorPagina;
        const qsizetype hasta = std::min<qsizetype>(nfilas, desde + m.filasPorPagina);
        filas(p, tabla_, m, desde, hasta, y);

        const double abajo = y + (hasta - desde) * m.altoFila;
        p.setPen(QPen(colorLinea, m.pt(lineaPt)));
        // Column lines start below the captions, which have their own borders, and run only down
        // to the last row painted on this page.
        for (qsizetype c = 1; c < tabla_.columnas.size(); ++c)
            p.drawLine(QPointF(m.x[c], y), QPointF(m.x[c], abajo));
        // The heavy line under the captions and the outer frame go last, so nothing paints over
        // them.
        p.setPen(QPen(colorBorde, m.pt(bordePt)));
        p.drawLine(QPointF(0, y), QPointF(m.ancho, y));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0, arriba, m.ancho, abajo - arriba));
    }

    p.setFont(m.pie);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, m.alto - m.altoPie, m.ancho, m.altoPie), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("Página %1 de %2").arg(pagina + 1).arg(cantidad()));
    p.restore();
}

int pintar(const TablaExportable& tabla, QPagedPaintDevice& dispositivo,
           const AvanceImpresion& avance) {
    QPainter p;
    if (!p.begin(&dispositivo)) return 0;
    const Paginas paginas(tabla, dispositivo);
    const int total = paginas.cantidad();
    for (int pagina = 0; pagina < total; ++pagina) {
        // Every page after the first needs newPage; if the device refuses one, the number of pages
        // painted so far is returned.
        if (pagina > 0 && !dispositivo.newPage()) return pagina;
        paginas.pintar(p, pagina);
        // avance is optional, and an empty function never stops the printing.
        if (avance && !avance(pagina + 1, total)) {
            p.end();
            return pagina + 1;
        }
    }
    p.end();
    return total;
}

} // namespace ImpresionTabla
