#pragma once

#include "formulation/TablaFormulas.h"
#include "reporting/TablaExportable.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>
#include <optional>
#include <span>
#include <vector>

// How the generated formulas are shown: the grids' columns declared once, as
// data, and a model that presents a formulas table through one of them.
struct ColumnaFormula {
    static constexpr int kEspacio = -1; // an empty spacer column
    // A computed column: kCalculada - k shows the view's computation k.
    static constexpr int kCalculada = -2;

    const char* banda;  // UTF-8; "" for no band caption
    const char* titulo; // UTF-8
    int columna;        // of the formulas table: RecId, a field, or kEspacio
    const char* formato;
    int ancho;
    bool oculta = false;
    bool destacada = false; // bold red, as the filler
};

namespace DisenoFormulas {
// The upper grid of the formulas window.
std::span<const ColumnaFormula> compacto();
// The same with two computed columns at the end, the cost per tonne and per
// hectare (computations 0 and 1 of the view).
std::span<const ColumnaFormula> compactoConCostos();
// The full layout of the export and the print.
std::span<const ColumnaFormula> completo();
// The raw-materials grid (lower grid, and the window of the typed formula).
std::span<const ColumnaFormula> relacion();

// Band colours of the printed full layout, by band caption ("" = the last band).
QColor colorBanda(const QString& banda);

// The bands over the columns, in the model's column numbering.
QList<BandaTabla> bandas(std::span<const ColumnaFormula> columnas);

// Every row in the full layout, hidden columns (RecId, MAP) left out, band
// colours set: what the export writes and the print shows.
TablaExportable tablaCompleta(const std::vector<FilaFormula>& filas, const QString& titulo);
} // namespace DisenoFormulas

// A formulas table seen through a layout: display texts in the column's
// format, captions from the layout, alignment and emphasis.
class TVistaFormulas : public QAbstractTableModel {
    Q_OBJECT
public:
    TVistaFormulas(TTablaFormulas* tabla, std::span<const ColumnaFormula> columnas,
                   QObject* padre = nullptr);

    std::span<const ColumnaFormula> columnas() const { return columnas_; }
    // The computed columns' values (empty when none) and their captions, by
    // their number k.
    using Calculo = std::function<std::optional<double>(const FilaFormula&)>;
    void setCalculos(std::vector<Calculo> calculos, QStringList titulos);
    // The number a cell shows, for sorting (Qt::UserRole); null when empty.
    static constexpr int kRolNumero = Qt::UserRole;
    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& i, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation o, int rol = Qt::DisplayRole) const override;

private:
    QPointer<TTablaFormulas> tabla_;
    std::span<const ColumnaFormula> columnas_;
    std::vector<int> fuente_; // source column per column, -1 for a spacer
    std::vector<Calculo> calculos_;
    QStringList titulosCalculos_;
};
