#pragma once

#include "formulation/GeneracionFormulas.h"

#include <QAbstractTableModel>

#include <vector>

// MTFormulas and MTMatPri: the candidates as a table. Column 0 is RecId,
// numbered from 1 in the order rows are appended (again from 1 once the table
// is emptied); columns 1 to 18 are the fields in their order. Read-only.
class TTablaFormulas : public QAbstractTableModel, public DestinoFormulas {
    Q_OBJECT
public:
    static constexpr int kColumnaRecId = 0;
    // The column of a field by its name ("Relleno"), -1 when there is none.
    static int columna(std::string_view campo);
    static constexpr int columna(CampoFormula campo) { return static_cast<int>(campo) + 1; }

    using QAbstractTableModel::QAbstractTableModel;

    void vaciar();
    void agregarFila(const FilaFormula& fila) override;
    // Every row replaced at once: one reset for the views, however many rows.
    void reemplazar(std::vector<FilaFormula> filas);
    const std::vector<FilaFormula>& filas() const { return filas_; }

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    // DisplayRole: the number held (RecId an int, fields doubles).
    QVariant data(const QModelIndex& i, int rol = Qt::DisplayRole) const override;
    // The field names, "RecId" first.
    QVariant headerData(int seccion, Qt::Orientation o, int rol = Qt::DisplayRole) const override;

private:
    std::vector<FilaFormula> filas_;
};
