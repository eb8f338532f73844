/*
 * Keeps the candidate rows in filas_ and shows them to Qt views. Column 0 is the row index plus
 * one, and columns 1 to 18 read the fields through campo. Appending announces one inserted row,
 * while vaciar and reemplazar reset the whole model.
 */
#include "formulation/TablaFormulas.h"

// A field's column is its position plus one, leaving room for RecId: "Dosis" gives 1 and "Total"
// gives 18. Names match exactly, so "relleno" gives -1.
int TTablaFormulas::columna(std::string_view campo) {
    if (campo == "RecId") return kColumnaRecId;
    for (int i = 0; i < kCamposFormula; ++i)
        if (kNombresCamposFormula[i] == campo) return i + 1;
    return -1;
}

void TTablaFormulas::vaciar() {
    beginResetModel();
    filas_.clear();
    endResetModel();
}

void TTablaFormulas::reemplazar(std::vector<FilaFormula> filas) {
    beginResetModel();
    filas_ = std::move(filas);
    endResetModel();
}

void TTablaFormulas::agregarFila(const FilaFormula& fila) {
    const int n = static_cast<int>(filas_.size());
    // Announces row n before the push, so attached views insert just that row instead of reloading
    // all of them.
    beginInsertRows({}, n, n);
    filas_.push_back(fila);
    endInsertRows();
}

int TTablaFormulas::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(filas_.size());
}

int TTablaFormulas::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : kCamposFormula + 1;
}

QVariant TTablaFormulas::data(const QModelIndex& i, int rol) const {
    if (!i.isValid() || rol != Qt::DisplayRole || i.row() >= rowCount()) return {};
    if (i.column() == kColumnaRecId) return i.row() + 1;
    // The column is shifted back by one for RecId, so column 1 reads field 0 (Dosis).
    return campo(filas_[static_cast<size_t>(i.row())], i.column() - 1);
}

QVariant TTablaFormulas::headerData(int seccion, Qt::Orientation o, int rol) const {
    // Only sections 0 to 18 exist. Other sections, vertical headers and other roles give an empty
    // QVariant.
    if (o != Qt::Horizontal || rol != Qt::DisplayRole || seccion < 0 || seccion > kCamposFormula)
        return {};
    if (seccion == kColumnaRecId) return QStringLiteral("RecId");
    const std::string_view n = kNombresCamposFormula[seccion - 1];
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}
