#pragma once

#include "formulation/GeneracionFormulas.h"

#include <QDialog>

class CampoNumerico;
class QButtonGroup;

// "Parámetros para la Generación de Fórmulas": made anew for every
// generation, so it always opens with the defaults.
class TfrmParametros : public QDialog {
    Q_OBJECT
public:
    explicit TfrmParametros(QWidget* parent = nullptr);

    ParametrosGeneracion parametros() const;
    // "Recomendación de FC: ... | Fuente de Nitrógeno: ... | Relleno: No más de 5.0%"
    QString lineaDeTitulo() const;

    // What keeps the dialog open: an empty or unreadable field, or an
    // increment below 1 (the dose loop would never end); empty when fine.
    QString error() const;

public slots:
    void accept() override;

private:
    TextosParametros textos() const;

    CampoNumerico* cxcePorcentajeRelleno;
    CampoNumerico* cxceIncremento;
    CampoNumerico* cxceDosisRangoBajo;
    CampoNumerico* cxceDosisRangoAlto;
    QButtonGroup* recomendacion_;
    QButtonGroup* fuente_;
};
