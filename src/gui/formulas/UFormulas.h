#pragma once

#include "costs/CostoFormulas.h"
#include "formulation/TablaFormulas.h"
#include "reporting/Identificacion.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSortFilterProxyModel;
class QSplitter;
class RejillaDatos;
class TVistaFormulas;
class VistaPreviaTabla;

// "Fórmulas": the candidates of the last generation, not modal, at most one
// (found by its name "frmFormulas"). Applying a row hands its grade to the
// main window, which writes it into the formula inputs.
class TfrmFormulas : public QWidget {
    Q_OBJECT
public:
    TfrmFormulas(TTablaFormulas* MTFormulas, QWidget* principal);

    void setLineaFormula(const QString& texto);
    QString lineaFormula() const;
    // Whose analysis the candidates are for: a line of the printout and of
    // the workbook's first rows.
    void setIdentificacion(const Identificacion& id) { identificacion_ = id; }
    // Why the last generation gave no rows (or stopped early), over the
    // grids; hidden when empty.
    void setMotivo(const QString& texto);
    QString motivo() const;
    VistaPreviaTabla* vistaPreviaAbierta() const;

    // With a price known, the upper grid shows each candidate's cost per
    // tonne and per hectare (sortable) and says which material lacks one.
    void setPrecios(const PreciosComponentes& precios, const QString& moneda);
    QString avisoPrecios() const;

    RejillaDatos* cxgFC() const { return cxgFC_; }
    RejillaDatos* cxgRelacion() const { return cxgRelacion_; }

signals:
    // N, P2O5, K2O, MgO, B of the chosen row.
    void aplicarFormula(const FilaFormula& fila);
    void formulaSugeridaPedida();
    // "Mezcla de Menor Costo" for the chosen row's grade.
    void mezclaPedida(const FilaFormula& fila);

public slots:
    void AplicarFormula();
    // Applies the candidate whose dose costs least per hectare.
    void FormulaMenorCosto();
    void exportar();
    void vistaPrevia();

protected:
    bool eventFilter(QObject* objeto, QEvent* e) override;

private:
    QHBoxLayout* crearBotonera();
    QSplitter* crearDivisor();
    void sincronizar(RejillaDatos* desde, RejillaDatos* hacia, int fila);
    // The table's row of the upper grid's row, and back (the upper grid sorts).
    int filaTabla(int filaVista) const;
    int filaVista(int filaTabla) const;
    void ordenable();

    QPointer<TTablaFormulas> tabla_;
    QLabel* lblFormula_;
    QLabel* lblMotivo_;
    RejillaDatos* cxgFC_;
    RejillaDatos* cxgRelacion_;
    QPointer<VistaPreviaTabla> vista_;
    QSortFilterProxyModel* orden_ = nullptr;
    QLabel* lblPrecios_ = nullptr;
    PreciosComponentes precios_;
    Identificacion identificacion_;
};
