/*
 * The main window holds a toolbar, the sample's identification fields, and one grid of numeric
 * input and output fields placed from declarative tables. Beside the grid, a tab widget holds the
 * soil interpretation and the supply chart. Every input change runs Validar_Dictagro, which copies
 * all inputs into the model R_, recalculates it, writes every output field, and refreshes the soil
 * levels, the cost label and, after a pause, the chart. Edits set modificado_, which loading,
 * saving and clearing reset, and which decides whether leaving or replacing asks first. Without a
 * data module (dm_ null), configuration, saving and searching are never built and factory critical
 * levels apply.
 */
#include "mainwindow/UFormulador.h"

#include "common/CampoNumerico.h"
#include "common/Mensajes.h"
#include "common/MostrarResultado.h"
#include "common/ValidadorMayusculas.h"
#include "configuration/UConfiguracion.h"
#include "formulas/GeneracionConAvance.h"
#include "formulas/UFormulas.h"
#include "formulas/UMateriasPrimasEnFC.h"
#include "formulas/UMezclaMenorCosto.h"
#include "formulas/UParametros.h"
#include "formulation/Coeficientes.h"
#include "help/AcercaDe.h"
#include "help/Ayuda.h"
#include "mainwindow/GraficoAportes.h"
#include "numbers/NumberText.h"
#include "persistence/Analisis.h"
#include "persistence/CatalogoMateriales.h"
#include "preview/UQrpVistaPrevia.h"
#include "search/UBuscarAnalisis.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace {

// Every numeric field is 62 by 21 pixels; the identification texts and the date are one pixel
// taller.
constexpr int kAnchoCampo = 62;
constexpr int kAltoCampo = 21;

QString u(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "P2O5" -> P<sub>2</sub>O<sub>5</sub>: digits after a letter are subscripts.
QString quimica(const QString& texto) {
    // The look-behind keeps the letter out of the match, so only the digits get wrapped. "K2O"
    // becomes "K<sub>2</sub>O", while "2 sacos" is left as it is.
    static const QRegularExpression digitos(QStringLiteral("(?<=[A-Za-z])(\\d+)"));
    QString t = texto;
    return t.replace(digitos, QStringLiteral("<sub>\\1</sub>"));
}

// A shared caption as the window sets it: its line breaks as HTML.
QString textoDe(Leyenda l) {
    return u(Campos::texto(l)).replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

QLabel* rotulo(const QString& texto, Qt::Alignment alineacion = Qt::AlignCenter) {
    auto* l = new QLabel(quimica(texto));
    // Rich text, so the subscripts from quimica and the <br> breaks from textoDe are rendered.
    l->setTextFormat(Qt::RichText);
    l->setAlignment(alineacion | Qt::AlignVCenter);
    return l;
}

// The unit under a soil value, small and grey so the values stay first.
QLabel* unidad(Leyenda l) {
    auto* u = new QLabel(textoDe(l));
    QFont f = u->font();
    // The unit is drawn at 80 % of the default size, so a 10-point font gives 8 points.
    f.setPointSizeF(f.pointSizeF() * 0.8);
    u->setFont(f);
    u->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette p = u->palette();
    p.setColor(QPalette::WindowText, QColor(90, 90, 90));
    u->setPalette(p);
    return u;
}

QLabel* titulo(const QString& texto) {
    QLabel* l = rotulo(texto);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// In the colour of the table shared with the report; Defecto leaves the
// widget its own.
void colorear(QWidget* w, Color color) {
    // Only the Base role changes, so the text colour stays the style's own.
    const auto rgb = Campos::rgb(color);
    if (!rgb) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(*rgb));
    w->setPalette(p);
}

// A one-line label that asks for no width and cuts its text with "…" at the
// width it gets; the whole text is its tooltip.
class EtiquetaRecortada : public QLabel {
public:
    // Asking for zero width lets the toolbar give the label only the space the other items leave.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // Six pixels of padding on each side. The text is right-aligned toward the brand label and
        // elided to the padded width.
        const QRect r = contentsRect().adjusted(6, 0, -6, 0);
        p.drawText(r, Qt::AlignVCenter | Qt::AlignRight,
                   fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

} // namespace

// The builders run in this order because later steps use what earlier ones made.
// ALInterpretacionSuelo and pgcInterpretacion must both exist before they are connected, and the
// tab order needs every field and button.
TfrmFormulador::TfrmFormulador(TDMCommon* dm, QWidget* parent) : QMainWindow(parent), dm_(dm) {
    setObjectName(QStringLiteral("frmFormulador"));
    setWindowTitle(QStringLiteral("NORVEDA - Dictagro V8"));
    setMinimumSize(800, 575);

    crearBarra();
    auto* central = new QWidget;
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(6, 4, 6, 6);
    v->setSpacing(4);
    v->addWidget(crearFiltroLocalidad());
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(crearDictagro(), 1);
    h->addWidget(crearInterpretacion());
    v->addLayout(h, 1);
    connect(ALInterpretacionSuelo, &QAction::toggled, pgcInterpretacion, &QWidget::setVisible);
    setCentralWidget(central);
    ordenDeTabulacion();
    Mensajes::establecerVentanaPrincipal(this);
    // QSettings built without arguments needs an organization name; without one, the
    // identification texts are neither restored here nor saved in the destructor. Restored texts
    // are upper-cased to match what ValidadorMayusculas lets the user type.
    if (!QCoreApplication::organizationName().isEmpty()) {
        QSettings preferencias;
        for (QLineEdit* t : textos_)
            t->setText(preferencias.value(t->objectName()).toString().toUpper());
    }

    // Prices are read once here and again after each configuration session.
    cargarPrecios();
    MTFormulas = new TTablaFormulas(this);
    MTFormulas->setObjectName(QStringLiteral("MTFormulas"));
    MTMatPri = new TTablaFormulas(this);
    MTMatPri->setObjectName(QStringLiteral("MTMatPri"));

    // A single-shot 300 ms timer; its timeout closes the window without the exit question and ends
    // the application.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TfrmFormulador::Timer1Timer);

    // These are connected only now, after every field holds its default, so building the form
    // triggers no recalculation. The first one runs in FormShow.
    for (CampoNumerico* c : entradas_)
        connect(c, &QLineEdit::textChanged, this, &TfrmFormulador::Validar_Dictagro);
    // What the user changes after the last save, load or clearing.
    for (CampoNumerico* c : entradas_)
        connect(c, &QLineEdit::textChanged, this, &TfrmFormulador::marcarModificado);
    for (QLineEdit* t : textos_)
        connect(t, &QLineEdit::textChanged, this, &TfrmFormulador::marcarModificado);
    connect(cxdeFechaMuestreo, &QDateEdit::dateChanged, this, &TfrmFormulador::marcarModificado);
    connect(dxchkRelleno, &QCheckBox::toggled, this, &TfrmFormulador::marcarModificado);
    // Starts unmodified: the restored texts were set before marcarModificado was connected.
    modificado_ = false;

    // The window is at least 800 by 575 pixels and is then centred on the available area of its
    // screen.
    resize(minimumSizeHint().expandedTo(QSize(800, 575)));
    if (QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

void TfrmFormulador::crearBarra() {
    barra_ = addToolBar(QStringLiteral("Principal"));
    barra_->setObjectName(QStringLiteral("barraPrincipal"));
    // The bar is fixed in place, with its show/hide action and context menu suppressed, so the
    // user cannot hide it and the cost label with it.
    barra_->setMovable(false);
    barra_->setFloatable(false);
    barra_->toggleViewAction()->setVisible(false);
    barra_->setContextMenuPolicy(Qt::PreventContextMenu);
    barra_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    barra_->setIconSize(QSize(16, 16));

    if (dm_) {
        QAction* configuracion =
            barra_->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                              QStringLiteral("&Configuración"));
        configuracion->setObjectName(QStringLiteral("ALConfiguracion"));
        // After configuration, the soil levels, prices and cost label are refreshed, and a
        // formulas window that is already open receives the new prices as well.
        connect(configuracion, &QAction::triggered, this, [this] {
            // Modal, released on close; the dialog reloads the arrays itself.
            TfrmConfiguracion dlg(*dm_, this);
            dlg.exec();
            mostrarSuelo();  // the levels may have changed
            cargarPrecios(); // and the prices
            mostrarCostos();
            if (auto* f = findChild<TfrmFormulas*>(QStringLiteral("frmFormulas")))
                f->setPrecios(precios_, monedaCostos());
        });
    }
    ALVistaPrevia = barra_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                      QStringLiteral("&Vista Previa"));
    ALVistaPrevia->setObjectName(QStringLiteral("ALVistaPrevia"));
    connect(ALVistaPrevia, &QAction::triggered, this, &TfrmFormulador::ALVistaPreviaExecute);
    // The soil panel widens the window past its 800 pixels; hidden, the form
    // fits its minimum size again.
    ALInterpretacionSuelo = barra_->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView),
                                              QStringLiteral("Interpretación del &Suelo"));
    ALInterpretacionSuelo->setObjectName(QStringLiteral("ALInterpretacionSuelo"));
    // Checkable and checked; toggling it shows or hides the interpretation tabs through the
    // connection made in the constructor.
    ALInterpretacionSuelo->setCheckable(true);
    ALInterpretacionSuelo->setChecked(true);
    QAction* ayuda = barra_->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton),
                                       QStringLiteral("A&yuda"));
    ayuda->setObjectName(QStringLiteral("ALAyuda"));
    ayuda->setShortcut(QKeySequence(Qt::Key_F1));
    // Application-wide, so F1 opens the manual from any of the program's windows, not only while
    // this one has focus.
    ayuda->setShortcutContext(Qt::ApplicationShortcut);
    connect(ayuda, &QAction::triggered, this, [this] { mostrarAyuda(this); });
    QAction* acerca = barra_->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                        QStringLiteral("&Acerca de..."));
    acerca->setObjectName(QStringLiteral("ALAcercaDe"));
    acerca->setIconText(acerca->text()); // the toolbar would drop the "..."
    connect(acerca, &QAction::triggered, this, [this] { mostrarAcercaDe(this); });

    QAction* salir = barra_->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                       QStringLiteral("&Salir"));
    salir->setObjectName(QStringLiteral("ALSalir"));
    // Goes through closeEvent, so leaving from the toolbar still asks.
    connect(salir, &QAction::triggered, this, &QWidget::close);

    // The typed formula's costs fill the bar's free width (no height taken
    // from the form), cut with "…" when they do not fit and whole in the tooltip.
    lblCostosDosis = new EtiquetaRecortada;
    lblCostosDosis->setObjectName(QStringLiteral("lblCostosDosis"));
    lblCostosDosis->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    barra_->addWidget(lblCostosDosis);
    // Added after the expanding cost label, so the brand stays at the bar's right edge.
    auto* marca = new QLabel(QStringLiteral("NORVEDA-Dictagro V8 "));
    QFont f = marca->font();
    f.setBold(true);
    marca->setFont(f);
    barra_->addWidget(marca);
}

QWidget* TfrmFormulador::crearFiltroLocalidad() {
    auto* pnl = new QFrame;
    pnl->setObjectName(QStringLiteral("pnlFiltroLocalidad"));
    pnl->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(pnl);
    g->setContentsMargins(8, 4, 8, 4);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(3);

    struct Texto {
        const char* nombre;
        const char* etiqueta;
        int fila, columna, ancho;
    };
    // Each entry's position is its index in textos_. kTextosIdentificacion, the clearing code and
    // the colouring of Lote and Propietario (indexes 4 and 5) all depend on this order.
    const Texto textos[] = {
        {"cxteProvincia", "Provincia:", 0, 0, 1}, {"cxteCanton", "Cantón:", 0, 2, 1},
        {"cxteDistrito", "Distrito:", 0, 4, 1},   {"cxteFinca", "Finca:", 0, 6, 1},
        {"cxteLote", "Lote:", 1, 0, 1},           {"cxtePropietario", "Propietario:", 1, 2, 1},
    };
    for (size_t i = 0; i < std::size(textos); ++i) {
        const Texto& t = textos[i];
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(t.nombre));
        e->setValidator(new ValidadorMayusculas(e));
        e->setMaxLength(kLongitudTexto); // what its column holds
        e->setFixedHeight(kAltoCampo + 1);
        g->addWidget(rotulo(QString::fromUtf8(t.etiqueta), Qt::AlignRight), t.fila, t.columna);
        g->addWidget(e, t.fila, t.columna + 1, 1, t.ancho);
        textos_[i] = e;
    }
    colorear(textos_[4], Color::AmarilloClave);
    colorear(textos_[5], Color::AmarilloClave);

    cxdeFechaMuestreo = new QDateEdit(QDate::currentDate());
    cxdeFechaMuestreo->setObjectName(QStringLiteral("cxdeFechaMuestreo"));
    cxdeFechaMuestreo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxdeFechaMuestreo->setCalendarPopup(true);
    cxdeFechaMuestreo->setFixedHeight(kAltoCampo + 1);
    colorear(cxdeFechaMuestreo, Color::AmarilloClave);
    g->addWidget(rotulo(QStringLiteral("Fecha:"), Qt::AlignRight), 1, 4);
    g->addWidget(cxdeFechaMuestreo, 1, 5);

    auto* botones = new QHBoxLayout;
    // Saving and searching need the data module, so without it only Limpiar Datos is created;
    // ordenDeTabulacion skips the two absent buttons.
    if (dm_) {
        btnGuardarAnalisis = new QPushButton(QStringLiteral("G&uardar Análisis"));
        btnGuardarAnalisis->setObjectName(QStringLiteral("btnGuardarAnalisis"));
        connect(btnGuardarAnalisis, &QPushButton::clicked, this,
                &TfrmFormulador::btnGuardarAnalisisClick);
        botones->addWidget(btnGuardarAnalisis);
    }
    btnLimpiarDatos = new QPushButton(QStringLiteral("&Limpiar Datos"));
    btnLimpiarDatos->setObjectName(QStringLiteral("btnLimpiarDatos"));
    connect(btnLimpiarDatos, &QPushButton::clicked, this, &TfrmFormulador::btnLimpiarDatosClick);
    botones->addWidget(btnLimpiarDatos);
    if (dm_) {
        btnBuscarAnalisis = new QPushButton(QStringLiteral("&Buscar Análisis"));
        btnBuscarAnalisis->setObjectName(QStringLiteral("btnBuscarAnalisis"));
        connect(btnBuscarAnalisis, &QPushButton::clicked, this,
                &TfrmFormulador::btnBuscarAnalisisClick);
        botones->addWidget(btnBuscarAnalisis);
    }
    g->addLayout(botones, 1, 6, 1, 2);
    // Columns 1, 3, 5 and 7 hold the fields, so they take the spare width while the captions stay
    // narrow.
    for (int c : {1, 3, 5, 7})
        g->setColumnStretch(c, 1);
    return pnl;
}

// The field is registered in entradas_ at its enum's index, and the constructor connects every
// registered field to the recalculation and to marcarModificado.
CampoNumerico* TfrmFormulador::crearEntrada(Entrada e, QWidget* padre) {
    const CampoEntrada& c = Campos::de(e);
    auto* campo = new CampoNumerico(u(c.nombre), std::string(c.formato), c.decimales, padre);
    campo->setFixedSize(kAnchoCampo, kAltoCampo);
    // The starting value is the declared default, the same one btnLimpiarDatosClick restores.
    campo->setText(QString::fromStdString(NumberText::floatToText(c.defecto)));
    colorear(campo, c.color);
    entradas_[static_cast<int>(e)] = campo;
    return campo;
}

// Output fields are registered in salidas_ the same way and start with no text; Validar_Dictagro
// fills them.
CampoNumerico* TfrmFormulador::crearSalida(Salida s, QWidget* padre) {
    const CampoSalida& c = Campos::de(s);
    auto* campo = new CampoNumerico(u(c.nombre), std::string(c.formato), -1, padre);
    campo->setFixedSize(kAnchoCampo, kAltoCampo);
    colorear(campo, c.color);
    salidas_[static_cast<int>(s)] = campo;
    return campo;
}

// One cell of the main window's grid: a named panel behind a block of cells
// (so the blocks keep their names), a heading, a caption or a field.
struct CeldaRejilla {
    // Members are in this order because the helpers below fill them by position in brace
    // initialisers.
    enum class Tipo : std::uint8_t { Panel, Encabezado, Texto, Campo };
    Tipo tipo;
    int fila;
    int columna;
    int alto = 1;
    int ancho = 1;
    Qt::Alignment alineacion = {};
    std::optional<Leyenda> texto = {};
    std::optional<IdCampo> campo = {};
    const char* panel = nullptr;
};

namespace {

using Tipo = CeldaRejilla::Tipo;
using L = Leyenda;
using E = Entrada;
using S = Salida;

// Trailing members left out keep their defaults; for example, a heading has no field id and no
// panel name.
CeldaRejilla panel(const char* nombre, int f, int c, int alto, int ancho) {
    return {Tipo::Panel, f, c, alto, ancho, {}, {}, {}, nombre};
}
CeldaRejilla encabezado(Leyenda t, int f, int c, int ancho) {
    return {Tipo::Encabezado, f, c, 1, ancho, {}, t};
}
CeldaRejilla texto(Leyenda t, int f, int c, int ancho = 1, Qt::Alignment a = Qt::AlignCenter) {
    return {Tipo::Texto, f, c, 1, ancho, a, t};
}
CeldaRejilla campo(IdCampo campo, int f, int c, Qt::Alignment a = {}) {
    return {Tipo::Campo, f, c, 1, 1, a, {}, campo};
}

// Column 0 holds the row captions, nutrients use columns 1 to 5, column 6 is a gap, and the
// recommended fertilization spans columns 7 to 10.
constexpr int cN = 1;  // first nutrient column
constexpr int cFR = 7; // first column of the recommended fertilization

// The soil analysis, the extraction by the harvest, the commercial formula,
// the requirement and the balance of each dose beside its kg and sacks.
const CeldaRejilla kRejillaAnalisis[] = {
    panel("pnlExtXCosecha", 0, cFR, 3, 3), encabezado(L::AnalisisSuelo, 0, cN, 5),
    encabezado(L::ExtraccionCosecha, 0, cFR, 3), texto(L::ProduccionFaHa, 1, 0, 1, Qt::AlignRight),
    texto(L::Acidez, 1, cN), texto(L::Ca, 1, cN + 1), texto(L::P, 1, cN + 2),
    texto(L::K, 1, cN + 3), texto(L::Mg, 1, cN + 4), texto(L::P2O5Ha, 1, cFR),
    texto(L::K2OHa, 1, cFR + 1), texto(L::MgOHa, 1, cFR + 2),
    campo(E::Produccion_FaHa, 2, 0, Qt::AlignRight), campo(E::RA_Acidez, 2, cN),
    campo(E::RA_Calcio, 2, cN + 1), campo(E::RA_Fosforo, 2, cN + 2),
    campo(E::RA_Potasio, 2, cN + 3), campo(E::RA_Magnesio, 2, cN + 4), campo(S::EC_P2O5, 2, cFR),
    campo(S::EC_K2O_Ha, 2, cFR + 1), campo(S::EC_MgO_Ha, 2, cFR + 2),
    // Row 3 is a gap.
    encabezado(L::N, 4, cN, 1), encabezado(L::P2O5, 4, cN + 1, 1), encabezado(L::K2O, 4, cN + 2, 1),
    encabezado(L::MgO, 4, cN + 3, 1), encabezado(L::B, 4, cN + 4, 1),
    encabezado(L::FertilizacionRecomendada, 4, cFR, 4), panel("pnlFR", 4, cFR, 8, 4),
    texto(L::FormulaCompletaPorciento, 5, 0, 1, Qt::AlignLeft), campo(E::FC_Nitrogeno, 5, cN),
    campo(E::FC_P2O5, 5, cN + 1), campo(E::FC_K2O, 5, cN + 2), campo(E::FC_MgO, 5, cN + 3),
    campo(E::FC_B2O3, 5, cN + 4), texto(L::FormulaCompleta, 5, cFR, 2),
    texto(L::NitratoAmonio, 5, cFR + 2, 2), panel("pnlNR", 6, 0, 1, 6),
    texto(L::NutrientesRequeridos, 6, 0, 1, Qt::AlignLeft), campo(S::NR_Nitrogeno, 6, cN),
    campo(S::NR_P2O5, 6, cN + 1), campo(S::NR_K2O, 6, cN + 2), campo(S::NR_MgO, 6, cN + 3),
    campo(S::NR_B2O3, 6, cN + 4), texto(L::KgHa, 6, cFR), texto(L::ScHa, 6, cFR + 1),
    texto(L::KgHa, 6, cFR + 2), texto(L::ScHa, 6, cFR + 3), panel("pnlNROptimos", 7, 0, 6, 6),
    texto(L::OptimoK2O, 7, 0, 1, Qt::AlignLeft), campo(S::NR_OK2O_N, 7, cN),
    campo(S::NR_OK2O_P2O5, 7, cN + 1), campo(S::NR_OK2O_K2O, 7, cN + 2),
    campo(S::NR_OK2O_MgO, 7, cN + 3), campo(S::NR_OK2O_B2O3, 7, cN + 4),
    campo(S::FRFC_KgHa_K2O, 7, cFR), campo(S::FRFC_ScHa_K2O, 7, cFR + 1),
    campo(S::FRNA_KgHa_K2O, 7, cFR + 2), campo(S::FRNA_ScHa_K2O, 7, cFR + 3),
    texto(L::Diferencia, 8, 0, 1, Qt::AlignLeft), campo(S::NR_DK2O_N, 8, cN),
    campo(S::NR_DK2O_P2O5, 8, cN + 1), campo(S::NR_DK2O_K2O, 8, cN + 2),
    campo(S::NR_DK2O_MgO, 8, cN + 3), campo(S::NR_DK2O_B2O3, 8, cN + 4),
    texto(L::OptimoMgO, 9, 0, 1, Qt::AlignLeft), campo(S::NR_OMgO_N, 9, cN),
    campo(S::NR_OMgO_P2O5, 9, cN + 1), campo(S::NR_OMgO_K2O, 9, cN + 2),
    campo(S::NR_OMgO_MgO, 9, cN + 3), campo(S::NR_OMgO_B2O3, 9, cN + 4),
    campo(S::FRFC_KgHa_MgO, 9, cFR), campo(S::FRFC_ScHa_MgO, 9, cFR + 1),
    campo(S::FRNA_KgHa_MgO, 9, cFR + 2), campo(S::FRNA_ScHa_MgO, 9, cFR + 3),
    texto(L::Diferencia, 10, 0, 1, Qt::AlignLeft), campo(S::NR_DMgO_N, 10, cN),
    campo(S::NR_DMgO_P2O5, 10, cN + 1), campo(S::NR_DMgO_K2O, 10, cN + 2),
    campo(S::NR_DMgO_MgO, 10, cN + 3), campo(S::NR_DMgO_B2O3, 10, cN + 4),
    texto(L::Promedio, 11, 0, 1, Qt::AlignLeft), campo(S::NR_P_N, 11, cN),
    campo(S::NR_P_P2O5, 11, cN + 1), campo(S::NR_P_K2O, 11, cN + 2), campo(S::NR_P_MgO, 11, cN + 3),
    campo(S::NR_P_B2O3, 11, cN + 4), campo(S::FRFC_KgHa_Promedio, 11, cFR),
    campo(S::FRFC_ScHa_Promedio, 11, cFR + 1), campo(S::FRNA_KgHa_Promedio, 11, cFR + 2),
    campo(S::FRNA_ScHa_Promedio, 11, cFR + 3), texto(L::Diferencia, 12, 0, 1, Qt::AlignLeft),
    campo(S::NR_D_N, 12, cN), campo(S::NR_D_P2O5, 12, cN + 1), campo(S::NR_D_K2O, 12, cN + 2),
    campo(S::NR_D_MgO, 12, cN + 3), campo(S::NR_D_B2O3, 12, cN + 4),
    // The last "Diferencia" row carries the distance of the mean dose too.
    panel("pnlDiferencia", 12, cFR, 1, 2), campo(S::FRFC_KgHa_Diferencia, 12, cFR),
    texto(L::Diferencia, 12, cFR + 1, 2, Qt::AlignLeft), panel("pnlDifPorcentual", 13, cN, 1, 4),
    texto(L::DiferenciaPorciento, 13, 0, 1, Qt::AlignLeft), campo(S::NR_Dif_N, 13, cN),
    campo(S::NR_Dif_P2O5, 13, cN + 1), campo(S::NR_Dif_K2O, 13, cN + 2),
    campo(S::NR_Dif_MgO, 13, cN + 3),
    // Row 14 is a gap.
};

// Liming and the sack weights, on the right below the balance.
const CeldaRejilla kRejillaEncalado[] = {
    panel("pnlEncalado", 15, cFR, 3, 3),
    encabezado(L::Encalado, 15, cFR, 3),
    texto(L::PRNT, 16, cFR),
    texto(L::KgCaCO3Ha, 16, cFR + 1),
    texto(L::SacosHa, 16, cFR + 2),
    campo(E::PRNT, 17, cFR),
    campo(S::KgCaCO3_Ha, 17, cFR + 1),
    campo(S::ScHa, 17, cFR + 2),
    texto(L::SacoFCKg, 18, cFR),
    texto(L::SacoNAKg, 18, cFR + 1),
    texto(L::SacoCaCO3Kg, 18, cFR + 2),
    campo(E::FC_Sc_Kg, 19, cFR),
    campo(E::NA_Sc_Kg, 19, cFR + 1),
    campo(E::CaCO3_Sc_Kg, 19, cFR + 2),
};
// From row 15, liming sits on the right from cFR, while the additional elements take rows 16 and
// 17 on the left and their check box sits in row 17, column 0.
constexpr int kFilaAdicionales = 15;

} // namespace

// Cells are added in table order. Heading and caption cells carry a caption and field cells carry
// a field id, as the helpers set them, so the dereferences below have values.
void TfrmFormulador::colocar(QGridLayout* g, QWidget* pnl, std::span<const CeldaRejilla> celdas) {
    for (const CeldaRejilla& c : celdas) {
        switch (c.tipo) {
        case Tipo::Panel: {
            auto* p = new QFrame(pnl);
            p->setObjectName(QLatin1String(c.panel));
            g->addWidget(p, c.fila, c.columna, c.alto, c.ancho);
            break;
        }
        case Tipo::Encabezado:
            g->addWidget(titulo(textoDe(*c.texto)), c.fila, c.columna, 1, c.ancho);
            break;
        case Tipo::Texto: {
            QLabel* l = rotulo(textoDe(*c.texto), c.alineacion);
            // Example: a one-column caption is capped at 66 pixels, the field width plus four, and
            // wraps within that. Captions in column 0, or spanning several columns, stay on one
            // line.
            if (c.columna > 0 &&
                c.ancho == 1) { // a column heading wraps rather than widen its column
                l->setWordWrap(true);
                l->setMaximumWidth(kAnchoCampo + 4);
            }
            g->addWidget(l, c.fila, c.columna, 1, c.ancho);
            break;
        }
        case Tipo::Campo: {
            // An IdCampo holds either an input or an output. Inputs are created with their default
            // value; outputs are created empty.
            CampoNumerico* w = c.campo->entrada() ? crearEntrada(*c.campo->entrada(), pnl)
                                                  : crearSalida(*c.campo->salida(), pnl);
            g->addWidget(w, c.fila, c.columna, c.alineacion);
            break;
        }
        }
    }
}

// One grid holds the whole interpretation so that the nutrient columns and
// the dose rows line up from the formula down to the percentages.
QWidget* TfrmFormulador::crearDictagro() {
    auto* pnl = new QFrame;
    pnl->setObjectName(QStringLiteral("pnlDictagro"));
    pnl->setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(pnl);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(2);
    // A 12-pixel gap separates the nutrients from the fertilization block, and column 11 takes the
    // spare width so the grid stays packed to the left.
    g->setColumnMinimumWidth(cN + 5, 12);
    g->setColumnStretch(cFR + 4, 1);

    colocar(g, pnl, kRejillaAnalisis);
    // The units in the gap under the soil values.
    for (Entrada e : {Entrada::RA_Acidez, Entrada::RA_Calcio, Entrada::RA_Fosforo,
                      Entrada::RA_Potasio, Entrada::RA_Magnesio}) {
        int fila = 0, columna = 0, alto = 0, ancho = 0;
        // The soil fields are in row 2, so each unit goes into row 3 of the same column, the gap
        // row kept at least 8 pixels high.
        g->getItemPosition(g->indexOf(campo(e)), &fila, &columna, &alto, &ancho);
        g->addWidget(unidad(*Campos::unidad(e)), fila + 1, columna);
    }
    g->setRowMinimumHeight(3, 8);
    g->setRowMinimumHeight(14, 8);
    // PRNT's tooltip can be set only after colocar has created that field from the liming table.
    crearElementosAdicionales(g, pnl);
    colocar(g, pnl, kRejillaEncalado);
    campo(Entrada::PRNT)->setToolTip(QStringLiteral("Poder Relativo de Neutralización  Total"));
    // Row 18, which holds the sack-weight captions and the Materias Primas button, is kept at
    // least 30 pixels high.
    g->setRowMinimumHeight(18, 30);
    crearBotonesDictagro(g);
    return pnl;
}

// The additional elements on the left, shown on request.
void TfrmFormulador::crearElementosAdicionales(QGridLayout* g, QWidget* pnl) {
    const int f = kFilaAdicionales;
    pnlElementosAdicionales = new QFrame(pnl);
    pnlElementosAdicionales->setObjectName(QStringLiteral("pnlElementosAdicionales"));
    auto* ga = new QGridLayout(pnlElementosAdicionales);
    ga->setContentsMargins(0, 0, 0, 0);
    ga->setHorizontalSpacing(g->horizontalSpacing());
    ga->setVerticalSpacing(g->verticalSpacing());
    const Entrada adicionales[] = {Entrada::RA_pH, Entrada::RA_Cu, Entrada::RA_Zn, Entrada::RA_Mn,
                                   Entrada::RA_Fe};
    for (int i = 0; i < 5; ++i) {
        ga->addWidget(rotulo(textoDe(Campos::de(adicionales[i]).leyenda)), 0, i);
        ga->addWidget(crearEntrada(adicionales[i], pnlElementosAdicionales), 1, i);
        if (auto l = Campos::unidad(adicionales[i])) ga->addWidget(unidad(*l), 2, i);
    }
    g->addWidget(pnlElementosAdicionales, f + 1, cN, 2, 5, Qt::AlignLeft);
    // Hidden until the box is ticked, but its fields are inputs to the model all the same.
    pnlElementosAdicionales->setVisible(false);
    dxChElementosAdicionales = new QCheckBox(QStringLiteral("Elementos adicionales"));
    dxChElementosAdicionales->setObjectName(QStringLiteral("dxChElementosAdicionales"));
    // clicked fires only on the user's action, not on setChecked, so only a user's tick toggles
    // the panel.
    connect(dxChElementosAdicionales, &QCheckBox::clicked, this,
            &TfrmFormulador::dxChElementosAdicionalesClick);
    g->addWidget(dxChElementosAdicionales, f + 2, 0);
}

// The typed formula's raw materials, with the nitrogen source under it, and
// the generation of candidate formulas, beside the sack weights.
void TfrmFormulador::crearBotonesDictagro(QGridLayout* g) {
    constexpr int f = 19; // the row of the sack weights
    btnEvaluarFC = new QPushButton(QStringLiteral("&Materias Primas en FC"));
    btnEvaluarFC->setObjectName(QStringLiteral("btnEvaluarFC"));
    connect(btnEvaluarFC, &QPushButton::clicked, this, &TfrmFormulador::btnEvaluarFCClick);
    // The raw-materials button sits one row above Con Urea, in row 18 on the left.
    g->addWidget(btnEvaluarFC, f - 1, 0, Qt::AlignLeft);
    dxchkRelleno = new QCheckBox(QStringLiteral("Con Urea"));
    dxchkRelleno->setObjectName(QStringLiteral("dxchkRelleno"));
    dxchkRelleno->setChecked(true);
    g->addWidget(dxchkRelleno, f, 0);
    btnGenerarFormulas = new QPushButton(QStringLiteral("&Generar Fórmulas"));
    btnGenerarFormulas->setObjectName(QStringLiteral("btnGenerarFormulas"));
    connect(btnGenerarFormulas, &QPushButton::clicked, this,
            &TfrmFormulador::btnGenerarFormulasClick);
    g->addWidget(btnGenerarFormulas, f, cN + 2, 1, 3);
    // Row 20 takes any extra height, so the rows above stay packed at the top.
    g->setRowStretch(f + 1, 1);
}

// One list sets the Tab order. It runs through identification, date, buttons, production, soil
// values and formula grades, then Con Urea, liming and sack fields, Generar, and the additional
// elements. Buttons absent without a data module are left out.
void TfrmFormulador::ordenDeTabulacion() {
    QList<QWidget*> orden(textos_.begin(), textos_.end());
    orden << cxdeFechaMuestreo;
    if (btnGuardarAnalisis) orden << btnGuardarAnalisis;
    orden << btnLimpiarDatos;
    if (btnBuscarAnalisis) orden << btnBuscarAnalisis;
    for (Entrada e :
         {Entrada::Produccion_FaHa, Entrada::RA_Acidez, Entrada::RA_Calcio, Entrada::RA_Fosforo,
          Entrada::RA_Potasio, Entrada::RA_Magnesio, Entrada::FC_Nitrogeno, Entrada::FC_P2O5,
          Entrada::FC_K2O, Entrada::FC_MgO, Entrada::FC_B2O3})
        orden << campo(e);
    orden << dxchkRelleno << btnEvaluarFC;
    for (Entrada e : {Entrada::PRNT, Entrada::FC_Sc_Kg, Entrada::NA_Sc_Kg, Entrada::CaCO3_Sc_Kg})
        orden << campo(e);
    orden << btnGenerarFormulas;
    for (Entrada e :
         {Entrada::RA_pH, Entrada::RA_Cu, Entrada::RA_Zn, Entrada::RA_Mn, Entrada::RA_Fe})
        orden << campo(e);
    orden << dxChElementosAdicionales;
    // Each call links a widget to the next one in the list, so the list's order is the whole Tab
    // sequence.
    for (qsizetype i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);
}

// All inputs must be set before Recalcular and outputs read after it. The soil, cost and chart
// updates then read the recalculated model.
void TfrmFormulador::Validar_Dictagro() {
    for (const CampoEntrada& c : Campos::entradas())
        R_.setEntrada(c.id, campo(c.id)->valor());
    R_.Recalcular();
    for (const CampoSalida& c : Campos::salidas())
        campo(c.id)->setResultado(R_.texto(c.id), R_.valor(c.id));
    mostrarSuelo();
    mostrarCostos();
    // Redrawing the chart costs about a keystroke's budget: it follows once
    // typing pauses, and only while it is shown.
    if (grfAportes->isVisible()) relojGrafico_->start();
    emit recalculado();
}

NivelesCriticos TfrmFormulador::nivelesCriticos() const {
    // Without a data module, the factory levels serve both the soil panel and the report.
    return dm_ ? dm_->niveles() : NivelesCriticos::fabrica();
}

// Beside the grid, in two pages: the soil levels and the chart of what the
// doses supply against the requirement.
QWidget* TfrmFormulador::crearInterpretacion() {
    pgcInterpretacion = new QTabWidget;
    pgcInterpretacion->setObjectName(QStringLiteral("pgcInterpretacion"));
    pgcInterpretacion->addTab(crearInterpretacionSuelo(), QStringLiteral("Suelo"));
    grfAportes = new GraficoAportes;
    pgcInterpretacion->addTab(grfAportes, QStringLiteral("Aportes"));
    relojGrafico_ = new QTimer(this);
    relojGrafico_->setSingleShot(true);
    // Each start() restarts the countdown, so a run of keystrokes redraws once, kPausaGraficoMs
    // after the last.
    relojGrafico_->setInterval(kPausaGraficoMs);
    // Runs on the timer and on a tab switch, so opening the chart tab shows the current model at
    // once. While the chart is hidden nothing is computed, and mostrar ignores a table that did
    // not change.
    const auto actualizar = [this] {
        if (grfAportes->isVisible()) grfAportes->mostrar(Aportes::de(R_));
    };
    connect(relojGrafico_, &QTimer::timeout, this, actualizar);
    connect(pgcInterpretacion, &QTabWidget::currentChanged, this, actualizar);
    return pgcInterpretacion;
}

// Beside the grid, a row per soil value: its value as shown and its class,
// on green when it is the one wanted and on pink when not.
QWidget* TfrmFormulador::crearInterpretacionSuelo() {
    pnlInterpretacionSuelo = new QFrame;
    pnlInterpretacionSuelo->setObjectName(QStringLiteral("pnlInterpretacionSuelo"));
    auto* g = new QGridLayout(pnlInterpretacionSuelo);
    g->setContentsMargins(8, 6, 8, 6);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(2);
    g->addWidget(titulo(QStringLiteral("Interpretación del Suelo")), 0, 0, 1, 3);
    // Row 0 is the title, so indicator i goes in row i + 1. valoresSuelo_ and nivelesSuelo_ keep
    // the same index i for mostrarSuelo.
    for (int i = 0; i < kNumIndicadores; ++i) {
        const DefinicionIndicador& d = NivelesSuelo::indicadores()[i];
        auto* nombre = new QLabel(u(d.etiqueta));
        if (!d.unidad.empty()) nombre->setToolTip(u(d.unidad));
        auto* valor = new QLabel;
        valor->setObjectName(QStringLiteral("lblSuelo_") + u(d.clave));
        valor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A fixed size: a new text then relays out nothing around it, which
        // with the chart's page beside would cost the keystroke its budget.
        const int alto = valor->fontMetrics().height() + 2;
        valor->setFixedSize(kAnchoCampo, alto);
        auto* nivel = new QLabel;
        nivel->setObjectName(QStringLiteral("lblNivel_") + u(d.clave));
        nivel->setAlignment(Qt::AlignCenter);
        nivel->setFixedSize(kAnchoCampo + 8, alto);
        // The level label paints its palette's Window colour, which mostrarSuelo sets.
        nivel->setAutoFillBackground(true);
        g->addWidget(nombre, i + 1, 0);
        g->addWidget(valor, i + 1, 1);
        g->addWidget(nivel, i + 1, 2);
        valoresSuelo_[i] = valor;
        nivelesSuelo_[i] = nivel;
    }
    // The row after the last indicator takes the extra height, keeping the indicator rows at the
    // top.
    g->setRowStretch(kNumIndicadores + 1, 1);
    return pnlInterpretacionSuelo;
}

void TfrmFormulador::mostrarSuelo() {
    // Every indicator is reinterpreted from the model and the current critical levels, and suelo_
    // keeps the result.
    suelo_ = NivelesSuelo::interpretar(R_, nivelesCriticos());
    for (int i = 0; i < kNumIndicadores; ++i) {
        const Calificacion& c = suelo_[i];
        // Only what changed: most keystrokes touch one value.
        const QString valor = QString::fromStdString(NivelesSuelo::textoMostrado(c));
        if (valoresSuelo_[i]->text() != valor) valoresSuelo_[i]->setText(valor);
        const QString nivel = u(c.texto());
        if (nivelesSuelo_[i]->text() == nivel) continue;
        nivelesSuelo_[i]->setText(nivel);
        // The palette starts from the panel's, so when adecuada gives no answer the label gets the
        // panel's own background rather than its last green or pink.
        QPalette p = pnlInterpretacionSuelo->palette();
        if (const auto a = NivelesSuelo::adecuada(c))
            p.setColor(QPalette::Window,
                       QColor::fromRgb(*Campos::rgb(*a ? Color::VerdeClaro : Color::Rosado)));
        nivelesSuelo_[i]->setPalette(p);
    }
}

void TfrmFormulador::dxChElementosAdicionalesClick() {
    pnlElementosAdicionales->setVisible(dxChElementosAdicionales->isChecked());
}

void TfrmFormulador::btnLimpiarDatosClick() {
    // Asks only when there are unsaved edits and a database; otherwise it goes straight on.
    if (!descartarCambios(QStringLiteral("¿Desea limpiar los datos de todos modos?"))) return;
    // Clears Provincia through Lote; the date and Propietario are reset separately.
    for (int i = 0; i < 5; ++i)
        textos_[i]->clear();
    cxdeFechaMuestreo->setDate(QDate::currentDate());
    textos_[5]->clear();
    // Back to the declared defaults the model starts from, each an ordinary
    // change so the outputs follow.
    for (const CampoEntrada& c : Campos::entradas())
        campo(c.id)->setValor(c.defecto);
    // Each restored default went through textChanged and marked the form modified, so the flag is
    // cleared only after all of them.
    modificado_ = false;
    // Focus goes to Lote, index 4 of textos_.
    textos_[4]->setFocus();
}

namespace {

// The identification's texts in the order of textos_.
constexpr QString IdentificacionAnalisis::*kTextosIdentificacion[] = {
    &IdentificacionAnalisis::Provincia, &IdentificacionAnalisis::Canton,
    &IdentificacionAnalisis::Distrito,  &IdentificacionAnalisis::Finca,
    &IdentificacionAnalisis::Lote,      &IdentificacionAnalisis::Propietario,
};

} // namespace

// The report's identification is derived from the same data that would be saved.
Identificacion TfrmFormulador::identificacion() const {
    return identificacionReporte(analisis());
}

DatosAnalisis TfrmFormulador::analisis() const {
    IdentificacionAnalisis id;
    id.Fecha = cxdeFechaMuestreo->date();
    // kTextosIdentificacion maps index i of textos_ to its member, so both must follow the table
    // order in crearFiltroLocalidad.
    for (std::size_t i = 0; i < textos_.size(); ++i)
        id.*kTextosIdentificacion[i] = textos_[i]->text();
    // Each input's value is read through the callback, and the Con Urea box is stored with them.
    return analisisDeEntradas(
        id, [this](Entrada e) { return campo(e)->valor(); }, dxchkRelleno->isChecked());
}

void TfrmFormulador::trasladarAnalisis(const DatosAnalisis& d) {
    const IdentificacionAnalisis id = identificacionMostrada(d);
    cxdeFechaMuestreo->setDate(id.Fecha);
    for (std::size_t i = 0; i < textos_.size(); ++i)
        textos_[i]->setText(id.*kTextosIdentificacion[i]);
    // Each setValor triggers a recalculation, so the outputs follow the loaded values.
    trasladarAEntradas(d, [this](Entrada e, double v) { campo(e)->setValor(v); });
    // ConUrea is optional. When the saved analysis has none, the box keeps its current state;
    // otherwise any nonzero value ticks it.
    if (d.ConUrea) dxchkRelleno->setChecked(*d.ConUrea != 0);
    // Loading marked the form modified through every field it set, so the flag is cleared last.
    modificado_ = false;
}

// Returns true when the caller may go ahead: there are no edits, there is no database, or the user
// confirms.
bool TfrmFormulador::descartarCambios(const QString& pregunta) {
    // Without a database there is nothing the user could have saved.
    if (!modificado_ || !dm_) return true;
    return MensajeConfirmacion(QStringLiteral("El análisis en pantalla no ha sido guardado.\n\n") +
                               pregunta);
}

void TfrmFormulador::marcarModificado() {
    modificado_ = true;
}

void TfrmFormulador::btnGuardarAnalisisClick() {
    const DatosAnalisis d = analisis();
    std::optional<DatosAnalisis> reemplazado;
    // First checks whether the save would replace a stored analysis. A failed lookup is shown and
    // nothing is saved.
    if (Resultado r = analisisReemplazado(*dm_, d, reemplazado); !r.ok()) {
        mostrarResultado(r);
        return;
    }
    // Declining the replacement leaves everything as it was, with no further message.
    if (reemplazado && !MensajeConfirmacion(preguntaReemplazo(*reemplazado))) return;
    const Resultado r = guardarAnalisis(*dm_, d);
    // Only a successful save clears the flag; the result is shown either way.
    if (r.ok()) modificado_ = false;
    mostrarResultado(r);
}

void TfrmFormulador::btnBuscarAnalisisClick() {
    TfrmBuscarAnalisis dlg(*dm_, this);
    // The discard question comes only after an analysis was chosen, so cancelling the search never
    // asks it.
    if (dlg.exec() == QDialog::Accepted && dlg.elegido() &&
        descartarCambios(QStringLiteral("¿Desea reemplazarlo por el análisis elegido?")))
        trasladarAnalisis(*dlg.elegido());
}

// There is one formulas window per main window, found among the children by the name frmFormulas.
TfrmFormulas* TfrmFormulador::ventanaFormulas() {
    if (auto* ventana = findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"))) return ventana;
    // Made and wired in one place: a window made elsewhere would apply nothing.
    auto* ventana = new TfrmFormulas(MTFormulas, this);
    connect(ventana, &TfrmFormulas::aplicarFormula, this,
            [this](const FilaFormula& f) { escribirFormula(gradosDe(f)); });
    connect(ventana, &TfrmFormulas::formulaSugeridaPedida, this, &TfrmFormulador::FormulaSugerida);
    connect(ventana, &TfrmFormulas::mezclaPedida, this,
            [this](const FilaFormula& f) { abrirMezclaMenorCosto(gradosDe(f)); });
    return ventana;
}

void TfrmFormulador::btnGenerarFormulasClick() {
    TfrmParametros dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    const ResultadoGeneracion resultado = GenerarFormulas(dlg.parametros());
    // A cancelled generation only shows the notice; the formulas window is neither opened nor
    // updated.
    if (resultado.cancelada) {
        MensajeInformacion(textoGeneracionCancelada());
        return;
    }
    TfrmFormulas* ventana = ventanaFormulas();
    // Made hidden at start, before this window had its place: centred now.
    if (!ventana->isVisible()) ventana->move(frameGeometry().center() - ventana->rect().center());
    ventana->setLineaFormula(dlg.lineaDeTitulo());
    ventana->setIdentificacion(identificacion());
    ventana->setMotivo(QString::fromStdString(motivoGeneracion(resultado)));
    ventana->setPrecios(precios_, monedaCostos());
    ventana->show();
    ventana->raise();
    ventana->activateWindow();
}

ResultadoGeneracion TfrmFormulador::GenerarFormulas(const ParametrosGeneracion& p) {
    // Generation reads the requirement texts from R_ and fills MTFormulas, the table the formulas
    // window shows.
    return generarConAvance(p, textosRequeridosDe(R_), Coef_UREA, Coef_Nitrato, *MTFormulas, this);
}

void TfrmFormulador::FormulaSugerida() {
    // The leading :: calls the free function of the same name rather than this member, which would
    // call itself.
    escribirFormula(::FormulaSugerida(MTFormulas->filas()));
}

void TfrmFormulador::escribirFormula(const GradosFormula& grados) {
    // grados[i] goes to the field kEntradasFormula[i]. Each setValor recalculates, so the outputs
    // follow the new grades.
    for (std::size_t i = 0; i < grados.size(); ++i)
        campo(kEntradasFormula[i])->setValor(grados[i]);
}

void TfrmFormulador::btnEvaluarFCClick() {
    // Emptied first, so a failed calculation leaves no rows from an earlier run.
    MTMatPri->vaciar();
    // The model holds what the fields hold: every change recalculates it.
    const FuenteNitrogeno fuente =
        dxchkRelleno->isChecked() ? FuenteNitrogeno::Urea : FuenteNitrogeno::NitratoDeAmonio;
    // A fault leaves the table empty; the window says "<No hay datos>" and why.
    CalcularFormula(pedidoMateriasPrimas(formulaEscrita(R_), fuente, R_), Coef_UREA, Coef_Nitrato,
                    *MTMatPri);
    TfrmMateriasPrimasFC dlg(MTMatPri, this);
    connect(&dlg, &TfrmMateriasPrimasFC::mezclaPedida, this,
            [this] { abrirMezclaMenorCosto(formulaEscrita(R_)); });
    dlg.exec();
}

void TfrmFormulador::cargarPrecios() {
    // Cleared first, so with no database or a failed read the prices come from an empty catalogue.
    catalogo_.clear();
    if (dm_ && dm_->BaseDisponible()) {
        const Resultado r = leerCatalogo(*dm_, catalogo_);
        if (!r.ok()) MensajeError(r.mensaje);
    }
    precios_ = preciosComponentes(catalogo_);
}

void TfrmFormulador::mostrarCostos() {
    if (!lblCostosDosis) return;
    const FuenteNitrogeno fuente =
        dxchkRelleno->isChecked() ? FuenteNitrogeno::Urea : FuenteNitrogeno::NitratoDeAmonio;
    const GradosFormula grado = formulaEscrita(R_);
    // A formula whose grades are all zero shows no costs at all: both the label and its tooltip
    // are emptied.
    const bool vacia = std::all_of(grado.begin(), grado.end(), [](double g) { return g == 0; });
    const QString texto = vacia ? QString()
                                : QString::fromStdString(textoCostosDosis(
                                      costosDosis(R_, fuente, Coef_UREA, Coef_Nitrato, precios_),
                                      precios_, monedaCostos().toStdString()));
    lblCostosDosis->setText(texto);
    lblCostosDosis->setToolTip(texto);
}

void TfrmFormulador::abrirMezclaMenorCosto(const GradosFormula& grado) {
    TfrmMezclaMenorCosto::Contexto c;
    c.catalogo = catalogo_;
    // The nitrogen source follows Con Urea: ticked means urea, unticked means ammonium nitrate.
    c.fuente = dxchkRelleno->isChecked() ? FuenteNitrogeno::Urea : FuenteNitrogeno::NitratoDeAmonio;
    c.moneda = monedaCostos();
    // Example: a requirement of -12.5 becomes 0 in the loop below; the test !(r > 0) also turns a
    // NaN into 0.
    c.requerido =
        Nutrientes{R_.valor(Salida::NR_Nitrogeno), R_.valor(Salida::NR_P2O5),
                   R_.valor(Salida::NR_K2O), R_.valor(Salida::NR_MgO), R_.valor(Salida::NR_B2O3)};
    // A requirement the analysis gives as negative (a surplus) asks for nothing.
    for (double& r : *c.requerido)
        if (!(r > 0)) r = 0;
    // The sack weight is the formula's sack field, and the typed formula's cost is passed as the
    // label shows it.
    c.kgSaco = campo(Entrada::FC_Sc_Kg)->valor();
    c.costoFormula = lblCostosDosis ? lblCostosDosis->text() : QString();
    TfrmMezclaMenorCosto dlg(grado, std::move(c), this);
    dlg.exec();
}

void TfrmFormulador::ALVistaPreviaExecute() {
    // Off while the report is shown, so it cannot be opened twice.
    ALVistaPrevia->setEnabled(false);
    // An empty returned text means the preview ran; anything else is shown as an error once it
    // returns.
    const QString error =
        mostrarVistaPreviaReporte(R_, MTInt, this, identificacion(), nivelesCriticos());
    if (!error.isEmpty()) MensajeError(error);
    ALVistaPrevia->setEnabled(true);
}

void TfrmFormulador::Timer1Timer() {
    // The exit question is turned off before closing, and then the event loop is ended.
    confirmarSalida = false;
    close();
    QCoreApplication::quit();
}

void TfrmFormulador::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // FormShow runs on the first show only, not each time the window is shown again.
    if (!mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TfrmFormulador::FormShow() {
    // Focus starts on production, and the first calculation fills every output from the defaults.
    campo(Entrada::Produccion_FaHa)->setFocus();
    confirmarSalida = true;
    Validar_Dictagro();
    // The first calculation does not count as an edit.
    modificado_ = false;
}

TfrmFormulador::~TfrmFormulador() {
    // Uses the same condition and keys as the constructor's restore: each text is stored under its
    // field's object name.
    if (QCoreApplication::organizationName().isEmpty()) return;
    QSettings preferencias;
    for (QLineEdit* t : textos_)
        preferencias.setValue(t->objectName(), t->text());
}

void TfrmFormulador::closeEvent(QCloseEvent* e) {
    // One question: unsaved work, when there is any, is what leaving would lose.
    const bool sale =
        !confirmarSalida ||
        (modificado_ && dm_ ? descartarCambios(QStringLiteral("¿Desea salir sin guardarlo?"))
                            : MensajeConfirmacion(QStringLiteral("Desea Salir del Sistema?")));
    // Example: with confirmarSalida false, set by Timer1Timer, the window closes without asking.
    // With edits and a database, the user is asked whether to leave without saving; in any other
    // case, the plain exit question is asked. Declining ignores the event, so the window stays
    // open.
    if (!sale) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}
