/*
 * Draws one horizontal bar chart with a category per nutrient, one bar set for the requirement and
 * one per dose. The constructor fills every set with zeros, so mostrar() only replaces values by
 * index. mostrar() does nothing when the table equals the one last shown. Otherwise it touches
 * only bars whose value changed and then refits the value axis around all the values and zero.
 */
#include "mainwindow/GraficoAportes.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QHorizontalBarSeries>
#include <QValueAxis>

#include <algorithm>

namespace {

// Converts with the explicit length, so the view needs no terminating null.
QString u(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

GraficoAportes::GraficoAportes(QWidget* parent) : QChartView(parent) {
    setObjectName(QStringLiteral("grfAportes"));
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation); // every keystroke redraws
    chart->setTitle(QStringLiteral("Aportado vs. requerido (Kg/Ha)"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Narrow beside the form: small type, so the four names fit.
    QFont chica = chart->legend()->font();
    chica.setPointSizeF(chica.pointSizeF() * 0.8);
    chart->legend()->setFont(chica);
    chart->legend()->setShowToolTips(true);
    QFont titulo = chart->titleFont();
    titulo.setPointSizeF(titulo.pointSizeF() * 0.9);
    chart->setTitleFont(titulo);
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* serie = new QHorizontalBarSeries;
    requerido_ = new QBarSet(QStringLiteral("Requerido"));
    requerido_->setColor(QColor(0x17, 0xB4, 0xFF));
    serie->append(requerido_);
    const QColor colores[Aportes::kDosis] = {QColor(0x2E, 0x8B, 0x57), QColor(0xE0, 0x8A, 0x00),
                                             QColor(0x80, 0x80, 0x80)};
    for (int d = 0; d < Aportes::kDosis; ++d) {
        dosis_[d] = new QBarSet(u(Aportes::kDosisNombre[d]));
        dosis_[d]->setColor(colores[d]);
        serie->append(dosis_[d]);
    }
    // Each set gets one zero per nutrient, because replace() in mostrar only works on indexes that
    // already exist.
    for (QBarSet* s : {requerido_, dosis_[0], dosis_[1], dosis_[2]})
        for (int n = 0; n < Aportes::kNutrientes; ++n)
            s->append(0);
    chart->addSeries(serie);
    auto* categorias = new QBarCategoryAxis;
    for (std::string_view n : Aportes::kNutriente)
        categorias->append(u(n));
    chart->addAxis(categorias, Qt::AlignLeft);
    serie->attachAxis(categorias);
    eje_ = new QValueAxis;
    eje_->setLabelFormat(QStringLiteral("%.0f"));
    eje_->setLabelsFont(chica);
    eje_->setTickCount(4);
    // A placeholder range until mostrar sets one from real values.
    eje_->setRange(0, 1);
    chart->addAxis(eje_, Qt::AlignBottom);
    serie->attachAxis(eje_);
    // The view gives up its own empty chart without deleting it.
    QChart* vacio = this->chart();
    setChart(chart);
    delete vacio;
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(240, 260);
}

void GraficoAportes::mostrar(const Aportes::Tabla& t) {
    if (t == tabla_) return;
    tabla_ = t;
    // Both bounds start at zero, so the axis always includes zero and negative values extend it to
    // the left.
    double maximo = 0;
    double minimo = 0;
    for (int n = 0; n < Aportes::kNutrientes; ++n) {
        if (requerido_->at(n) != t.requerido[n]) requerido_->replace(n, t.requerido[n]);
        maximo = std::max(maximo, t.requerido[n]);
        minimo = std::min(minimo, t.requerido[n]);
        for (int d = 0; d < Aportes::kDosis; ++d) {
            if (dosis_[d]->at(n) != t.aportado[d][n]) dosis_[d]->replace(n, t.aportado[d][n]);
            maximo = std::max(maximo, t.aportado[d][n]);
            minimo = std::min(minimo, t.aportado[d][n]);
        }
    }
    // Example: requirements up to 120 and doses up to 150, none negative, give 0 to 150, which
    // applyNiceNumbers then widens to round ticks. A table of all zeros gives 0 to 1, so the range
    // never collapses to a point.
    eje_->setRange(minimo, maximo > minimo ? maximo : minimo + 1);
    eje_->applyNiceNumbers();
}
