#pragma once

#include "costs/Materiales.h"

#include <QAbstractTableModel>

#include <vector>

class TDMCommon;

// The configuration window's page of prices: one row per catalogue material
// (its name and grade), its price per tonne and the date of the quote,
// whether it is available, and its bounds in kg per tonne of blend. Each
// accepted edit is written at once; a refused one changes nothing and says why.
class TModeloPrecios : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Columna { Nombre, Precio, Fecha, Disponible, Minimo, Maximo, kColumnas };

    explicit TModeloPrecios(TDMCommon& dm, QObject* parent = nullptr);

    // Reads the catalogue again; false (fallo said why) when it cannot.
    bool llenar();
    const std::vector<Material>& catalogo() const { return catalogo_; }
    // For a user who may not change them: shown, none editable nor checkable.
    void setSoloLectura(bool soloLectura) { soloLectura_ = soloLectura; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // An empty price or bound clears it; a date as dd/mm/yyyy or yyyy-mm-dd.
    // A new price with no date takes today's.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void fallo(const QString& mensaje);

private:
    TDMCommon& dm_;
    std::vector<Material> catalogo_;
    bool soloLectura_ = false;
};
