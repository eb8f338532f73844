#pragma once

#include "interpretation/Aportes.h"

#include <QChartView>

class QBarSet;
class QValueAxis;

// Supplied against required: a horizontal bar per nutrient for the
// requirement and for each of the three doses of the commercial formula.
class GraficoAportes : public QChartView {
    Q_OBJECT
public:
    explicit GraficoAportes(QWidget* parent = nullptr);

    // Shows the table; nothing is redrawn when it did not change.
    void mostrar(const Aportes::Tabla& t);
    const Aportes::Tabla& tabla() const { return tabla_; }

private:
    Aportes::Tabla tabla_;
    QBarSet* requerido_ = nullptr;
    std::array<QBarSet*, Aportes::kDosis> dosis_{};
    QValueAxis* eje_ = nullptr;
};
