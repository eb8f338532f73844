#pragma once

#include "reporting/TablaExportable.h"

#include <QHeaderView>
#include <QTableView>

// The grids of the program: read-only tables that say "<No hay datos>" when
// empty, with an optional row of bands over the column captions.

// Column captions with the bands as a header row above them; a column under
// no captioned band takes both rows. Bands refer to the model's columns.
class CabeceraBandas : public QHeaderView {
    Q_OBJECT
public:
    CabeceraBandas(QList<BandaTabla> bandas, QWidget* padre);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* p, const QRect& rect, int columna) const override;
    void paintEvent(QPaintEvent* e) override;

private:
    int bandaDe(int columna) const; // -1 without a captioned band
    int altoBanda() const { return height() / 2; }
    QList<BandaTabla> bandas_;
};

// Read-only, no sorting or moving or sizing of columns, whole rows selected,
// the focused row kept visible when the grid loses the focus.
class RejillaDatos : public QTableView {
    Q_OBJECT
public:
    explicit RejillaDatos(QWidget* padre = nullptr);
    // Puts the band header in place; without it the grid has plain captions.
    void setBandas(const QList<BandaTabla>& bandas);

protected:
    void paintEvent(QPaintEvent* e) override;
};
