#pragma once

#include "persistence/ModeloCoeficientes.h"
#include "persistence/ModeloNiveles.h"
#include "persistence/ModeloPrecios.h"

#include <QDialog>

class TDMCommon;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

// The configuration window: the urea and nitrate coefficient tables and the
// critical levels of the soil values and the raw materials' prices, each
// change written straight to the database, and the factory values of the
// active page put back on request (prices have none). The arrays follow the
// database when the window closes.
class TfrmConfiguracion : public QDialog {
    Q_OBJECT
public:
    TfrmConfiguracion(TDMCommon& dm, QWidget* parent);

    // Fills both grids from Coef_UREA and Coef_Nitrato.
    void LlenarGrids();

public slots:
    void btnRestaurarValoresClick();
    // Every way of closing ends here: the arrays are reloaded.
    void done(int resultado) override;

private:
    QWidget* crearBotones();
    QTableView* crearGrid(TModeloCoeficientes* modelo, const QString& nombre);
    QTableView* crearGridNiveles();
    // The raw materials' prices, with the currency they are in.
    QWidget* crearPaginaPrecios();

    TDMCommon& dm_;
    TModeloCoeficientes* modeloUrea_ = nullptr;
    TModeloCoeficientes* modeloNitrato_ = nullptr;
    TModeloNiveles* modeloNiveles_ = nullptr;
    TModeloPrecios* modeloPrecios_ = nullptr;
    QWidget* tabPrecios = nullptr;
    QLineEdit* edtMoneda = nullptr;
    QTabWidget* pgcConfiguracion = nullptr;
    QPushButton* btnRestaurarValores = nullptr;
    QPushButton* btnCerrar = nullptr;
    QLabel* lblSoloLectura = nullptr; // why nothing can be changed, when so
};
