/*
 * Builds the read-only grids and their optional band header. When there is at least one captioned
 * band, the header is twice the normal height. Each captioned band takes the top half above its
 * columns, and those columns' captions are painted in the bottom half. Columns outside any
 * captioned band fill the full height. CabeceraBandas paints the ordinary sections first, then
 * draws each band on top as a single header cell spanning its visible columns. RejillaDatos
 * installs that header through setBandas and repaints it whenever the grid scrolls sideways. A
 * grid with no model or no rows shows a grey "<No hay datos>" line.
 */
#include "common/RejillaDatos.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>

CabeceraBandas::CabeceraBandas(QList<BandaTabla> bandas, QWidget* padre)
    : QHeaderView(Qt::Horizontal, padre), bandas_(std::move(bandas)) {
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsMovable(false);
    setSectionsClickable(false);
    setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
}

QSize CabeceraBandas::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    // The ordinary height is doubled: one row for the bands and one for the column captions.
    // altoBanda is half of the real height.
    s.setHeight(2 * s.height());
    return s;
}

int CabeceraBandas::bandaDe(int columna) const {
    // The first captioned band that covers the column wins. Bands without a caption are skipped,
    // so their columns keep the full height.
    for (int b = 0; b < bandas_.size(); ++b) {
        const BandaTabla& banda = bandas_[b];
        if (!banda.titulo.isEmpty() && columna >= banda.primeraColumna &&
            columna < banda.primeraColumna + banda.columnas)
            return b;
    }
    return -1;
}

void CabeceraBandas::paintSection(QPainter* p, const QRect& rect, int columna) const {
    QRect r = rect;
    // The section's top moves down to the band's bottom, leaving the upper half for the band drawn
    // in paintEvent.
    if (bandaDe(columna) >= 0) r.setTop(altoBanda());
    QHeaderView::paintSection(p, r, columna);
}

void CabeceraBandas::paintEvent(QPaintEvent* e) {
    // The band captions are drawn after the sections so they lie on top.
    QHeaderView::paintEvent(e);
    QPainter p(viewport());
    for (const BandaTabla& b : bandas_) {
        if (b.titulo.isEmpty()) continue;
        int izquierda = -1, derecha = -1, primera = -1;
        // Hidden columns are skipped, and columns at or past count() are ignored, so a band longer
        // than the model is cut short. primera is the first visible column and izquierda is its
        // left edge.
        for (int c = b.primeraColumna; c < b.primeraColumna + b.columnas && c < count(); ++c) {
            if (isSectionHidden(c)) continue;
            const int x = sectionViewportPosition(c);
            if (primera < 0) primera = c, izquierda = x;
            derecha = x + sectionSize(c);
        }
        // A band whose columns are all hidden or outside the model draws nothing.
        if (primera < 0) continue;
        QStyleOptionHeader opcion;
        initStyleOption(&opcion);
        // Only the part in view: the caption stays readable while the grid
        // is scrolled sideways.
        opcion.rect = QRect(izquierda, 0, derecha - izquierda, altoBanda())
                          .intersected(QRect(0, 0, viewport()->width(), altoBanda()));
        // This is empty when the band has been scrolled completely out of view.
        if (opcion.rect.isEmpty()) continue;
        opcion.section = primera;
        opcion.text = b.titulo;
        opcion.textAlignment = Qt::AlignCenter;
        opcion.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opcion, &p, this);
    }
}

RejillaDatos::RejillaDatos(QWidget* padre) : QTableView(padre) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->hide();
    // Each row is the font's height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    // The focused row stays marked when the focus goes elsewhere.
    QPalette pal = palette();
    // The active highlight colours are copied into the inactive group, so a selected row looks the
    // same with or without the focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight,
                 pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(pal);
}

void RejillaDatos::setBandas(const QList<BandaTabla>& bandas) {
    // The new header carries its own fixed, immovable, unclickable sizing from its constructor.
    // Highlighting is switched off here again.
    auto* cabecera = new CabeceraBandas(bandas, this);
    setHorizontalHeader(cabecera);
    cabecera->setHighlightSections(false);
    // Scrolling moves only the exposed strip; a band's caption is centred on
    // what is in view, so the whole band row is drawn again.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, cabecera->viewport(),
            qOverload<>(&QWidget::update));
}

void RejillaDatos::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    // The normal table is painted first. The placeholder is added only when there is no model or
    // it has no rows, 10 pixels below the top and centred.
    if (model() && model()->rowCount() > 0) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect().adjusted(0, 10, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("<No hay datos>"));
}
