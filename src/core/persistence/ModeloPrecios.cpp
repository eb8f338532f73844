/*
 * Shows the material catalogue as an editable table. llenar reads the whole catalogue into
 * catalogo_ inside a model reset, and data formats each cached Material for display. setData
 * parses an edit into a copy of the row, writes that copy with guardarMaterial, and only after the
 * write succeeds replaces the cached row and signals the change. Errors from reading, parsing or
 * writing are not shown here: they are sent out through fallo. soloLectura_ is checked by both
 * flags and setData.
 */
#include "persistence/ModeloPrecios.h"

#include "numbers/NumberText.h"
#include "persistence/CatalogoMateriales.h"
#include "persistence/ModeloCoeficientes.h"
#include "persistence/UDMCommon.h"

#include <QDate>

namespace {

// An absent value gives empty text, so a cleared price or bound shows as a blank cell rather than
// as zero.
QString numero(const std::optional<double>& v) {
    return v ? QString::fromStdString(NumberText::floatToText(*v)) : QString();
}

// "18-46-0", the nutrients the material holds, for the row's caption.
QString grado(const Material& m) {
    // The first three nutrients always show; any later one shows only up to the last non-zero one.
    // For example, contenido {18, 46, 0, 0, 5, 0} sets ultimo to 4 and gives "18-46-0-0-5".
    int ultimo = 2;
    for (int i = 3; i < kNutrientesMezcla; ++i)
        if (m.contenido[std::size_t(i)] != 0) ultimo = i;
    QStringList partes;
    for (int i = 0; i <= ultimo; ++i)
        partes << QString::fromStdString(NumberText::floatToText(m.contenido[std::size_t(i)]));
    return partes.join(u'-');
}

} // namespace

TModeloPrecios::TModeloPrecios(TDMCommon& dm, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm) {
    llenar();
}

// The reset ends even when the read fails, so a view is never left waiting in a reset. The result
// is also returned, so a caller can act on it as well as the fallo listener.
bool TModeloPrecios::llenar() {
    beginResetModel();
    const Resultado r = leerCatalogo(dm_, catalogo_);
    endResetModel();
    if (!r.ok()) emit fallo(r.mensaje);
    return r.ok();
}

int TModeloPrecios::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(catalogo_.size());
}

int TModeloPrecios::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnas;
}

QVariant TModeloPrecios::data(const QModelIndex& index, int role) const {
    // An index beyond the cached rows gives no data rather than reading past catalogo_.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Material& m = catalogo_[std::size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == Nombre ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                        : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    // Disponible is drawn only as a check box: its display role reaches the switch's default and
    // returns nothing.
    if (role == Qt::CheckStateRole && index.column() == Disponible)
        return m.disponible ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case Nombre:
        return QStringLiteral("%1 (%2)").arg(QString::fromStdString(m.nombre), grado(m));
    case Precio:
        return numero(m.precio);
    // The date is stored as ISO text and shown day/month/year. An empty stored date stays blank
    // instead of becoming an invalid date's text.
    case Fecha:
        return m.fechaPrecio.empty()
                   ? QString()
                   : QDate::fromString(QString::fromStdString(m.fechaPrecio), Qt::ISODate)
                         .toString(QStringLiteral("dd/MM/yyyy"));
    case Minimo:
        return numero(m.minimoKg);
    case Maximo:
        return numero(m.maximoKg);
    default:
        return {};
    }
}

QVariant TModeloPrecios::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Nombre:
        return QStringLiteral("Material");
    case Precio:
        return QStringLiteral("Precio por tonelada");
    case Fecha:
        return QStringLiteral("Fecha del precio");
    case Disponible:
        return QStringLiteral("Disponible");
    case Minimo:
        return QStringLiteral("Mínimo (kg/t)");
    case Maximo:
        return QStringLiteral("Máximo (kg/t)");
    default:
        return {};
    }
}

// In read-only mode a cell can only be selected. Disponible is toggled by its check box, not
// edited as text, and Nombre is never editable because its caption is built from the name and
// grade.
Qt::ItemFlags TModeloPrecios::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (soloLectura_) return f;
    if (index.column() == Disponible) return f | Qt::ItemIsUserCheckable;
    if (index.column() != Nombre) f |= Qt::ItemIsEditable;
    return f;
}

bool TModeloPrecios::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= rowCount() || soloLectura_) return false;
    // All edits go to a copy, so a refused or failed write leaves the cached row exactly as it
    // was.
    Material m = catalogo_[std::size_t(index.row())];
    const QString nombre = QString::fromStdString(m.nombre);
    if (index.column() == Disponible) {
        if (role != Qt::CheckStateRole) return false;
        m.disponible = value.toInt() == Qt::Checked;
    } else {
        // This test rejects the Nombre column, whose flags leave out ItemIsEditable.
        if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
        const QString texto = value.toString().trimmed();
        if (index.column() == Fecha) {
            QDate d;
            if (!texto.isEmpty()) {
                // Both one- and two-digit day/month input is accepted, with ISO text as a second
                // try. Empty text leaves d invalid, and that clears the stored date.
                d = QDate::fromString(texto, QStringLiteral("d/M/yyyy"));
                if (!d.isValid()) d = QDate::fromString(texto, Qt::ISODate);
                if (!d.isValid()) {
                    emit fallo(QStringLiteral("«%1» no es una fecha (dd/mm/aaaa): la fecha del "
                                              "precio de «%2» no cambió.")
                                   .arg(texto, nombre));
                    return false;
                }
            }
            m.fechaPrecio = d.isValid() ? d.toString(Qt::ISODate).toStdString() : std::string();
        } else {
            std::optional<double> v;
            if (!texto.isEmpty()) {
                // Parsing goes through TModeloCoeficientes::leerNumero, so prices and bounds
                // accept the same number text as the coefficients page. Empty text clears the
                // value.
                v = TModeloCoeficientes::leerNumero(texto);
                if (!v) {
                    emit fallo(
                        QStringLiteral("«%1» no es un número: «%2» no cambió.").arg(texto, nombre));
                    return false;
                }
            }
            // Minimo and Maximo are stored as typed; they are not checked against each other here.
            if (index.column() == Precio) {
                m.precio = v;
                // A date that is already set is kept when the price changes. Clearing the price
                // leaves the date in place.
                if (v && m.fechaPrecio.empty())
                    m.fechaPrecio = QDate::currentDate().toString(Qt::ISODate).toStdString();
            } else {
                (index.column() == Minimo ? m.minimoKg : m.maximoKg) = v;
            }
        }
    }
    // The database write comes before the cache update, so the table never shows a value that was
    // not saved.
    const Resultado r = guardarMaterial(dm_, m);
    if (!r.ok()) {
        emit fallo(r.mensaje);
        return false;
    }
    catalogo_[std::size_t(index.row())] = m;
    // The whole row is signalled because a price edit can also fill in the Fecha column.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumnas - 1));
    return true;
}
