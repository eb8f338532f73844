#include "configuration/UConfiguracion.h"

#include "common/Mensajes.h"
#include "interpretation/EntradaNumerica.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"
#include "persistence/UDMCommon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kAnchoEtiqueta = 130;
constexpr int kAnchoValor = 50;

QString desdeUtf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::size_t idx(int i) {
    return std::size_t(i);
}

// The grids have no scroll bars, so all fourteen rows share the height the
// page leaves them, whatever the font.
class GridCoeficientes : public QTableView {
protected:
    void resizeEvent(QResizeEvent* e) override {
        const int libre = height() - 2 * frameWidth() - horizontalHeader()->sizeHint().height();
        verticalHeader()->setDefaultSectionSize(std::max(1, libre / TModeloCoeficientes::kFilas));
        QTableView::resizeEvent(e);
    }
};

} // namespace

// ---------------------------------------------------------------------------

TModeloCoeficientes::TModeloCoeficientes(TDMCommon& dm, TablaCoeficientes tabla, QObject* parent)
    : QAbstractTableModel(parent), dm_(dm), tabla_(tabla) {}

void TModeloCoeficientes::Llenar(const TMatrizCoeficientes& valores) {
    valores_ = valores;
    emit dataChanged(index(0, 0), index(kFilas - 1, kElementos));
}

double TModeloCoeficientes::valor(int fila, int columna) const {
    if (!CeldaEditable(fila, columna, tabla_)) return 0;
    return valores_[idx(fila)][idx(columna)];
}

std::optional<double> TModeloCoeficientes::LeerNumero(const QString& texto) {
    const std::string t = EntradaNumerica::Normalizar(texto.trimmed().toStdString());
    // A lone sign or separator is a half-typed number to the main window's
    // inputs, but no value for a cell.
    if (std::ranges::none_of(t, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    if (!EntradaNumerica::EsNumero(t)) return std::nullopt;
    const double v = EntradaNumerica::Valor(t);
    if (!std::isfinite(v)) return std::nullopt;
    return v == 0 ? 0.0 : v; // no "-0" in the table
}

int TModeloCoeficientes::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFilas;
}

int TModeloCoeficientes::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kElementos + 1;
}

bool TModeloCoeficientes::muestraComponente(int fila) const {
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
            return muestraComponente(fila) ? desdeUtf8(EtiquetaComponente(fila)) : QString();
        if (!celdaDeValor(index)) return {};
        return QString::fromStdString(DisplayFormat::FormatFloat(kFormato, valor(fila, col)));
    case Qt::EditRole:
        // The editor gets every stored digit, not the three the grid shows.
        if (!celdaDeValor(index)) return {};
        return QString::fromStdString(NumberText::FloatToText(valor(fila, col)));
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
                            : desdeUtf8(EtiquetaElemento(section));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                : Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags TModeloCoeficientes::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (celdaDeValor(index)) f |= Qt::ItemIsEditable;
    return f;
}

bool TModeloCoeficientes::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !celdaDeValor(index)) return false;
    const std::optional<double> nuevo = LeerNumero(value.toString());
    if (!nuevo) return false; // refused: the view keeps showing the stored value
    const int fila = index.row(), col = index.column();
    double& celda = valores_[idx(fila)][idx(col)];
    if (*nuevo == celda) return true;

    QString error;
    const Resultado r = dm_.ActualizarCoeficiente(tabla_, fila, col, *nuevo);
    if (!r.ok()) {
        error = r.mensaje;
    } else if (const std::optional<double> guardado = valorGuardado(fila, col, error)) {
        celda = *guardado;
    } else if (error.isEmpty()) {
        // The update matched no row: the value would vanish at the next load.
        celda = 0;
        error = QStringLiteral("El valor no se guardó: la base de datos no tiene este "
                               "coeficiente.");
    } else {
        celda = *nuevo; // written, but it could not be read back
    }
    emit dataChanged(index, index);
    if (!error.isEmpty()) emit fallo(error);
    return error.isEmpty();
}

std::optional<double> TModeloCoeficientes::valorGuardado(int fila, int columna,
                                                         QString& error) const {
    std::optional<double> v;
    const QString& sentencia =
        tabla_ == TablaCoeficientes::Urea ? Sentencias::LeerUrea : Sentencias::LeerNitrato;
    const Resultado r = dm_.Consultar(sentencia, {}, [&](const QSqlQuery& q) {
        bool okC = false, okE = false, okV = false;
        const int c = q.value(QStringLiteral("IdComponente")).toInt(&okC);
        const int e = q.value(QStringLiteral("IdElemento")).toInt(&okE);
        const double x = q.value(QStringLiteral("Valor")).toDouble(&okV);
        if (okC && okE && okV && c == fila && e == columna) v = x; // the last row wins
    });
    if (!r.ok()) {
        error = r.mensaje;
        return std::nullopt;
    }
    return v;
}

// ---------------------------------------------------------------------------

TfrmConfiguracion::TfrmConfiguracion(TDMCommon& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("frmConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración"));
    setFixedSize(599, 363);

    auto* pnlBotones = new QWidget(this);
    pnlBotones->setObjectName(QStringLiteral("pnlBotones"));
    pnlBotones->setFixedHeight(48);
    btnRestaurarValores = new QPushButton(QStringLiteral("&Restaurar Valores"), pnlBotones);
    btnRestaurarValores->setObjectName(QStringLiteral("btnRestaurarValores"));
    btnCerrar = new QPushButton(QStringLiteral("&Cerrar"), pnlBotones);
    btnCerrar->setObjectName(QStringLiteral("btnCerrar"));
    auto* capaBotones = new QHBoxLayout(pnlBotones);
    capaBotones->setContentsMargins(4, 3, 4, 4);
    capaBotones->setSpacing(4);
    for (QPushButton* b : {btnRestaurarValores, btnCerrar}) {
        b->setFixedSize(100, 41);
        // Enter in a grid must not restore or close.
        b->setAutoDefault(false);
        capaBotones->addWidget(b);
    }
    capaBotones->addStretch();

    modeloUrea_ = new TModeloCoeficientes(dm_, TablaCoeficientes::Urea, this);
    modeloNitrato_ = new TModeloCoeficientes(dm_, TablaCoeficientes::Nitrato, this);
    pgcConfiguracion = new QTabWidget(this);
    pgcConfiguracion->setObjectName(QStringLiteral("pgcConfiguracion"));
    pgcConfiguracion->addTab(crearGrid(modeloUrea_, QStringLiteral("grdUrea")),
                             QStringLiteral("Fórmula con Urea "));
    pgcConfiguracion->addTab(crearGrid(modeloNitrato_, QStringLiteral("grdNitrato")),
                             QStringLiteral("Fórmula con Nitrato"));
    pgcConfiguracion->setCurrentIndex(0);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(pnlBotones);
    capa->addWidget(pgcConfiguracion, 1);

    for (TModeloCoeficientes* m : {modeloUrea_, modeloNitrato_})
        connect(m, &TModeloCoeficientes::fallo, this, [](const QString& t) { MensajeError(t); });
    connect(btnRestaurarValores, &QPushButton::clicked, this,
            &TfrmConfiguracion::btnRestaurarValoresClick);
    connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);

    const Resultado r = dm_.CargarCoeficientes();
    if (!r.ok()) MensajeError(r.mensaje);
    LlenarGrids();
    pgcConfiguracion->currentWidget()->setFocus();
}

QTableView* TfrmConfiguracion::crearGrid(TModeloCoeficientes* modelo, const QString& nombre) {
    auto* g = new GridCoeficientes;
    g->setObjectName(nombre);
    g->setModel(modelo);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setSortingEnabled(false);
    g->setDragEnabled(false);
    g->setWordWrap(false);
    g->setCornerButtonEnabled(false);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Tab leaves the grid for the buttons; the arrows move between cells.
    g->setTabKeyNavigation(false);
    g->verticalHeader()->hide();

    QHeaderView* h = g->horizontalHeader();
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    g->setColumnWidth(0, kAnchoEtiqueta);
    for (int c = 1; c <= kElementos; ++c)
        g->setColumnWidth(c, kAnchoValor);

    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setMinimumSectionSize(1);

    // The cursor starts on the first value that can be edited, not on a blank.
    for (int f = 0; f < modelo->rowCount() && !g->currentIndex().isValid(); ++f) {
        for (int c = 1; c <= kElementos; ++c) {
            if (modelo->flags(modelo->index(f, c)) & Qt::ItemIsEditable) {
                g->setCurrentIndex(modelo->index(f, c));
                break;
            }
        }
    }
    return g;
}

void TfrmConfiguracion::LlenarGrids() {
    modeloUrea_->Llenar(Coef_UREA);
    modeloNitrato_->Llenar(Coef_Nitrato);
}

void TfrmConfiguracion::btnRestaurarValoresClick() {
    const auto* grid = qobject_cast<QTableView*>(pgcConfiguracion->currentWidget());
    const auto* modelo = qobject_cast<const TModeloCoeficientes*>(grid->model());
    const bool urea = modelo->tabla() == TablaCoeficientes::Urea;
    if (!MensajeConfirmacion(urea ? QStringLiteral("Restaurar los valores por defecto para UREA?")
                                  : QStringLiteral("Restaurar los valores por defecto para "
                                                   "Nitrato?")))
        return;
    // One transaction: a failing insert leaves the table as it was, not empty.
    const Resultado r = dm_.RestaurarValores(modelo->tabla());
    if (!r.ok()) {
        MensajeError(r.mensaje);
        return;
    }
    LlenarGrids();
    if (r.tipo == TipoMensaje::Informacion) MensajeInformacion(r.mensaje);
}

void TfrmConfiguracion::done(int resultado) {
    // A value still being typed counts, as when the user clicks elsewhere:
    // taking the focus from the editor commits it.
    if (auto* grid = qobject_cast<QTableView*>(pgcConfiguracion->currentWidget());
        grid && grid->viewport()->isAncestorOf(QApplication::focusWidget()))
        grid->setFocus();
    const Resultado r = dm_.CargarCoeficientes();
    if (!r.ok()) MensajeError(r.mensaje);
    QDialog::done(resultado);
}
