/*
 * Searches, lists, exports, previews, deletes and reports soil analyses in one window.
 * ModeloBusqueda wraps a TBusquedaAnalisis and shows the rows it has read so far; the view pulls
 * further pages as it scrolls. Every column comes from kColumnas: the analysis columns put in grid
 * order, each with its alignment and value reader. The grid, tablaDeBusqueda (used by export and
 * print preview) and the band headers all walk that array. Export, preview and delete-all first
 * read the rest of the result with leerTodo(). The dialog closes only after Cerrar or Trasladar
 * sets puedeCerrar_, which done() and closeEvent() check.
 */
#include "search/UBuscarAnalisis.h"

#include "common/DialogoArchivo.h"
#include "common/Mensajes.h"
#include "common/RejillaDatos.h"
#include "common/ValidadorMayusculas.h"
#include "lote/ProcesoLote.h"
#include "numbers/DisplayFormat.h"
#include "persistence/ColumnasAnalisis.h"
#include "persistence/UDMCommon.h"
#include "preview/VistaPreviaTabla.h"
#include "reporting/ExportarExcel.h"
#include "search/UHistorialLote.h"
#include "search/UImportarResultados.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

// The title of the exported and previewed table, and the default name of the export file.
const QString kTitulo = QStringLiteral("Lista de Análisis");

// ---------------------------------------------------------------------------
// The grid's columns are the analysis columns in their grid positions; the
// grid, the export and the print all walk kColumnas.

// Indexed by BandaAnalisis; an empty caption is a band without one.
constexpr const char16_t* kBandas[] = {u"", u"cmol(+)/L", u"mg/L", u""};

QVariant comoVariante(const QString& v) {
    return QVariant(v);
}
QVariant comoVariante(const QDate& v) {
    return QVariant(v);
}
QVariant comoVariante(double v) {
    return QVariant(v);
}
// Whole numbers become doubles, so textoDe() formats them through the column's display pattern
// like every other number.
QVariant comoVariante(qint64 v) {
    return QVariant(double(v));
}

// The value of one field of a row: double, QDate, QString, or null.
template <auto campo> QVariant valorDe(const FilaAnalisis& f) {
    const auto& v = f.*campo;
    // The requires test tells optional-like members from plain ones at compile time, so one
    // template serves every column.
    if constexpr (requires { v.has_value(); }) {
        if (!v) return {};
        return comoVariante(*v);
    } else {
        return comoVariante(v);
    }
}

// Texts and dates to the left, the soil values centred, whole numbers to the
// right.
constexpr Qt::Alignment alineacion(TipoColumna t) {
    switch (t) {
    case TipoColumna::Real:
        return Qt::AlignHCenter;
    case TipoColumna::Entero:
    case TipoColumna::Id:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// analisis points into kColumnasAnalisis, which stays for the program's life; valor reads this
// column's field from a row.
struct Columna {
    const ColumnaAnalisis* analisis = nullptr;
    Qt::Alignment alineacion;
    QVariant (*valor)(const FilaAnalisis&) = nullptr;
};

// In the table's order.
constexpr QVariant (*kValores[])(const FilaAnalisis&) = {
#define DICTAGRO_VALOR(tipo, miembro, ...) &valorDe<&FilaAnalisis::miembro>,
    DICTAGRO_ANALISIS_COLUMNAS(DICTAGRO_VALOR)
#undef DICTAGRO_VALOR
};
// Keeps the readers, made one per column by the macro, in step with the column count: a column
// added to one list and not the other fails to compile.
static_assert(std::size(kValores) == kNumColumnasAnalisis);

constexpr int kNumColumnas = int(kNumColumnasAnalisis);

// In the grid's order.
constexpr std::array<Columna, kNumColumnasAnalisis> kColumnas = [] {
    std::array<Columna, kNumColumnasAnalisis> r{};
    for (std::size_t i = 0; i < kNumColumnasAnalisis; ++i) {
        const ColumnaAnalisis& c = kColumnasAnalisis[i];
        r[std::size_t(c.posicion)] = {&c, alineacion(c.tipo), kValores[i]};
    }
    return r;
}();

QString q(const char16_t* s) {
    return QString::fromUtf16(s);
}
QString q(std::u16string_view s) {
    return QString::fromUtf16(s.data(), s.size());
}

// A value as the grid shows it: numbers through their display pattern, dates
// without time of day.
QString textoDe(const Columna& c, const QVariant& v) {
    // A double goes through the column's display format. A date is shown as day/month/year.
    // Anything else, including a null value, uses QVariant's text, which is empty for null.
    switch (v.typeId()) {
    case QMetaType::Double:
        return QString::fromStdString(
            DisplayFormat::formatFloat(c.analisis->formato, v.toDouble()));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return v.toString();
    }
}

// A push button whose caption wraps inside its fixed size; text() keeps the
// caption as given, so its access key works as usual.
class BotonBarra : public QPushButton {
public:
    BotonBarra(const QString& texto, QWidget* padre) : QPushButton(texto, padre) {}

protected:
    // The button is drawn without its caption. The caption is then drawn by hand, word-wrapped in
    // the contents area less 2 pixels on each side, with the & letter underlined.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton opcion;
        initStyleOption(&opcion);
        const QString texto = opcion.text;
        opcion.text.clear();
        p.drawControl(QStyle::CE_PushButton, opcion);
        const QRect area = style()
                               ->subElementRect(QStyle::SE_PushButtonContents, &opcion, this)
                               .adjusted(2, 0, -2, 0);
        p.drawItemText(area, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, palette(),
                       isEnabled(), texto, QPalette::ButtonText);
    }
};

// The bands over the columns that pass `incluida`, their positions counted
// among those columns.
template <class Filtro> QList<BandaTabla> bandas(Filtro incluida) {
    QList<BandaTabla> r;
    int indice = 0, anterior = -1;
    for (const Columna& c : kColumnas) {
        if (!incluida(c)) continue;
        const int banda = int(c.analisis->banda);
        if (banda == anterior)
            ++r.last().columnas;
        else
            r.append({q(kBandas[banda]), indice, 1, QColor()});
        anterior = banda;
        ++indice;
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// QryBuscarAnalisis as a table model: the rows the result has read so far;
// the view asks for the next page when it scrolls to the end.
class ModeloBusqueda : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A page that could not be read (reported after the view's own work).
    std::function<void(const QString&)> AlFallarLectura;

    int rowCount(const QModelIndex& padre = {}) const override {
        // The row count is visibles_, not the result's size, so the view learns of rows only
        // through publicar() or a reset.
        return padre.isValid() ? 0 : int(visibles_);
    }
    int columnCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : kNumColumnas;
    }

    QVariant data(const QModelIndex& i, int rol) const override {
        // Rows past visibles_ have not been announced to the view and answer nothing.
        if (!i.isValid() || i.row() >= visibles_) return {};
        const Columna& c = kColumnas[i.column()];
        switch (rol) {
        case Qt::DisplayRole:
            return textoDe(c, c.valor(busqueda_.filas()[i.row()]));
        case Qt::TextAlignmentRole:
            // Each column's horizontal alignment, always vertically centred.
            return int(c.alineacion | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
        if (o != Qt::Horizontal || seccion < 0 || seccion >= kNumColumnas) return {};
        if (rol == Qt::DisplayRole) return q(kColumnas[seccion].analisis->titulo);
        if (rol == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }

    // The view calls this when scrolled to the end; only the top level has rows, and only while
    // the result can read more.
    bool canFetchMore(const QModelIndex& padre) const override {
        return !padre.isValid() && busqueda_.puedeLeerMas();
    }

    void fetchMore(const QModelIndex& padre) override {
        if (padre.isValid()) return;
        const Resultado r = busqueda_.leerMas();
        // Rows read before a failure are still published; the failure is passed on afterwards.
        publicar();
        if (!r.ok() && AlFallarLectura) AlFallarLectura(r.mensaje);
    }

    // Each of these changes the result entirely, so it runs inside a model reset.
    Resultado buscar(TDMCommon& dm, const FiltroAnalisis& f) {
        return recargar([&] { return busqueda_.buscar(dm, f); });
    }
    Resultado listarTodos(TDMCommon& dm) {
        return recargar([&] { return busqueda_.listarTodos(dm); });
    }
    Resultado refrescar() {
        return recargar([&] { return busqueda_.refrescar(); });
    }
    // Reads every remaining row, so export, preview and delete-all cover the whole result, not
    // only the rows seen.
    Resultado leerTodo() {
        const Resultado r = busqueda_.leerTodo();
        publicar();
        return r;
    }
    void cerrar() {
        recargar([&] {
            busqueda_.cerrar();
            return Resultado::exito();
        });
    }

    bool abierta() const { return busqueda_.abierta(); }
    const FilaAnalisis& fila(int fila) const { return busqueda_.filas()[fila]; }
    // Every row the view knows of: each read is published to it at once.
    const QList<FilaAnalisis>& filas() const { return busqueda_.filas(); }

private:
    // The reset begins before f changes the rows, so the view never reads rows that change under
    // it; afterwards every row read is visible.
    template <class F> Resultado recargar(F&& f) {
        beginResetModel();
        const Resultado r = f();
        visibles_ = busqueda_.filas().size();
        endResetModel();
        return r;
    }

    // The rows the result has read since the view last heard of it.
    void publicar() {
        // Only growth is announced, as an insertion after the last visible row; no new rows means
        // nothing to do.
        const qsizetype ahora = busqueda_.filas().size();
        if (ahora <= visibles_) return;
        beginInsertRows({}, int(visibles_), int(ahora - 1));
        visibles_ = ahora;
        endInsertRows();
    }

    TBusquedaAnalisis busqueda_;
    qsizetype visibles_ = 0;
};

// Only visible columns go into the table, in grid order, and the bands are computed over the same
// filter so their positions match. The rows keep raw values; the format text goes with each
// column.
TablaExportable tablaDeBusqueda(const QList<FilaAnalisis>& filas) {
    TablaExportable t;
    t.titulo = kTitulo;
    QList<const Columna*> visibles;
    for (const Columna& c : kColumnas) {
        const ColumnaAnalisis& a = *c.analisis;
        if (!a.visible) continue;
        visibles.append(&c);
        t.columnas.append({q(a.titulo), QString::fromLatin1(a.formato.data(), a.formato.size()),
                           a.ancho, c.alineacion});
    }
    t.bandas = bandas([](const Columna& c) { return c.analisis->visible; });
    t.filas.reserve(filas.size());
    for (const FilaAnalisis& f : filas) {
        QList<QVariant> linea;
        linea.reserve(visibles.size());
        for (const Columna* c : visibles)
            linea.append(c->valor(f));
        t.filas.append(std::move(linea));
    }
    return t;
}

// ---------------------------------------------------------------------------

TfrmBuscarAnalisis::TfrmBuscarAnalisis(TDMCommon& dm, QWidget* parent)
    // No system menu, and so no buttons in the title bar: the window closes
    // only through its own two buttons.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dm_(dm) {
    setObjectName(QStringLiteral("frmBuscarAnalisis"));
    setWindowTitle(QStringLiteral("Búsqueda de Análisis"));
    setMinimumSize(750, 393);
    resize(750, 449);

    // Created before crearRejilla(), which gives it to the grid.
    modelo_ = new ModeloBusqueda(this);
    modelo_->setObjectName(QStringLiteral("QryBuscarAnalisis"));
    // Shown once the view has finished the work that asked for the page.
    modelo_->AlFallarLectura = [this](const QString& texto) {
        // Queued with the dialog as context, so the message box does not open while the view is
        // still fetching, and is dropped if the dialog is gone.
        QTimer::singleShot(0, this, [texto] { MensajeError(texto); });
    };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    v->addWidget(crearBotonera());
    auto* cuerpo = new QHBoxLayout;
    cuerpo->setSpacing(4);
    cuerpo->addWidget(crearFiltros());
    cuerpo->addWidget(crearRejilla(), 1);
    v->addLayout(cuerpo, 1);

    // FormCreate: the grid starts empty, the range is the last thirty days.
    const QDate hoy = QDate::currentDate();
    // Both dates are filled although the fields stay disabled until Fecha is ticked.
    cxdeDesde->setDate(hoy.addDays(-30));
    cxdeHasta->setDate(hoy);
    textos_[0]->setFocus();
}

TfrmBuscarAnalisis::~TfrmBuscarAnalisis() {
    // An open result would keep its snapshot of the database.
    modelo_->cerrar();
}

QWidget* TfrmBuscarAnalisis::crearBotonera() {
    auto* barra = new QFrame;
    barra->setObjectName(QStringLiteral("pnlBotones"));
    barra->setFrameShape(QFrame::StyledPanel);
    auto* h = new QHBoxLayout(barra);
    h->setContentsMargins(3, 3, 3, 3);
    h->setSpacing(2);

    struct Boton {
        const char* nombre;
        const char16_t* texto;
        const char16_t* pista;
        void (TfrmBuscarAnalisis::*accion)();
    };
    const Boton botones[] = {
        {"btnVistaPrevia", u"&Vista  Previa", u"", &TfrmBuscarAnalisis::btnVistaPreviaClick},
        {"btnExportar", u"E&xportar Búsqueda", u"", &TfrmBuscarAnalisis::btnExportarClick},
        {"btnListarAnalisis", u"&Listar Todos", u"Mostrar Análisis Existentes",
         &TfrmBuscarAnalisis::btnListarAnalisisClick},
        {"btnBusquedaFiltrada", u"&Búsqueda Filtrada", u"",
         &TfrmBuscarAnalisis::btnBusquedaFiltradaClick},
        {"btnOk", u"&Trasladar al Dictagro", u"", &TfrmBuscarAnalisis::btnOkClick},
        {"btnEliminar", u"&Eliminar", u"", &TfrmBuscarAnalisis::btnEliminarClick},
        {"btnEliminarTodos", u"Eliminar T&odos", u"", &TfrmBuscarAnalisis::btnEliminarTodosClick},
        {"btnCerrar", u"&Cerrar", u"", &TfrmBuscarAnalisis::btnCerrarClick},
    };
    for (const Boton& b : botones) {
        auto* boton = new BotonBarra(q(b.texto), barra);
        boton->setObjectName(QLatin1String(b.nombre));
        // The fixed size makes long captions wrap, which BotonBarra draws.
        boton->setFixedSize(85, 41);
        // Enter in a filter text presses nothing.
        boton->setAutoDefault(false);
        // A tooltip only for buttons whose hint is not empty.
        if (*b.pista) boton->setToolTip(q(b.pista));
        connect(boton, &QPushButton::clicked, this, b.accion);
        h->addWidget(boton);
    }
    h->addStretch(1);
    return barra;
}

QWidget* TfrmBuscarAnalisis::crearFiltros() {
    auto* panel = new QGroupBox(QStringLiteral("Filtros de Búsqueda"));
    panel->setObjectName(QStringLiteral("gbFiltros"));
    panel->setFixedWidth(199);
    auto* v = new QVBoxLayout(panel);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);
    v->addLayout(crearFiltrosTexto());
    v->addWidget(crearFiltroFecha());
    v->addStretch(1);
    // Beside the filters, not in the full row of buttons above the grid.
    auto boton = [&](const QString& texto, const char* nombre, const QString& pista,
                     void (TfrmBuscarAnalisis::*accion)()) {
        auto* b = new QPushButton(texto);
        b->setObjectName(QLatin1String(nombre));
        b->setToolTip(pista);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, accion);
        v->addWidget(b);
    };
    boton(QStringLiteral("&Historial del Lote"), "btnHistorialLote",
          QStringLiteral("Los valores de los análisis seleccionados de un lote, por fecha"),
          &TfrmBuscarAnalisis::btnHistorialLoteClick);
    boton(QStringLiteral("&Importar Resultados…"), "btnImportarResultados",
          QStringLiteral("Revisar y guardar el archivo de resultados de un laboratorio (CSV)"),
          &TfrmBuscarAnalisis::btnImportarResultadosClick);
    boton(QStringLiteral("&Reportes PDF…"), "btnReportesPdf",
          QStringLiteral("El reporte de interpretación de cada análisis seleccionado, en PDF"),
          &TfrmBuscarAnalisis::btnReportesPdfClick);
    return panel;
}

QLayout* TfrmBuscarAnalisis::crearFiltrosTexto() {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(4);
    struct Texto {
        const char* nombre;
        const char16_t* etiqueta;
    };
    // This order is the index into textos_ that leerFiltro() reads: 0 Provincia, 1 Cantón, 2
    // Distrito, 3 Finca, 4 Lote, 5 Propietario.
    const Texto textos[] = {
        {"cxteProvincia", u"Provincia:"}, {"cxteCanton", u"Cantón:"},
        {"cxteDistrito", u"Distrito:"},   {"cxteFinca", u"Finca:"},
        {"cxteLote", u"Lote:"},           {"cxtePropietario", u"Propietario:"},
    };
    for (int i = 0; i < int(std::size(textos)); ++i) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(textos[i].nombre));
        e->setValidator(new ValidadorMayusculas(e));
        auto* l = new QLabel(q(textos[i].etiqueta));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setBuddy(e);
        g->addWidget(l, i, 0);
        g->addWidget(e, i, 1);
        textos_[i] = e;
    }
    g->setColumnStretch(1, 1);
    return g;
}

QWidget* TfrmBuscarAnalisis::crearFiltroFecha() {
    auto* grupo = new QGroupBox;
    grupo->setObjectName(QStringLiteral("gbFecha"));
    auto* gf = new QGridLayout(grupo);
    gf->setContentsMargins(6, 4, 6, 6);
    gf->setHorizontalSpacing(4);
    gf->setVerticalSpacing(4);
    cxchkFecha = new QCheckBox(QStringLiteral("Fecha:"));
    cxchkFecha->setObjectName(QStringLiteral("cxchkFecha"));
    gf->addWidget(cxchkFecha, 0, 0, 1, 2);
    auto fecha = [&](const char* nombre, const QString& etiqueta, int fila) {
        auto* d = new QDateEdit;
        d->setObjectName(QLatin1String(nombre));
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        // Disabled until the Fecha box is ticked; the toggled handler below keeps both date fields
        // in step with it.
        d->setEnabled(false);
        auto* l = new QLabel(etiqueta);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gf->addWidget(l, fila, 0);
        gf->addWidget(d, fila, 1);
        return d;
    };
    cxdeDesde = fecha("cxdeDesde", QStringLiteral("desde"), 1);
    cxdeHasta = fecha("cxdeHasta", QStringLiteral("hasta"), 2);
    gf->setColumnStretch(1, 1);
    // cxchkFechaPropertiesChange
    connect(cxchkFecha, &QCheckBox::toggled, this, [this](bool marcada) {
        cxdeDesde->setEnabled(marcada);
        cxdeHasta->setEnabled(marcada);
    });
    return grupo;
}

QWidget* TfrmBuscarAnalisis::crearRejilla() {
    auto* rejilla = new RejillaDatos;
    cxgAnalisis = rejilla;
    rejilla->setObjectName(QStringLiteral("cxgAnalisis"));
    rejilla->setModel(modelo_);
    // Every column counts here, hidden ones included, so band positions match the header's section
    // numbers.
    rejilla->setBandas(bandas([](const Columna&) { return true; }));
    rejilla->horizontalHeader()->setObjectName(QStringLiteral("cxgdbbtvAnalisis"));
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rejilla->setAlternatingRowColors(true);
    rejilla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* cabecera = rejilla->horizontalHeader();
    // Widths and visibility per section come from the column table; hidden columns still exist in
    // the model.
    for (int c = 0; c < kNumColumnas; ++c) {
        cabecera->resizeSection(c, kColumnas[c].analisis->ancho);
        cabecera->setSectionHidden(c, !kColumnas[c].analisis->visible);
    }
    return rejilla;
}

FiltroAnalisis TfrmBuscarAnalisis::leerFiltro() const {
    FiltroAnalisis f;
    f.Provincia = textos_[0]->text();
    f.Canton = textos_[1]->text();
    f.Distrito = textos_[2]->text();
    f.Finca = textos_[3]->text();
    f.Lote = textos_[4]->text();
    f.Propietario = textos_[5]->text();
    f.PorFecha = cxchkFecha->isChecked();
    f.Desde = cxdeDesde->date();
    f.Hasta = cxdeHasta->date();
    return f;
}

void TfrmBuscarAnalisis::mostrar(const Resultado& r) {
    // After a load, the first row becomes current and selected, so Trasladar and the selection
    // actions have a row.
    if (modelo_->rowCount() > 0) {
        cxgAnalisis->selectionModel()->setCurrentIndex(
            modelo_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Only errors and information open a message; any other kind shows nothing.
    if (r.tipo == TipoMensaje::Error)
        MensajeError(r.mensaje);
    else if (r.tipo == TipoMensaje::Informacion)
        MensajeInformacion(r.mensaje);
}

void TfrmBuscarAnalisis::btnBusquedaFiltradaClick() {
    FiltroAnalisis f = leerFiltro();
    // Of the corrected dates, only Desde is written back to its field.
    corregirFechas(f);
    cxdeDesde->setDate(f.Desde);
    mostrar(modelo_->buscar(dm_, f));
}

void TfrmBuscarAnalisis::btnListarAnalisisClick() {
    mostrar(modelo_->listarTodos(dm_));
}

void TfrmBuscarAnalisis::btnOkClick() {
    const QModelIndex foco = cxgAnalisis->currentIndex();
    // Passes all rows read so far and the focused row, or −1 when none is focused.
    const ResultadoTraslado t = trasladar(modelo_->filas(), foco.isValid() ? foco.row() : -1);
    if (!t.datos) {
        MensajeError(t.resultado.mensaje);
        return;
    }
    // The closing flag is set before accept(), since done() refuses while it is false.
    elegido_ = t.datos;
    puedeCerrar_ = true;
    accept();
}

void TfrmBuscarAnalisis::btnHistorialLoteClick() {
    QList<const FilaAnalisis*> elegidas;
    // Rows in the order they were selected, not grid order.
    for (const QModelIndex& i : cxgAnalisis->selectionModel()->selectedRows())
        elegidas.append(&modelo_->fila(i.row()));
    auto h = historialLote(elegidas);
    if (const QString* error = std::get_if<QString>(&h)) {
        MensajeError(*error);
        return;
    }
    TfrmHistorialLote dlg(std::get<HistorialLote>(std::move(h)), dm_.niveles(), this);
    dlg.exec();
}

void TfrmBuscarAnalisis::btnImportarResultadosClick() {
    const QString ruta = DialogoArchivo::elegirArchivoAbrir(
        this, {QStringLiteral("Importar Resultados"),
               QStringLiteral("Resultados de laboratorio (*.csv *.txt *.tsv)|*.csv *.txt *.tsv"),
               QString(), QString()});
    if (ruta.isEmpty()) return;
    TfrmImportarResultados revision(dm_, this);
    // The file is read before the review dialog opens; a read error shows it and opens nothing.
    if (const QString e = revision.leer(ruta); !e.isEmpty()) {
        MensajeError(e);
        return;
    }
    if (revision.exec() != QDialog::Accepted) return;
    // After saving, the grid lists everything so the new analyses appear.
    mostrar(modelo_->listarTodos(dm_));
    MensajeInformacion(QStringLiteral("Se importaron %1 análisis.").arg(revision.guardados()));
}

void TfrmBuscarAnalisis::btnReportesPdfClick() {
    QList<DatosAnalisis> elegidos;
    QModelIndexList filas = cxgAnalisis->selectionModel()->selectedRows();
    // Sorted by row, so numbered file names follow the grid's order.
    std::sort(filas.begin(), filas.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : filas)
        elegidos.append(datosDeFila(modelo_->fila(i.row())));
    if (elegidos.isEmpty()) {
        MensajeError(QStringLiteral("Seleccione los análisis de los que desea los reportes."));
        return;
    }
    // A single report is always one file; for several, the user chooses one file or a folder.
    const bool unArchivo =
        elegidos.size() == 1 ||
        MensajeConfirmacion(QStringLiteral("¿Escribir los %1 reportes en un solo archivo PDF, "
                                           "una página por análisis?\n\n(No: un archivo PDF por "
                                           "análisis, en la carpeta que elija.)")
                                .arg(elegidos.size()));
    QString ruta;
    if (unArchivo) {
        ruta = DialogoArchivo::elegirArchivoGuardar(
            this, {QStringLiteral("Reportes PDF"), QStringLiteral("Documento PDF (.pdf)|*.pdf"),
                   QStringLiteral("Reportes"), QStringLiteral("pdf")});
    } else {
        ruta = DialogoArchivo::elegirCarpeta(
            this, {QStringLiteral("Carpeta de los Reportes PDF"), QString(), QString(), QString()});
        if (!ruta.isEmpty()) {
            int existentes = 0;
            // Counts the files already present under the names the reports will be written with,
            // numbered from 1.
            for (qsizetype i = 0; i < elegidos.size(); ++i)
                existentes += QFileInfo::exists(QDir(ruta).filePath(
                    Lote::nombrePdf(i + 1, elegidos[i].Propietario, elegidos[i].Lote)));
            if (existentes &&
                !MensajeConfirmacion(
                    QStringLiteral("Ya existen %1 de los archivos en la carpeta. ¿Reemplazarlos?")
                        .arg(existentes)))
                return;
        }
    }
    if (ruta.isEmpty()) return;
    // The wait cursor spans the writing and is restored before any message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QStringList fallos = Lote::escribirReportes(elegidos, dm_.niveles(), ruta, unArchivo);
    QApplication::restoreOverrideCursor();
    if (!fallos.isEmpty()) {
        MensajeError(fallos.join(QLatin1Char('\n')));
        return;
    }
    // A single file is opened once written; a folder gets a count instead.
    if (unArchivo)
        DialogoArchivo::abrirArchivoGuardado(ruta);
    else
        MensajeInformacion(QStringLiteral("Se escribieron %1 reportes en %2.")
                               .arg(elegidos.size())
                               .arg(QDir::toNativeSeparators(ruta)));
}

void TfrmBuscarAnalisis::btnCerrarClick() {
    // Lets done() go through, then rejects.
    puedeCerrar_ = true;
    reject();
}

void TfrmBuscarAnalisis::btnEliminarClick() {
    EliminarAnalisis(false);
}

void TfrmBuscarAnalisis::btnEliminarTodosClick() {
    EliminarAnalisis(true);
}

void TfrmBuscarAnalisis::EliminarAnalisis(bool Todos) {
    const std::optional<QList<qint64>> ids = idsAEliminar(Todos);
    if (!ids) return;
    // The global EliminarAnalisis, not this member; each error it returns gets its own message.
    for (const QString& error : ::EliminarAnalisis(dm_, *ids))
        MensajeError(error);
    // Refreshed only if a result is open, so an empty grid stays empty.
    if (modelo_->abierta()) mostrar(modelo_->refrescar());
}

std::optional<QList<qint64>> TfrmBuscarAnalisis::idsAEliminar(bool Todos) {
    QList<qint64> ids;
    // Delete-all first asks, then needs an open result, then reads every remaining row so
    // unfetched rows are deleted too.
    if (Todos) {
        if (!MensajeConfirmacion(QStringLiteral(
                "Borrar de la base de datos todos los análisis mostrados en esta búsqueda ?")))
            return std::nullopt;
        if (!modelo_->abierta()) return std::nullopt;
        // Also the rows the grid has not fetched yet: all of them are listed.
        if (const Resultado r = modelo_->leerTodo(); !r.ok()) {
            MensajeError(r.mensaje);
            return std::nullopt;
        }
        for (const FilaAnalisis& f : modelo_->filas())
            ids.append(f.IDAnalisisSuelos);
    } else {
        if (!MensajeConfirmacion(
                QStringLiteral("Borrar de la base de datos los análisis seleccionados?")))
            return std::nullopt;
        // The selected rows only; an empty selection gives an empty list after confirming.
        for (const QModelIndex& i : cxgAnalisis->selectionModel()->selectedRows())
            ids.append(modelo_->fila(i.row()).IDAnalisisSuelos);
    }
    return ids;
}

std::optional<TablaExportable> TfrmBuscarAnalisis::tablaCompleta() {
    // All rows are read first; a failed read shows the error and gives no table.
    if (const Resultado r = modelo_->leerTodo(); !r.ok()) {
        MensajeError(r.mensaje);
        return std::nullopt;
    }
    return tablaDeBusqueda(modelo_->filas());
}

void TfrmBuscarAnalisis::btnExportarClick() {
    const QString ruta = DialogoArchivo::elegirArchivoGuardar(
        this, {QStringLiteral("Exportar Búsqueda"),
               QStringLiteral("Microsoft Excel (.xlsx)|*.xlsx"), kTitulo, QStringLiteral("xlsx")});
    // The file is chosen before reading every row, so cancelling spares that read.
    if (ruta.isEmpty()) return;
    const std::optional<TablaExportable> tabla = tablaCompleta();
    if (!tabla) return;
    if (const QString error = ExportarExcel::escribir(*tabla, ruta); !error.isEmpty()) {
        MensajeError(error);
        return;
    }
    DialogoArchivo::abrirArchivoGuardado(ruta);
}

void TfrmBuscarAnalisis::btnVistaPreviaClick() {
    const std::optional<TablaExportable> tabla = tablaCompleta();
    if (!tabla) return;
    // The preview is owned here and deleted when this returns, freeing its pages and table.
    const std::unique_ptr<VistaPreviaTabla> vista(VistaPreviaTabla::crear(*tabla, this));
    vista->exec();
}

void TfrmBuscarAnalisis::done(int resultado) {
    // accept() and reject() run through done(); without the flag the dialog stays open.
    if (!puedeCerrar_) return; // FormCloseQuery
    QDialog::done(resultado);
}

void TfrmBuscarAnalisis::closeEvent(QCloseEvent* e) {
    // Closing the window by other means is refused unless a button set the flag.
    if (!puedeCerrar_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TfrmBuscarAnalisis::keyPressEvent(QKeyEvent* e) {
    // Plain Escape presses Cerrar, so it goes through that button's closing path; every other key
    // keeps the default handling.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        findChild<QPushButton*>(QStringLiteral("btnCerrar"))->click();
        return;
    }
    QDialog::keyPressEvent(e);
}
