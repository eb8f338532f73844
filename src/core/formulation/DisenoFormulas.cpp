/*
 * Declares the formula grids as static column tables and serves them to two consumers:
 * TVistaFormulas, which maps each layout column to a column of a TTablaFormulas or to a computed
 * value, and tablaCompleta, which flattens the full layout into an exportable table. A column's
 * `columna` picks where its number comes from: zero or more is a table column, kEspacio a blank
 * spacer, and kCalculada downwards a computation installed with setCalculos. Band captions double
 * as keys, so colorBanda and bandas group and colour columns by comparing caption strings.
 */
#include "formulation/DisenoFormulas.h"

#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <QFont>

#include <array>
#include <iterator>

namespace {

// These captions are compared by text in colorBanda, so the column tables and the colour lookup
// must share these same constants.
constexpr const char* kNutrientes = "% Nutrientes en Fórmula Completa";
constexpr const char* kMaterias = "Materias primas para elaboración de Fórmulas Completas (%)";
// Display formats with one and two decimals, shared by most value columns.
constexpr const char* k1 = ",0.0;-,0.0";
constexpr const char* k2 = ",0.00;-,0.00";

// c() turns a formula field into its column of the formulas table, so the layouts name fields
// rather than raw column numbers.
constexpr int kRecId = TTablaFormulas::kColumnaRecId;
constexpr int c(CampoFormula c) {
    return TTablaFormulas::columna(c);
}

// The spacer has kEspacio as its source, so the view shows it blank in every row.
const ColumnaFormula kCompacto[] = {
    {"", "Nº", kRecId, "", 30},
    {"Dosis", "(kg/ha)", c(CampoFormula::Dosis), ",0;-,0", 50},
    {kNutrientes, "N", c(CampoFormula::N), k1, 50},
    {kNutrientes, "P2O5", c(CampoFormula::P2O5), k1, 50},
    {kNutrientes, "K2O", c(CampoFormula::K2O), k1, 50},
    {kNutrientes, "MgO", c(CampoFormula::MgO), k1, 50},
    {kNutrientes, "B", c(CampoFormula::B), k1, 50},
    {"", "", ColumnaFormula::kEspacio, "", 30},
    {"Extra Nitrogrenada (kg/ha)", "N", c(CampoFormula::ExtraN), k1, 50},
    {"Extra Nitrogrenada (kg/ha)", "Nitrato de Amonio", c(CampoFormula::ExtraNIA), ",0;-,0", 120},
};

// The upper grid again, the two costs after it.
constexpr auto kCompactoConCostos = [] {
    // Copies the upper grid and appends the costs: kCalculada reads computation 0 (per tonne) and
    // kCalculada - 1 computation 1 (per hectare), because the view takes k = kCalculada - columna.
    constexpr int n = std::size(kCompacto);
    std::array<ColumnaFormula, n + 2> a{};
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = kCompacto[i];
    a[n] = {"Costo", "por t", ColumnaFormula::kCalculada, k2, 90};
    a[n + 1] = {"Costo", "por ha", ColumnaFormula::kCalculada - 1, k2, 90};
    return a;
}();

// RecId and MAP carry the hidden flag here, so tablaCompleta leaves them out of the export and the
// print.
const ColumnaFormula kCompleto[] = {
    {"Dosis", "RecId", kRecId, "", 30, true},
    {"Dosis", "(Kg/ha)", c(CampoFormula::Dosis), "", 50},
    {kNutrientes, "N", c(CampoFormula::N), k1, 50},
    {kNutrientes, "P2O5", c(CampoFormula::P2O5), k1, 50},
    {kNutrientes, "K2O", c(CampoFormula::K2O), k1, 50},
    {kNutrientes, "MgO", c(CampoFormula::MgO), k1, 50},
    {kNutrientes, "B", c(CampoFormula::B), k1, 50},
    {"Extra Nitrogenada (Kg/ha)", "N", c(CampoFormula::ExtraN), k1, 50},
    {"Extra Nitrogenada (Kg/ha)", "Nitrato de Amonio", c(CampoFormula::ExtraNIA), ",0;-,0", 100},
    {kMaterias, "Urea", c(CampoFormula::Urea), k2, 50},
    {kMaterias, "Nitrado de Amonio", c(CampoFormula::NIA), k2, 100},
    {kMaterias, "KCl", c(CampoFormula::KCL), k2, 50},
    {kMaterias, "KMAG", c(CampoFormula::KMAG), k2, 50},
    {kMaterias, "DAP", c(CampoFormula::DAP), k2, 50},
    {kMaterias, "MAP", c(CampoFormula::MAP), k2, 50, true},
    {kMaterias, "Borato", c(CampoFormula::Borato), k2, 50},
    {kMaterias, "Kieserita", c(CampoFormula::Kieserita), k2, 55},
    {"", "% Relleno", c(CampoFormula::Relleno), k2, 70},
    {"", "Total", c(CampoFormula::Total), k2, 50},
};

// The filler column is flagged destacada, which TVistaFormulas draws in bold red.
const ColumnaFormula kRelacion[] = {
    {"", "N°", kRecId, ",0;(,0)", 30},
    {"", "Urea", c(CampoFormula::Urea), k2, 50},
    {"", "Nitrato de Amonio", c(CampoFormula::NIA), k2, 70},
    {"", "KCl", c(CampoFormula::KCL), k2, 45},
    {"", "KMAG", c(CampoFormula::KMAG), k2, 45},
    {"", "DAP", c(CampoFormula::DAP), k2, 45},
    {"", "MAP", c(CampoFormula::MAP), k2, 45, true},
    {"", "Fuente de Boro (15% B)", c(CampoFormula::Borato), k2, 75},
    {"", "Kieserita", c(CampoFormula::Kieserita), k2, 55},
    {"", "% Relleno", c(CampoFormula::Relleno), k2, 65, false, true},
    {"", "Total", c(CampoFormula::Total), ",0;-,0", 50},
};

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QString texto(const ColumnaFormula& c, double v) {
    // A column without a display format shows the plain number.
    if (!*c.formato) return QString::fromStdString(NumberText::floatToText(v));
    return QString::fromStdString(DisplayFormat::formatFloat(c.formato, v));
}

} // namespace

namespace DisenoFormulas {

std::span<const ColumnaFormula> compacto() {
    return kCompacto;
}
std::span<const ColumnaFormula> compactoConCostos() {
    return kCompactoConCostos;
}
std::span<const ColumnaFormula> completo() {
    return kCompleto;
}
std::span<const ColumnaFormula> relacion() {
    return kRelacion;
}

// Only an exact caption match counts; any other caption, including "" and the extra-nitrogen band,
// takes the fallback colour.
QColor colorBanda(const QString& banda) {
    if (banda == u("Dosis")) return Qt::white;
    if (banda == u(kNutrientes)) return QColor(0x99, 0xCC, 0xFF);
    if (banda == u(kMaterias)) return QColor(0xFF, 0xFF, 0x99);
    return QColor(0xCC, 0xFF, 0xCC); // extra nitrogen and the last band
}

// Adjacent columns with the same caption join one band, and the band colour is left unset. For
// compacto() the result is "" at 0 (1 column), "Dosis" at 1 (1), nutrients at 2 (5), "" at 7 (1)
// and extra nitrogen at 8 (2); the two "" bands stay apart because other captions lie between
// them.
QList<BandaTabla> bandas(std::span<const ColumnaFormula> columnas) {
    QList<BandaTabla> bandas;
    for (int i = 0; i < static_cast<int>(columnas.size()); ++i) {
        const QString b = u(columnas[i].banda);
        // The contiguity test holds whenever the last band ends at the previous column, so a
        // caption that returns after a different one starts a new band.
        if (!bandas.isEmpty() && bandas.last().titulo == b &&
            bandas.last().primeraColumna + bandas.last().columnas == i)
            ++bandas.last().columnas;
        else
            bandas.append({b, i, 1, QColor()});
    }
    return bandas;
}

// Hidden columns are dropped first, so band start positions and row cells are both counted in the
// visible numbering and stay aligned.
TablaExportable tablaCompleta(const std::vector<FilaFormula>& filas, const QString& titulo) {
    TablaExportable t;
    t.titulo = titulo;
    std::vector<const ColumnaFormula*> visibles;
    for (const ColumnaFormula& c : kCompleto)
        if (!c.oculta) visibles.push_back(&c);
    for (size_t i = 0; i < visibles.size(); ++i) {
        const ColumnaFormula& c = *visibles[i];
        t.columnas.append({u(c.titulo), u(c.formato), c.ancho, Qt::AlignRight});
        const QString b = u(c.banda);
        // Unlike bandas(), each band here gets colorBanda of its caption.
        if (!t.bandas.isEmpty() && t.bandas.last().titulo == b)
            ++t.bandas.last().columnas;
        else
            t.bandas.append({b, static_cast<int>(i), 1, colorBanda(b)});
    }
    t.filas.reserve(static_cast<qsizetype>(filas.size()));
    for (const FilaFormula& f : filas) {
        QList<QVariant> fila;
        fila.reserve(static_cast<qsizetype>(visibles.size()));
        // columna - 1 turns the table column number into the field index that campo reads; each
        // cell holds the raw double, the column's formato being passed along for whoever formats
        // it.
        for (const ColumnaFormula* c : visibles)
            fila << campo(f, c->columna - 1);
        t.filas.append(fila);
    }
    return t;
}

} // namespace DisenoFormulas

TVistaFormulas::TVistaFormulas(TTablaFormulas* tabla, std::span<const ColumnaFormula> columnas,
                               QObject* padre)
    : QAbstractTableModel(padre), tabla_(tabla), columnas_(columnas) {
    // fuente_ caches each column's source so that data and headerData read it by column number.
    for (const ColumnaFormula& c : columnas_)
        fuente_.push_back(c.columna);
    // Rows come and go with the table underneath.
    connect(tabla, &QAbstractItemModel::modelReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    // Inserts are forwarded with the same row range, so attached views see new rows as the table
    // gains them; a reset of the table resets this model too.
    connect(
        tabla, &QAbstractItemModel::rowsAboutToBeInserted, this,
        [this](const QModelIndex&, int desde, int hasta) { beginInsertRows({}, desde, hasta); });
    connect(tabla, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
}

// The reset makes attached views re-read every computed cell and caption.
void TVistaFormulas::setCalculos(std::vector<Calculo> calculos, QStringList titulos) {
    beginResetModel();
    calculos_ = std::move(calculos);
    titulosCalculos_ = std::move(titulos);
    endResetModel();
}

int TVistaFormulas::rowCount(const QModelIndex& padre) const {
    // Zero when the table has been destroyed, since the QPointer then reads null, and for any
    // child index, as the model is flat.
    return padre.isValid() || !tabla_ ? 0 : tabla_->rowCount();
}

int TVistaFormulas::columnCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

QVariant TVistaFormulas::data(const QModelIndex& i, int rol) const {
    // Rows beyond the table's current count give nothing.
    if (!i.isValid() || !tabla_ || i.row() >= rowCount()) return {};
    const ColumnaFormula& c = columnas_[static_cast<size_t>(i.column())];
    const int fuente = fuente_[static_cast<size_t>(i.column())];
    std::optional<double> valor;
    // A spacer (-1) matches neither branch and leaves valor empty; so does a computed column with
    // no installed computation, or one whose computation returns nullopt. Example: a source of
    // kCalculada - 1 gives k = 1, the second computation, fed with that row's FilaFormula.
    if (fuente >= 0) {
        valor = tabla_->data(tabla_->index(i.row(), fuente)).toDouble();
    } else if (fuente <= ColumnaFormula::kCalculada) {
        const auto k = static_cast<size_t>(ColumnaFormula::kCalculada - fuente);
        if (k < calculos_.size()) valor = calculos_[k](tabla_->filas()[size_t(i.row())]);
    }
    switch (rol) {
    case Qt::DisplayRole:
        return valor ? texto(c, *valor) : QString();
    // The raw number lets a sort compare values instead of formatted text; empty cells give a null
    // variant.
    case kRolNumero:
        return valor ? QVariant(*valor) : QVariant();
    case Qt::TextAlignmentRole:
        // The RecId column is centred, every other column right-aligned, all vertically centred.
        return QVariant::fromValue(Qt::Alignment(
            (fuente == TTablaFormulas::kColumnaRecId ? Qt::AlignCenter : Qt::AlignRight) |
            Qt::AlignVCenter));
    case Qt::ForegroundRole:
        if (c.destacada) return QColor(Qt::red);
        return {};
    case Qt::FontRole:
        if (c.destacada) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

// Only horizontal display captions are served; vertical headers and other roles get nothing.
QVariant TVistaFormulas::headerData(int seccion, Qt::Orientation o, int rol) const {
    if (o != Qt::Horizontal || seccion < 0 || seccion >= columnCount()) return {};
    if (rol != Qt::DisplayRole) return {};
    const int fuente = fuente_[static_cast<size_t>(seccion)];
    const qsizetype k = ColumnaFormula::kCalculada - fuente;
    // A computed column takes its caption from setCalculos when one exists for its k; otherwise,
    // and for every other column, the layout title is used.
    if (fuente <= ColumnaFormula::kCalculada && k < titulosCalculos_.size())
        return titulosCalculos_[k];
    return u(columnas_[static_cast<size_t>(seccion)].titulo);
}
