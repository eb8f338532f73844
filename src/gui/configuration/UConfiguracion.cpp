/*
 * Shows a fixed-size dialog with four pages: urea and nitrate coefficient grids, critical levels,
 * and prices with their currency. Each page is backed by a model built on TDMCommon, whose fallo
 * signal is shown as an error message. The constructor loads the coefficients into the arrays and
 * fills the two coefficient models from Coef_UREA and Coef_Nitrato. When the database is available
 * but refuses configuration, it makes all four models read-only and shows the reason beside the
 * buttons. The restore button acts on the current page after a confirmation. done commits any
 * value still being edited and reloads the coefficients however the dialog is closed.
 */
#include "configuration/UConfiguracion.h"

#include "common/Mensajes.h"
#include "persistence/CatalogoMateriales.h"
#include "persistence/UDMCommon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Widths in pixels: one for the label column, and one for each of the kElementos value columns.
constexpr int kAnchoEtiqueta = 130;
constexpr int kAnchoValor = 50;

// The grids have no scroll bars, so all fourteen rows share the height the
// page leaves them, whatever the font.
class GridCoeficientes : public QTableView {
protected:
    void resizeEvent(QResizeEvent* e) override {
        // The space left is the height minus both frame edges and the header. For example, 300 − 2
        // − 24 = 274, and with fourteen rows that gives 274 / 14 = 19 pixels each, leaving 8
        // pixels unused. std::max keeps every row at least 1 pixel high in a tiny grid.
        const int libre = height() - 2 * frameWidth() - horizontalHeader()->sizeHint().height();
        verticalHeader()->setDefaultSectionSize(std::max(1, libre / TModeloCoeficientes::kFilas));
        // The row height is set before the base class lays the view out, so that layout already
        // uses it.
        QTableView::resizeEvent(e);
    }
};

} // namespace

// ---------------------------------------------------------------------------

TfrmConfiguracion::TfrmConfiguracion(TDMCommon& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("frmConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración"));
    // The size never changes, and GridCoeficientes fits its rows to whatever this leaves them.
    setFixedSize(599, 363);

    // The buttons and the read-only label must exist before the currentChanged lambda and the
    // read-only block below use them.
    QWidget* pnlBotones = crearBotones();

    modeloUrea_ = new TModeloCoeficientes(dm_, TablaCoeficientes::Urea, this);
    modeloNitrato_ = new TModeloCoeficientes(dm_, TablaCoeficientes::Nitrato, this);
    pgcConfiguracion = new QTabWidget(this);
    pgcConfiguracion->setObjectName(QStringLiteral("pgcConfiguracion"));
    pgcConfiguracion->addTab(crearGrid(modeloUrea_, QStringLiteral("grdUrea")),
                             QStringLiteral("Fórmula con Urea "));
    pgcConfiguracion->addTab(crearGrid(modeloNitrato_, QStringLiteral("grdNitrato")),
                             QStringLiteral("Fórmula con Nitrato"));
    modeloNiveles_ = new TModeloNiveles(dm_, this);
    pgcConfiguracion->addTab(crearGridNiveles(), QStringLiteral("Niveles Críticos"));
    modeloPrecios_ = new TModeloPrecios(dm_, this);
    tabPrecios = crearPaginaPrecios();
    pgcConfiguracion->addTab(tabPrecios, QStringLiteral("Precios"));
    // The index is set before currentChanged is connected, so the lambda first runs on a user's
    // page change. The initial enabled state comes from the read-only block.
    pgcConfiguracion->setCurrentIndex(0);
    // Prices have no factory values to put back.
    connect(pgcConfiguracion, &QTabWidget::currentChanged, this, [this] {
        // isVisibleTo checks whether the label was shown relative to the dialog, so this works
        // even before the dialog is on screen. The button is disabled on the prices page and
        // whenever the label is up.
        btnRestaurarValores->setEnabled(pgcConfiguracion->currentWidget() != tabPrecios &&
                                        !lblSoloLectura->isVisibleTo(this));
    });

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(pnlBotones);
    capa->addWidget(pgcConfiguracion, 1);

    // Each model failure becomes an error dialog. Because the dialog is the connection's context,
    // the lambdas are disconnected when it is destroyed.
    for (TModeloCoeficientes* m : {modeloUrea_, modeloNitrato_})
        connect(m, &TModeloCoeficientes::fallo, this, [](const QString& t) { MensajeError(t); });
    connect(modeloNiveles_, &TModeloNiveles::fallo, this,
            [](const QString& t) { MensajeError(t); });
    connect(modeloPrecios_, &TModeloPrecios::fallo, this,
            [](const QString& t) { MensajeError(t); });
    connect(btnRestaurarValores, &QPushButton::clicked, this,
            &TfrmConfiguracion::btnRestaurarValoresClick);
    connect(btnCerrar, &QPushButton::clicked, this, &QDialog::reject);

    // The arrays must be loaded before LlenarGrids reads them. A failure is reported, but the
    // grids are still filled from whatever the arrays hold.
    const Resultado r = dm_.CargarCoeficientes();
    if (!r.ok()) MensajeError(r.mensaje);
    LlenarGrids();

    // Shown, never changed, by a user the database would refuse: said once,
    // beside the buttons, rather than at each refused edit.
    QString motivo;
    // This applies only when the database is available. Without one, the models stay editable and
    // no reason is shown.
    if (dm_.BaseDisponible() && !dm_.puedeConfigurar(&motivo)) {
        modeloUrea_->setSoloLectura(true);
        modeloNitrato_->setSoloLectura(true);
        modeloNiveles_->setSoloLectura(true);
        modeloPrecios_->setSoloLectura(true);
        btnRestaurarValores->setEnabled(false);
        // Only the text before the first blank line goes on the label, and the whole reason goes
        // in the tooltip. For example, "Sin permiso.\n\nDetalle" shows "Sin permiso.".
        lblSoloLectura->setText(motivo.section(QStringLiteral("\n\n"), 0, 0));
        lblSoloLectura->setToolTip(motivo);
        lblSoloLectura->show();
    }
    // The focus goes to the grid on the first page.
    pgcConfiguracion->currentWidget()->setFocus();
}

// The strip over the pages, with its two buttons.
QWidget* TfrmConfiguracion::crearBotones() {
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
    lblSoloLectura = new QLabel(pnlBotones);
    lblSoloLectura->setObjectName(QStringLiteral("lblSoloLectura"));
    lblSoloLectura->setWordWrap(true);
    lblSoloLectura->hide();
    // Stretch factor 1 gives the label the room after the buttons, where a long reason wraps.
    capaBotones->addWidget(lblSoloLectura, 1);
    capaBotones->addStretch();
    return pnlBotones;
}

QTableView* TfrmConfiguracion::crearGrid(TModeloCoeficientes* modelo, const QString& nombre) {
    // The grid is created without a parent; addTab reparents it into the tab widget.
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
    // Editing starts on a double click, a click on an already selected cell, the platform's edit
    // key, or any typed key.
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
    // Column 0 holds the row labels, and columns 1 to kElementos hold the values.
    g->setColumnWidth(0, kAnchoEtiqueta);
    for (int c = 1; c <= kElementos; ++c)
        g->setColumnWidth(c, kAnchoValor);

    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A minimum of 1 pixel lets GridCoeficientes shrink the rows below the style's usual minimum
    // section size.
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

// Sixteen rows do not fit the page's height: this grid scrolls.
QTableView* TfrmConfiguracion::crearGridNiveles() {
    auto* g = new QTableView;
    g->setObjectName(QStringLiteral("grdNiveles"));
    g->setModel(modeloNiveles_);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    g->setTabKeyNavigation(false);
    g->setWordWrap(false);
    g->verticalHeader()->hide();
    QHeaderView* h = g->horizontalHeader();
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    // The name column takes the width left over by the two 130-pixel columns.
    h->setSectionResizeMode(TModeloNiveles::Nombre, QHeaderView::Stretch);
    g->setColumnWidth(TModeloNiveles::Critico, 130);
    g->setColumnWidth(TModeloNiveles::Superior, 130);
    g->setCurrentIndex(modeloNiveles_->index(0, TModeloNiveles::Critico));
    return g;
}

QWidget* TfrmConfiguracion::crearPaginaPrecios() {
    auto* pagina = new QWidget;
    auto* g = new QTableView(pagina);
    g->setObjectName(QStringLiteral("grdPrecios"));
    g->setModel(modeloPrecios_);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectItems);
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                       QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    g->setTabKeyNavigation(false);
    g->setWordWrap(false);
    g->verticalHeader()->hide();
    QHeaderView* h = g->horizontalHeader();
    h->setSectionsMovable(false);
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setSectionResizeMode(TModeloPrecios::Nombre, QHeaderView::Stretch);
    // Every column from Precio up to kColumnas gets a fixed width: 110 pixels for Precio and 80
    // for the rest.
    for (int c = TModeloPrecios::Precio; c < TModeloPrecios::kColumnas; ++c)
        g->setColumnWidth(c, c == TModeloPrecios::Precio ? 110 : 80);
    g->setCurrentIndex(modeloPrecios_->index(0, TModeloPrecios::Precio));

    // The field starts with the stored currency.
    edtMoneda = new QLineEdit(monedaCostos(), pagina);
    edtMoneda->setObjectName(QStringLiteral("edtMoneda"));
    edtMoneda->setMaxLength(5);
    edtMoneda->setFixedWidth(60);
    connect(edtMoneda, &QLineEdit::editingFinished, this, [this] {
        // editingFinished fires on Enter or when the field loses the focus. A blank entry is
        // replaced with "₡" first, so this field never saves an empty currency.
        if (edtMoneda->text().trimmed().isEmpty()) edtMoneda->setText(QStringLiteral("₡"));
        guardarMonedaCostos(edtMoneda->text());
    });
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Moneda de los precios:"), pagina));
    fila->addWidget(edtMoneda);
    fila->addStretch();
    auto* capa = new QVBoxLayout(pagina);
    capa->setContentsMargins(0, 4, 0, 0);
    capa->addLayout(fila);
    capa->addWidget(g, 1);
    return pagina;
}

void TfrmConfiguracion::LlenarGrids() {
    modeloUrea_->llenar(Coef_UREA);
    modeloNitrato_->llenar(Coef_Nitrato);
}

void TfrmConfiguracion::btnRestaurarValoresClick() {
    // The prices page is a plain QWidget, so the cast gives null there.
    const auto* grid = qobject_cast<QTableView*>(pgcConfiguracion->currentWidget());
    if (!grid) return; // the prices' page
    if (grid->model() == modeloNiveles_) {
        if (!MensajeConfirmacion(QStringLiteral("Restaurar los niveles críticos por defecto?")))
            return;
        const Resultado r = dm_.restaurarNiveles();
        // The model is refilled whatever the result, so the grid shows what the database now holds
        // even after a failure. The information message appears only on success.
        modeloNiveles_->llenar();
        if (!r.ok())
            MensajeError(r.mensaje);
        else if (r.tipo == TipoMensaje::Informacion)
            MensajeInformacion(r.mensaje);
        return;
    }
    // Any grid other than the levels grid is one of the two coefficient grids, and tabla() picks
    // the table to restore.
    const auto* modelo = qobject_cast<const TModeloCoeficientes*>(grid->model());
    const bool urea = modelo->tabla() == TablaCoeficientes::Urea;
    if (!MensajeConfirmacion(urea ? QStringLiteral("Restaurar los valores por defecto para UREA?")
                                  : QStringLiteral("Restaurar los valores por defecto para "
                                                   "Nitrato?")))
        return;
    // One transaction: a failing insert leaves the table as it was, not empty.
    const Resultado r = dm_.restaurarValores(modelo->tabla());
    // On failure this returns before refilling, so the grids keep what they showed.
    if (!r.ok()) {
        MensajeError(r.mensaje);
        return;
    }
    // Both grids are refilled from Coef_UREA and Coef_Nitrato.
    LlenarGrids();
    if (r.tipo == TipoMensaje::Informacion) MensajeInformacion(r.mensaje);
}

void TfrmConfiguracion::done(int resultado) {
    // A value still being typed counts, as when the user clicks elsewhere:
    // taking the focus from the editor commits it.
    QWidget* pagina = pgcConfiguracion->currentWidget();
    // Moving the focus from a cell editor to the tab widget closes the editor, and closing it
    // commits the typed value. If no widget has the focus, this step is skipped.
    if (pagina && pagina->isAncestorOf(QApplication::focusWidget())) pgcConfiguracion->setFocus();
    // The arrays are reloaded after that commit, so they include the last edit. Errors are shown
    // before the dialog closes.
    const Resultado r = dm_.CargarCoeficientes();
    if (!r.ok()) MensajeError(r.mensaje);
    QDialog::done(resultado);
}
