/*
 * A table model over a local copy of one coefficient matrix, filled by llenar and changed only
 * after a confirmed write. CeldaEditable decides which row and column pairs hold a value. Those
 * cells are shown, edited and written, while every other cell reads as 0 and shows nothing.
 * setData parses the text with leerNumero, checks the range, and writes through
 * dm_.ActualizarCoeficiente. It reports each refusal or failed write through fallo.
 */
#include "persistence/ModeloCoeficientes.h"

#include "interpretation/EntradaNumerica.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"
#include "persistence/UDMCommon.h"

#include <algorithm>
#include <cmath>

namespace {

QString desdeUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::size_t idx(int i) {
    return std::size_t(i);
}

} // namespace

TModeloCoeficientes::TModeloCoeficientes(TDMCommon& dm, TablaCoeficientes tabla, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm), tabla_(tabla) {}

void TModeloCoeficientes::llenar(const TMatrizCoeficientes& valores) {
    valores_ = valores;
    // Column 0 holds the labels, so the last column is kElementos, one less than columnCount.
    emit dataChanged(index(0, 0), index(kFilas - 1, kElementos));
}

double TModeloCoeficientes::valor(int fila, int columna) const {
    // Whatever the matrix stores at a cell that is not a value cell, 0 is reported.
    if (!CeldaEditable(fila, columna, tabla_)) return 0;
    return valores_[idx(fila)][idx(columna)];
}

std::optional<double> TModeloCoeficientes::leerNumero(const QString& texto) {
    const std::string t = EntradaNumerica::normalizar(texto.trimmed().toStdString());
    // A lone sign or separator is a half-typed number to the main window's
    // inputs, but no value for a cell.
    if (std::ranges::none_of(t, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    if (!EntradaNumerica::esNumero(t)) return std::nullopt;
    const double v = EntradaNumerica::Valor(t);
    // A text whose value comes out infinite or NaN is refused.
    if (!std::isfinite(v)) return std::nullopt;
    // -0.0 compares equal to 0, so it is returned as a plain 0.0.
    return v == 0 ? 0.0 : v; // no "-0" in the table
}

int TModeloCoeficientes::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFilas;
}

int TModeloCoeficientes::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kElementos + 1;
}

bool TModeloCoeficientes::muestraComponente(int fila) const {
    // Starts at 1 because column 0 is the label. A row shows its label only if at least one of its
    // element cells is a value cell.
    for (int e = 1; e <= kElementos; ++e) {
        if (CeldaEditable(fila, e, tabla_)) return true;
    }
    return false;
}

bool TModeloCoeficientes::celdaDeValor(const QModelIndex& index) const {
    return index.isValid() && CeldaEditable(index.row(), index.column(), tabla_);
}

QVariant TModeloCoeficientes::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int fila = index.row(), col = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (col == 0)
            return muestraComponente(fila) ? desdeUtf8(etiquetaComponente(fila)) : QString();
        if (!celdaDeValor(index)) return {};
        // kFormato gives three decimals with a thousands separator, and the same form for
        // negatives.
        return QString::fromStdString(DisplayFormat::formatFloat(kFormato, valor(fila, col)));
    case Qt::EditRole:
        // The editor gets every stored digit, not the three the grid shows.
        if (!celdaDeValor(index)) return {};
        return QString::fromStdString(NumberText::floatToText(valor(fila, col)));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QVariant TModeloCoeficientes::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > kElementos) return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Materia Prima")
                            : desdeUtf8(etiquetaElemento(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags TModeloCoeficientes::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // In read-only mode no cell is editable, but all of them can still be selected.
    if (celdaDeValor(index) && !soloLectura_) f |= Qt::ItemIsEditable;
    return f;
}

bool TModeloCoeficientes::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !celdaDeValor(index) || soloLectura_) return false;
    const int fila = index.row(), col = index.column();
    const std::optional<double> nuevo = leerNumero(value.toString());
    // Refused with the reason; the view keeps showing the stored value.
    if (!nuevo) {
        // No message is sent: clearing a cell is taken as giving up the edit.
        if (value.toString().trimmed().isEmpty()) return false; // a cleared cell: no change
        emit fallo(QStringLiteral("«%1» no es un número: el coeficiente de %2 en %3 no cambió.")
                       .arg(value.toString().trimmed(), desdeUtf8(etiquetaElemento(col)),
                            desdeUtf8(etiquetaComponente(fila))));
        return false;
    }
    if (*nuevo < kCoeficienteMinimo || *nuevo > kCoeficienteMaximo) {
        emit fallo(QStringLiteral("El coeficiente de %1 en %2 es una fracción de uno: debe estar "
                                  "entre %3 y %4. El valor %5 no se guardó.")
                       .arg(desdeUtf8(etiquetaElemento(col)), desdeUtf8(etiquetaComponente(fila)),
                            QString::number(kCoeficienteMinimo),
                            QString::number(kCoeficienteMaximo), value.toString().trimmed()));
        return false;
    }
    double& celda = valores_[idx(fila)][idx(col)];
    // An unchanged value is accepted without a write.
    if (*nuevo == celda) return true;

    QString error;
    bool guardado = false;
    // guardado tells whether the update matched a row, which a successful statement alone does not
    // show.
    const Resultado r = dm_.ActualizarCoeficiente(tabla_, fila, col, *nuevo, &guardado);
    if (!r.ok()) {
        error = r.mensaje;
    } else if (guardado) {
        // The copy follows the database only once the write is confirmed.
        celda = *nuevo;
    } else {
        // The update matched no row: the value would vanish at the next load.
        celda = 0;
        error = QStringLiteral("El valor no se guardó: la base de datos no tiene este "
                               "coeficiente.");
    }
    // Sent on failure too, so the view redraws from the copy and drops the typed text.
    emit dataChanged(index, index);
    if (!error.isEmpty()) emit fallo(error);
    return error.isEmpty();
}
