#pragma once

#include <QDialog>

class TTablaFormulas;

// The raw materials of the formula typed in the main window: one row of
// MTMatPri (or none after a fault), shown modally, with a sentence that says
// why when the row is missing or its filler is negative.
class TfrmMateriasPrimasFC : public QDialog {
    Q_OBJECT
public:
    TfrmMateriasPrimasFC(TTablaFormulas* MTMatPri, QWidget* parent);

signals:
    // "Mezcla de Menor Costo" for the typed formula's grade.
    void mezclaPedida();
};
