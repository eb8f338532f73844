#pragma once

#include "persistence/HistorialLote.h"

#include <QDialog>

class QChartView;
class QComboBox;

// A lot's history: one laboratory value, chosen in the list above the chart,
// over the sampling dates, with its critical level and upper bound dashed.
class TfrmHistorialLote : public QDialog {
    Q_OBJECT
public:
    TfrmHistorialLote(HistorialLote historial, const NivelesCriticos& niveles, QWidget* parent);

    // Charts the laboratory value at that place of the levels' table.
    void mostrarValor(int indice);

private:
    HistorialLote historial_;
    NivelesCriticos niveles_;
    QComboBox* cbValor = nullptr;
    QChartView* grfHistorial = nullptr;
};
