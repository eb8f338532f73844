#pragma once

#include "interpretation/NivelesCriticos.h"

#include <QAbstractTableModel>

class TDMCommon;

// The configuration window's page of critical levels: one row per rated
// value (its caption and unit, the critical level, the upper bound of the
// middle class). Each accepted edit is written at once; the rows show what
// the data module holds.
class TModeloNiveles : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columna { Nombre, Critico, Superior, kColumnas };

    explicit TModeloNiveles(TDMCommon& dm, QObject* parent = nullptr);

    // Shows the data module's levels again (after a restore).
    void llenar();
    // For a user who may not change them: every cell shown, none editable.
    void setSoloLectura(bool soloLectura) { soloLectura_ = soloLectura; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A text that is not a number, a range the levels table refuses, or a
    // failed write is reported by fallo(); the row keeps its stored values.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void fallo(const QString& mensaje);

private:
    TDMCommon& dm_;
    bool soloLectura_ = false;
};
