/*
 * Shows one formula table in two grids. The upper grid lists the candidates through a sorting
 * proxy, and the lower grid lists their raw materials in table order. filaTabla and filaVista
 * convert between a row of the upper grid and a row of the table, so selection sync, applying, the
 * cheapest formula and the blend request all reach the right table row however the upper grid is
 * sorted. setPrecios swaps the model under the proxy, which leaves the view's own model and
 * selection model in place. Export and preview build their report from every table row, the
 * formula line and the identification.
 */
#include "formulas/UFormulas.h"

#include "common/DialogoArchivo.h"
#include "common/Mensajes.h"
#include "common/RejillaDatos.h"
#include "formulation/DisenoFormulas.h"
#include "preview/VistaPreviaTabla.h"
#include "reporting/ExportarExcel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

const QColor kGranate(128, 0, 0);

// Builds a centred maroon title label with no parent; the layout it is added to takes ownership.
QLabel* titulo(const QString& texto, const char* familia, int pixeles, bool negrita) {
    auto* l = new QLabel(texto);
    QFont f(QString::fromLatin1(familia));
    f.setPixelSize(pixeles);
    f.setBold(negrita);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kGranate);
    l->setPalette(p);
    return l;
}

// Column c of the grid takes the width and the hidden flag of columnas[c], so the model's column
// order must match the span. Only the upper grid gets bands.
RejillaDatos* rejilla(const char* nombre, TTablaFormulas* tabla,
                      std::span<const ColumnaFormula> columnas, bool bandas, QWidget* padre) {
    auto* r = new RejillaDatos(padre);
    r->setObjectName(QLatin1String(nombre));
    if (bandas) r->setBandas(DisenoFormulas::bandas(columnas));
    r->setModel(new TVistaFormulas(tabla, columnas, r));
    for (int c = 0; c < static_cast<int>(columnas.size()); ++c) {
        r->setColumnWidth(c, columnas[c].ancho);
        r->setColumnHidden(c, columnas[c].oculta);
    }
    if (!bandas) {
        // The raw materials' captions are long: the header grows to hold them.
        r->horizontalHeader()->setDefaultAlignment(
            Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
        // Room for three wrapped caption lines plus 6 px: with a font height of 16 the header is
        // at least 54 px tall.
        r->horizontalHeader()->setMinimumHeight(3 * r->fontMetrics().height() + 6);
    }
    return r;
}

// Sorts by the number each cell shows; an empty cost goes after every number.
class OrdenNumerico : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    // When x is empty, the result is false, so x is not less. When only y is empty, the result is
    // true. When both are empty, the result is false, so they count as equal.
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override {
        const QVariant x = a.data(TVistaFormulas::kRolNumero);
        const QVariant y = b.data(TVistaFormulas::kRolNumero);
        if (x.isNull() || y.isNull()) return !x.isNull() && y.isNull();
        return x.toDouble() < y.toDouble();
    }
};

} // namespace

TfrmFormulas::TfrmFormulas(TTablaFormulas* MTFormulas, QWidget* principal)
    : QWidget(principal, Qt::Window), tabla_(MTFormulas) {
    setObjectName(QStringLiteral("frmFormulas"));
    setWindowTitle(QStringLiteral("Fórmulas"));
    // Closing frees the window. The table is held only through a QPointer, so its lifetime stays
    // the caller's.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(760, 450);

    lblFormula_ = titulo(QStringLiteral("Fórmula"), "Arial", 11, false);
    lblFormula_->setObjectName(QStringLiteral("lblFormula"));
    lblMotivo_ = new QLabel;
    lblMotivo_->setObjectName(QStringLiteral("lblMotivo"));
    lblMotivo_->setWordWrap(true);
    lblMotivo_->setAlignment(Qt::AlignCenter);
    lblMotivo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    {
        QPalette p = lblMotivo_->palette();
        p.setColor(QPalette::WindowText, kGranate);
        lblMotivo_->setPalette(p);
        QFont f = lblMotivo_->font();
        f.setBold(true);
        lblMotivo_->setFont(f);
    }
    // Stays hidden until setMotivo gives it text.
    lblMotivo_->hide();
    // The grid first gets its own TVistaFormulas, parented to the grid. The proxy then takes that
    // model as its source and becomes the view's model.
    cxgFC_ = rejilla("cxgFC", MTFormulas, DisenoFormulas::compacto(), true, this);
    // The candidates sort by any column with a click on its caption.
    orden_ = new OrdenNumerico(this);
    orden_->setSourceModel(cxgFC_->model());
    // This replaces the view's selection model, so the currentRowChanged connections below must
    // come after this line.
    cxgFC_->setModel(orden_);
    ordenable();
    lblPrecios_ = new QLabel;
    lblPrecios_->setObjectName(QStringLiteral("lblPrecios"));
    lblPrecios_->setWordWrap(true);
    lblPrecios_->setAlignment(Qt::AlignCenter);
    // Shown only when avisoPrecios names a material without a price.
    lblPrecios_->hide();
    // The lower grid has no proxy, so its rows are table rows.
    cxgRelacion_ = rejilla("cxgRelacion", MTFormulas, DisenoFormulas::relacion(), false, this);

    auto* v = new QVBoxLayout(this);
    v->addLayout(crearBotonera());
    v->addWidget(
        titulo(QStringLiteral("Recomendaciones de Fertilización"), "Times New Roman", 16, true));
    v->addWidget(lblFormula_);
    v->addWidget(lblMotivo_);
    v->addWidget(lblPrecios_);
    // The splitter takes all the height the labels leave over.
    v->addWidget(crearDivisor(), 1);

    // Both grids stand on the same row.
    connect(cxgFC_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { sincronizar(cxgFC_, cxgRelacion_, i.row()); });
    // Each direction maps the row differently, so the grid that moved is passed as the source.
    connect(cxgRelacion_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { sincronizar(cxgRelacion_, cxgFC_, i.row()); });
    for (RejillaDatos* r : {cxgFC_, cxgRelacion_}) {
        connect(r, &QAbstractItemView::doubleClicked, this, &TfrmFormulas::AplicarFormula);
        // Return and Enter on either grid go through eventFilter.
        r->installEventFilter(this);
    }
    resize(760, 450);
    // Centres the window over the main window.
    if (principal) move(principal->geometry().center() - rect().center());
}

QHBoxLayout* TfrmFormulas::crearBotonera() {
    auto* barra = new QHBoxLayout;
    const std::pair<const char*, const char*> botones[] = {
        {"btnVistaPrevia", "&Vista Previa"},
        {"btnExportar", "&Exportar Fórmulas"},
        {"btnFormulaSugerida", "&Fórmula Sugerida"},
        {"btnFormulaMenorCosto", "Fórmula de &Menor Costo"},
        {"btnMezclaMenorCosto", "Mezcla de Menor C&osto"},
        {"btnCerrar", "&Cerrar"},
    };
    // The slots below are wired by index, so reordering botones changes what each button does.
    // Indices 3 and 4 are 150 px wide and the rest 100 px.
    QPushButton* b[6];
    for (int i = 0; i < 6; ++i) {
        b[i] = new QPushButton(QString::fromUtf8(botones[i].second));
        b[i]->setObjectName(QLatin1String(botones[i].first));
        b[i]->setFixedSize(i == 3 || i == 4 ? 150 : 100, 41);
        barra->addWidget(b[i]);
    }
    barra->addStretch();
    connect(b[0], &QPushButton::clicked, this, &TfrmFormulas::vistaPrevia);
    connect(b[1], &QPushButton::clicked, this, &TfrmFormulas::exportar);
    connect(b[2], &QPushButton::clicked, this, [this] {
        emit formulaSugeridaPedida();
        // filaVista(0) is where table row 0 sits in the sorted view, so the first generated row is
        // selected, not the first row shown.
        if (cxgFC_->model()->rowCount() > 0) cxgFC_->selectRow(filaVista(0));
    });
    connect(b[3], &QPushButton::clicked, this, &TfrmFormulas::FormulaMenorCosto);
    connect(b[4], &QPushButton::clicked, this, [this] {
        // A default FilaFormula is emitted when there is no table, no current row or a row out of
        // range.
        const int fila = filaTabla(cxgFC_->currentIndex().row());
        emit mezclaPedida(tabla_ && fila >= 0 && fila < tabla_->rowCount()
                              ? tabla_->filas()[static_cast<size_t>(fila)]
                              : FilaFormula{});
    });
    // With WA_DeleteOnClose this also deletes the window.
    connect(b[5], &QPushButton::clicked, this, &QWidget::close);
    return barra;
}

// The candidates over, their raw materials under, the height shared by a
// splitter.
QSplitter* TfrmFormulas::crearDivisor() {
    auto* superior = new QWidget;
    // Neither pane can collapse, and the grids start at 135 and 250 px.
    superior->setMinimumHeight(100);
    auto* vs = new QVBoxLayout(superior);
    vs->setContentsMargins(0, 0, 0, 0);
    vs->addWidget(cxgFC_);
    auto* inferior = new QWidget;
    auto* vi = new QVBoxLayout(inferior);
    vi->setContentsMargins(0, 0, 0, 0);
    vi->addWidget(
        titulo(QStringLiteral("Elaboración de Fórmulas Completas"), "Times New Roman", 16, true));
    QLabel* sub =
        titulo(QStringLiteral("Relación porcentual de materias primas para elaboración de F.C."),
               "Arial", 13, false);
    sub->setWordWrap(true);
    vi->addWidget(sub);
    vi->addWidget(cxgRelacion_);
    auto* divisor = new QSplitter(Qt::Vertical);
    divisor->setHandleWidth(6);
    divisor->setChildrenCollapsible(false);
    divisor->addWidget(superior);
    divisor->addWidget(inferior);
    divisor->setSizes({135, 250});
    return divisor;
}

// The check on the current row stops the two connections from bouncing. Suppose upper view row 2
// is table row 5. Clicking upper row 2 selects lower row 5. The lower grid then fires,
// filaVista(5) gives 2, the upper grid is already on 2, and the chain stops.
void TfrmFormulas::sincronizar(RejillaDatos* desde, RejillaDatos* hacia, int fila) {
    if (fila < 0) return;
    const int destino = desde == cxgFC_ ? filaTabla(fila) : filaVista(fila);
    if (destino < 0 || hacia->currentIndex().row() == destino) return;
    hacia->selectRow(destino);
}

void TfrmFormulas::ordenable() {
    // A new header (the bands) starts unclickable and unconnected; the rows
    // start in the order they were generated.
    cxgFC_->horizontalHeader()->setSectionsClickable(true);
    // Turning sorting off and on again makes the view hook up the header it now has. Enabling it
    // sorts at once by the header's indicator, so the -1 sort after it puts the rows back in table
    // order.
    cxgFC_->setSortingEnabled(false);
    cxgFC_->setSortingEnabled(true);
    cxgFC_->sortByColumn(-1, Qt::AscendingOrder);
}

// A view row past the end gives an invalid index, and so -1. Callers treat any negative row as no
// row.
int TfrmFormulas::filaTabla(int filaVista) const {
    if (filaVista < 0) return -1;
    return orden_->mapToSource(orden_->index(filaVista, 0)).row();
}

int TfrmFormulas::filaVista(int filaTabla) const {
    if (filaTabla < 0) return -1;
    return orden_->mapFromSource(orden_->sourceModel()->index(filaTabla, 0)).row();
}

// The cost columns exist only when at least one price is known. The lambdas capture their own copy
// of the prices.
void TfrmFormulas::setPrecios(const PreciosComponentes& precios, const QString& moneda) {
    precios_ = precios;
    auto* anterior = qobject_cast<TVistaFormulas*>(orden_->sourceModel());
    const auto columnas =
        precios.algunPrecio() ? DisenoFormulas::compactoConCostos() : DisenoFormulas::compacto();
    auto* vista = new TVistaFormulas(tabla_, columnas, cxgFC_);
    if (precios.algunPrecio())
        vista->setCalculos(
            {[p = precios](const FilaFormula& f) { return costoFormula(f, p).tonelada; },
             [p = precios](const FilaFormula& f) { return costoFormula(f, p).hectarea; }},
            {moneda + QStringLiteral("/t"), moneda + QStringLiteral("/ha")});
    // The bands are set before the model changes, because they follow the new column set.
    cxgFC_->setBandas(DisenoFormulas::bandas(columnas));
    // Only the proxy's source changes. The view keeps its model and selection model, so the sync
    // connections stay valid.
    orden_->setSourceModel(vista);
    ordenable();
    // The old model is a child of the grid. Deleting it later stops one model from piling up per
    // call, without freeing it while the proxy switch is still under way.
    if (anterior) anterior->deleteLater();
    // The column count may have changed, so widths and hidden flags are set again.
    for (int c = 0; c < static_cast<int>(columnas.size()); ++c) {
        cxgFC_->setColumnWidth(c, columnas[c].ancho);
        cxgFC_->setColumnHidden(c, columnas[c].oculta);
    }
    lblPrecios_->setText(avisoPrecios());
    lblPrecios_->setVisible(!lblPrecios_->text().isEmpty());
}

// Empty when there is no table, when no price is known at all, or when every material used has a
// price. Otherwise it lists the names separated by ", ".
QString TfrmFormulas::avisoPrecios() const {
    if (!tabla_ || !precios_.algunPrecio()) return {};
    const auto faltan = sinPrecio(tabla_->filas(), precios_);
    if (faltan.empty()) return {};
    QStringList nombres;
    for (const std::string& n : faltan)
        nombres << QString::fromStdString(n);
    return QStringLiteral("Falta el precio de %1: el costo de las fórmulas que lo usan queda "
                          "vacío.")
        .arg(nombres.join(QStringLiteral(", ")));
}

void TfrmFormulas::FormulaMenorCosto() {
    if (!tabla_) return;
    // An empty result means no row has a cost. The message then tells whether there are no prices
    // at all or which materials lack one.
    const auto fila = menorCostoHectarea(tabla_->filas(), precios_);
    if (!fila) {
        MensajeInformacion(
            precios_.algunPrecio()
                ? QStringLiteral("Ninguna fórmula tiene costo. %1").arg(avisoPrecios())
                : QStringLiteral("No hay precios: escríbalos en Configuración, página Precios."));
        return;
    }
    // The chosen row is a table row and selectRow needs a view row, so it is mapped through
    // filaVista.
    cxgFC_->selectRow(filaVista(static_cast<int>(*fila)));
    emit aplicarFormula(tabla_->filas()[*fila]);
}

void TfrmFormulas::setLineaFormula(const QString& texto) {
    lblFormula_->setText(texto);
}
QString TfrmFormulas::lineaFormula() const {
    return lblFormula_->text();
}

void TfrmFormulas::setMotivo(const QString& texto) {
    lblMotivo_->setText(texto);
    lblMotivo_->setVisible(!texto.isEmpty());
}
QString TfrmFormulas::motivo() const {
    return lblMotivo_->text();
}

VistaPreviaTabla* TfrmFormulas::vistaPreviaAbierta() const {
    return vista_;
}

// Installed only on the two grids. The key is consumed, so the grid does not handle it as well.
bool TfrmFormulas::eventFilter(QObject* objeto, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            AplicarFormula();
            return true;
        }
    }
    return QWidget::eventFilter(objeto, e);
}

void TfrmFormulas::AplicarFormula() {
    // The focused row of the upper grid, which the lower one follows.
    const int fila = filaTabla(cxgFC_->currentIndex().row());
    if (!tabla_ || fila < 0 || fila >= tabla_->rowCount()) return;
    emit aplicarFormula(tabla_->filas()[static_cast<size_t>(fila)]);
}

void TfrmFormulas::exportar() {
    const QString ruta = DialogoArchivo::elegirArchivoGuardar(
        this,
        {QStringLiteral("Exportar Fórmulas"), QStringLiteral("Microsoft Excel (.xlsx)|*.xlsx"),
         QStringLiteral("Formulas"), QStringLiteral("xlsx")});
    // An empty path means the user cancelled. The table is checked after the dialog because it may
    // have gone while the dialog was open.
    if (ruta.isEmpty() || !tabla_) return;
    TablaExportable tabla = DisenoFormulas::tablaCompleta(tabla_->filas(), lineaFormula());
    const QString identificacion = identificacion_.linea();
    if (!identificacion.isEmpty())
        tabla.encabezado = {QStringLiteral("Recomendaciones de Fertilización"), identificacion};
    const QString error = ExportarExcel::escribir(tabla, ruta);
    // After a failed write the file is not opened.
    if (!error.isEmpty()) {
        MensajeError(error);
        return;
    }
    DialogoArchivo::abrirArchivoGuardado(ruta);
}

void TfrmFormulas::vistaPrevia() {
    if (!tabla_) return;
    // The centre title over the report title, the caption line.
    TablaExportable tabla = DisenoFormulas::tablaCompleta(
        tabla_->filas(),
        QStringLiteral("Recomendaciones de Fertilización\n") + lineaFormula() +
            (identificacion_.vacia() ? QString() : u'\n' + identificacion_.linea()));
    // An open preview is rebuilt with the current rows and title and raised.
    if (vista_) vista_->close();
    vista_ = VistaPreviaTabla::crear(std::move(tabla), this);
    // Deleted on close, so the pages and the rows they show are freed.
    vista_->setAttribute(Qt::WA_DeleteOnClose);
    // Not modal, so the formulas window stays usable. vista_ becomes null once the user closes the
    // preview.
    vista_->setWindowModality(Qt::NonModal);
    vista_->show();
    vista_->raise();
    vista_->activateWindow();
}
