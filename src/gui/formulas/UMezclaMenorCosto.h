#pragma once

#include "costs/CostoFormulas.h"
#include "costs/MezclaMenorCosto.h"

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

// "Mezcla de Menor Costo": the cheapest blend of a grade from the available
// priced materials, its cost per tonne beside the fixed recipe for
// the same grade; and, given the analysis' requirement, the cheapest straight
// materials per hectare beside the commercial formula's cost.
class TfrmMezclaMenorCosto : public QDialog {
    Q_OBJECT
public:
    struct Contexto {
        std::vector<Material> catalogo;
        FuenteNitrogeno fuente = FuenteNitrogeno::Urea; // of the recipe compared
        QString moneda;
        std::optional<Nutrientes> requerido; // kg/ha; none: no supply section
        double kgSaco = 45;
        QString costoFormula; // the commercial formula's cost, shown beside the supply
    };

    TfrmMezclaMenorCosto(const GradosFormula& grado, Contexto contexto, QWidget* parent);

    // What the window shows, for the tests: the blend's lines and summary.
    QTableWidget* tablaMezcla() const { return tblMezcla; }
    QTableWidget* tablaAporte() const { return tblAporte; }
    QString resumenMezcla() const;
    QString resumenAporte() const;

public slots:
    void btnCalcularClick();

private:
    QWidget* crearAporte();
    void llenar(QTableWidget* t, const ResultadoMezcla& r, bool sacos);

    Contexto contexto_;
    PreciosComponentes precios_;
    std::array<QLineEdit*, kNutrientesMezcla> edtGrado{};
    QLineEdit* edtTolerancia = nullptr;
    QLineEdit* edtKg = nullptr;
    QTableWidget* tblMezcla = nullptr;
    QLabel* lblMezcla = nullptr;
    QLabel* lblReceta = nullptr;
    QTableWidget* tblAporte = nullptr;
    QLabel* lblAporte = nullptr;
};
