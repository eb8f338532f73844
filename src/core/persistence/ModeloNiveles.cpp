/*
 * A table model over the soil levels held by dm_. It keeps no copy of its own: every data call
 * reads dm_.niveles(), indexed by the indicator's id. Each row is one Indicador, in enum order,
 * and the columns are the name, the critical level and the upper limit. setData parses the text
 * with TModeloCoeficientes::leerNumero, changes one field of the current Rango, and writes the
 * whole range with actualizarNivel. llenar only tells the views to read again.
 */
#include "persistence/ModeloNiveles.h"

#include "interpretation/NivelesSuelo.h"
#include "numbers/NumberText.h"
#include "persistence/ModeloCoeficientes.h"
#include "persistence/UDMCommon.h"

namespace {

QString desdeUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

Indicador fila(const QModelIndex& i) {
    // Row numbers are taken as Indicador values, so the rows must follow the enum's order from 0
    // to kNumIndicadores - 1.
    return static_cast<Indicador>(i.row());
}

} // namespace

TModeloNiveles::TModeloNiveles(TDMCommon& dm, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm) {}

void TModeloNiveles::llenar() {
    // No data is copied here; the views re-read every cell from dm_.
    emit dataChanged(index(0, 0), index(kNumIndicadores - 1, kColumnas - 1));
}

int TModeloNiveles::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kNumIndicadores;
}

int TModeloNiveles::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnas;
}

QVariant TModeloNiveles::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const DefinicionIndicador& d = NivelesSuelo::de(fila(index));
    const Rango& r = dm_.niveles()[d.id];
    if (role == Qt::TextAlignmentRole)
        return index.column() == Nombre ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                        : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // The edit role gets the same full-precision text as the display.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case Nombre:
        return d.unidad.empty()
                   ? desdeUtf8(d.etiqueta)
                   : QStringLiteral("%1 (%2)").arg(desdeUtf8(d.etiqueta), desdeUtf8(d.unidad));
    case Critico:
        return QString::fromStdString(NumberText::floatToText(r.critico));
    case Superior:
        // An indicator without an upper limit shows an empty cell.
        return r.superior ? QString::fromStdString(NumberText::floatToText(*r.superior))
                          : QString();
    default:
        return {};
    }
}

QVariant TModeloNiveles::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Nombre:
        return QStringLiteral("Valor");
    case Critico:
        return QStringLiteral("Nivel crítico");
    case Superior:
        return QStringLiteral("Límite superior");
    default:
        return {};
    }
}

Qt::ItemFlags TModeloNiveles::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Whether an upper limit can be edited depends on the factory definition, not on the current
    // stored range.
    const bool tieneSuperior = NivelesSuelo::de(fila(index)).fabrica.superior.has_value();
    if (!soloLectura_ &&
        (index.column() == Critico || (index.column() == Superior && tieneSuperior)))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TModeloNiveles::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Going through flags applies the same read-only and per-column rules as the view.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const DefinicionIndicador& d = NivelesSuelo::de(fila(index));
    const QString texto = value.toString().trimmed();
    if (texto.isEmpty()) return false; // a cleared cell: no change
    const std::optional<double> nuevo = TModeloCoeficientes::leerNumero(texto);
    if (!nuevo) {
        emit fallo(QStringLiteral("«%1» no es un número: el nivel de %2 no cambió.")
                       .arg(texto, desdeUtf8(d.etiqueta)));
        return false;
    }
    // A copy of the stored range: only the edited field changes, and the other is written back as
    // it was.
    Rango r = dm_.niveles()[d.id];
    if (index.column() == Critico)
        r.critico = *nuevo;
    else
        r.superior = *nuevo;
    const Resultado res = dm_.actualizarNivel(d.id, r);
    if (!res.ok()) {
        emit fallo(res.mensaje);
        return false;
    }
    // Both value columns of the row are redrawn from dm_ after the write.
    emit dataChanged(this->index(index.row(), Critico), this->index(index.row(), Superior));
    return true;
}
