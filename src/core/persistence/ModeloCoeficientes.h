#pragma once

#include "formulation/Coeficientes.h"

#include <QAbstractTableModel>

#include <optional>

class TDMCommon;

// One page of the configuration window: the coefficients of one table as the
// database holds them, loaded once and then kept in step with each write, so
// no cell needs the table read again. Row = IdComponente, column = IdElemento,
// column 0 the raw material's label. Only the cells that carry a coefficient
// can be edited; each accepted edit is written at once.
class TModeloCoeficientes : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kFilas = 14; // rows 0 and 13 stay blank
    static constexpr const char* kFormato = ",0.000;-,0.000";

    TModeloCoeficientes(TDMCommon& dm, TablaCoeficientes tabla, QObject* parent = nullptr);

    TablaCoeficientes tabla() const { return tabla_; }
    // For a user who may not change them: every cell shown, none editable.
    void setSoloLectura(bool soloLectura) { soloLectura_ = soloLectura; }
    // Shows the given values (the arrays just loaded) in the editable cells.
    void llenar(const TMatrizCoeficientes& valores);
    // The value a cell stands for (0 for a cell that is not editable).
    double valor(int fila, int columna) const;

    // The number a typed text reads as: "." or "," as decimal separator,
    // blanks around it ignored. Empty or not a number: nothing.
    static std::optional<double> leerNumero(const QString& texto);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Writes the typed value to the database. A text that is not a number, or
    // a number outside kCoeficienteMinimo..kCoeficienteMaximo, is refused and
    // reported by fallo() with the range, as is a failed write. Either way the
    // cell goes on showing what the database holds.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A write that did not reach the database, with the text to show.
    void fallo(const QString& mensaje);

private:
    bool muestraComponente(int fila) const;
    bool celdaDeValor(const QModelIndex& index) const;

    TDMCommon& dm_;
    TablaCoeficientes tabla_;
    TMatrizCoeficientes valores_{};
    bool soloLectura_ = false;
};
