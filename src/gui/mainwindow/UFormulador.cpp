#include "mainwindow/UFormulador.h"

#include "common/CampoNumerico.h"
#include "common/Mensajes.h"
#include "common/MostrarResultado.h"
#include "common/ValidadorMayusculas.h"
#include "configuration/UConfiguracion.h"
#include "formulas/UFormulas.h"
#include "formulas/UMateriasPrimasEnFC.h"
#include "formulas/UParametros.h"
#include "formulation/Coeficientes.h"
#include "help/AcercaDe.h"
#include "help/Ayuda.h"
#include "numbers/NumberText.h"
#include "persistence/Analisis.h"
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
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValidator>

namespace {

constexpr int kAnchoCampo = 62;
constexpr int kAltoCampo = 21;

QString U(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "P2O5" -> P<sub>2</sub>O<sub>5</sub>: digits after a letter are subscripts.
QString Quimica(const QString& texto) {
    static const QRegularExpression digitos(QStringLiteral("(?<=[A-Za-z])(\\d+)"));
    QString t = texto;
    return t.replace(digitos, QStringLiteral("<sub>\\1</sub>"));
}

QLabel* Rotulo(const QString& texto, Qt::Alignment alineacion = Qt::AlignCenter) {
    auto* l = new QLabel(Quimica(texto));
    l->setTextFormat(Qt::RichText);
    l->setAlignment(alineacion | Qt::AlignVCenter);
    return l;
}

QLabel* Titulo(const QString& texto) {
    QLabel* l = Rotulo(texto);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

void Colorear(QWidget* w, QColor color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
}

const QColor kAmarillo(255, 255, 0);
const QColor kAmarilloClave(255, 255, 128);

} // namespace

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
    v->addWidget(crearDictagro(), 1);
    setCentralWidget(central);
    ordenDeTabulacion();
    Mensajes::EstablecerVentanaPrincipal(this);
    if (!QCoreApplication::organizationName().isEmpty()) {
        QSettings preferencias;
        for (QLineEdit* t : textos_)
            t->setText(preferencias.value(t->objectName()).toString().toUpper());
    }

    MTFormulas = new TTablaFormulas(this);
    MTFormulas->setObjectName(QStringLiteral("MTFormulas"));
    MTMatPri = new TTablaFormulas(this);
    MTMatPri->setObjectName(QStringLiteral("MTMatPri"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, &TfrmFormulador::Timer1Timer);

    for (CampoNumerico* c : entradas_)
        connect(c, &QLineEdit::textChanged, this, &TfrmFormulador::Validar_Dictagro);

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
        connect(configuracion, &QAction::triggered, this, [this] {
            // Modal, released on close; the dialog reloads the arrays itself.
            TfrmConfiguracion dlg(*dm_, this);
            dlg.exec();
        });
    }
    ALVistaPrevia = barra_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                      QStringLiteral("&Vista Previa"));
    ALVistaPrevia->setObjectName(QStringLiteral("ALVistaPrevia"));
    connect(ALVistaPrevia, &QAction::triggered, this, &TfrmFormulador::ALVistaPreviaExecute);
    QAction* ayuda = barra_->addAction(style()->standardIcon(QStyle::SP_DialogHelpButton),
                                       QStringLiteral("A&yuda"));
    ayuda->setObjectName(QStringLiteral("ALAyuda"));
    ayuda->setShortcut(QKeySequence(Qt::Key_F1));
    ayuda->setShortcutContext(Qt::ApplicationShortcut);
    connect(ayuda, &QAction::triggered, this, [this] { MostrarAyuda(this); });
    QAction* acerca = barra_->addAction(style()->standardIcon(QStyle::SP_MessageBoxInformation),
                                        QStringLiteral("&Acerca de..."));
    acerca->setObjectName(QStringLiteral("ALAcercaDe"));
    acerca->setIconText(acerca->text()); // the toolbar would drop the "..."
    connect(acerca, &QAction::triggered, this, [this] { MostrarAcercaDe(this); });

    QAction* salir = barra_->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                       QStringLiteral("&Salir"));
    salir->setObjectName(QStringLiteral("ALSalir"));
    connect(salir, &QAction::triggered, this, &QWidget::close);

    auto* resorte = new QWidget;
    resorte->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    barra_->addWidget(resorte);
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
        e->setFixedHeight(kAltoCampo + 1);
        g->addWidget(Rotulo(QString::fromUtf8(t.etiqueta), Qt::AlignRight), t.fila, t.columna);
        g->addWidget(e, t.fila, t.columna + 1, 1, t.ancho);
        textos_[i] = e;
    }
    Colorear(textos_[4], kAmarilloClave);
    Colorear(textos_[5], kAmarilloClave);

    cxdeFechaMuestreo = new QDateEdit(QDate::currentDate());
    cxdeFechaMuestreo->setObjectName(QStringLiteral("cxdeFechaMuestreo"));
    cxdeFechaMuestreo->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    cxdeFechaMuestreo->setCalendarPopup(true);
    cxdeFechaMuestreo->setFixedHeight(kAltoCampo + 1);
    Colorear(cxdeFechaMuestreo, kAmarilloClave);
    g->addWidget(Rotulo(QStringLiteral("Fecha:"), Qt::AlignRight), 1, 4);
    g->addWidget(cxdeFechaMuestreo, 1, 5);

    auto* botones = new QHBoxLayout;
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
    for (int c : {1, 3, 5, 7})
        g->setColumnStretch(c, 1);
    return pnl;
}

CampoNumerico* TfrmFormulador::crearEntrada(Entrada e, QWidget* padre) {
    const CampoEntrada& c = Campos::De(e);
    auto* campo = new CampoNumerico(U(c.nombre), std::string(c.formato), c.decimales, padre);
    campo->setFixedSize(kAnchoCampo, kAltoCampo);
    campo->setText(QString::fromStdString(NumberText::FloatToText(c.defecto)));
    Colorear(campo, kAmarillo);
    entradas_[static_cast<int>(e)] = campo;
    return campo;
}

CampoNumerico* TfrmFormulador::crearSalida(Salida s, QWidget* padre) {
    const CampoSalida& c = Campos::De(s);
    auto* campo = new CampoNumerico(U(c.nombre), std::string(c.formato), -1, padre);
    campo->setFixedSize(kAnchoCampo, kAltoCampo);
    if (auto rgb = Campos::Rgb(c.color)) Colorear(campo, QColor::fromRgb(*rgb));
    salidas_[static_cast<int>(s)] = campo;
    return campo;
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
    constexpr int cN = 1;  // first nutrient column
    constexpr int cFR = 7; // first column of the recommended fertilization
    g->setColumnMinimumWidth(cN + 5, 12);
    g->setColumnStretch(cFR + 4, 1);

    auto entrada = [&](Entrada e, int f, int c) { g->addWidget(crearEntrada(e, pnl), f, c); };
    auto salida = [&](Salida s, int f, int c) { g->addWidget(crearSalida(s, pnl), f, c); };
    auto rotulo = [&](const QString& t, int f, int c, int ancho = 1,
                      Qt::Alignment a = Qt::AlignCenter) {
        QLabel* l = Rotulo(t, a);
        if (c > 0 && ancho == 1) { // a column heading wraps rather than widen its column
            l->setWordWrap(true);
            l->setMaximumWidth(kAnchoCampo + 4);
        }
        g->addWidget(l, f, c, 1, ancho);
    };
    auto titulo = [&](const QString& t, int f, int c, int ancho) {
        g->addWidget(Titulo(t), f, c, 1, ancho);
    };
    // A named panel behind a block of cells, so the blocks keep their names.
    auto panel = [&](const char* nombre, int f, int c, int alto, int ancho) {
        auto* p = new QFrame(pnl);
        p->setObjectName(QLatin1String(nombre));
        g->addWidget(p, f, c, alto, ancho);
    };

    // The soil analysis and the extraction by the harvest.
    int f = 0;
    panel("pnlExtXCosecha", f, cFR, 3, 3);
    titulo(QStringLiteral("Análisis de Suelo"), f, cN, 5);
    titulo(QStringLiteral("Extracción por cosecha"), f, cFR, 3);
    ++f;
    rotulo(QStringLiteral("Producción Fa/Ha"), f, 0, 1, Qt::AlignRight);
    const Entrada suelo[] = {Entrada::RA_Acidez, Entrada::RA_Calcio, Entrada::RA_Fosforo,
                             Entrada::RA_Potasio, Entrada::RA_Magnesio};
    for (int i = 0; i < 5; ++i)
        rotulo(U(Campos::De(suelo[i]).etiqueta), f, cN + i);
    rotulo(QStringLiteral("P2O5/Ha"), f, cFR);
    rotulo(QStringLiteral("K2O/Ha"), f, cFR + 1);
    rotulo(QStringLiteral("MgO/Ha"), f, cFR + 2);
    ++f;
    g->addWidget(crearEntrada(Entrada::Produccion_FaHa, pnl), f, 0, Qt::AlignRight);
    for (int i = 0; i < 5; ++i)
        entrada(suelo[i], f, cN + i);
    salida(Salida::EC_P2O5, f, cFR);
    salida(Salida::EC_K2O_Ha, f, cFR + 1);
    salida(Salida::EC_MgO_Ha, f, cFR + 2);
    g->setRowMinimumHeight(++f, 8);

    // The commercial formula, the requirement and the balance of each dose.
    ++f;
    const char* columnas[] = {"N", "P2O5", "K2O", "MgO", "B"};
    for (int i = 0; i < 5; ++i)
        titulo(QLatin1String(columnas[i]), f, cN + i, 1);
    titulo(QStringLiteral("Fertilización Recomendada"), f, cFR, 4);
    panel("pnlFR", f, cFR, 8, 4);
    ++f;
    rotulo(QStringLiteral("Fórmula Completa (%)"), f, 0, 1, Qt::AlignLeft);
    const Entrada formula[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                               Entrada::FC_MgO, Entrada::FC_B2O3};
    for (int i = 0; i < 5; ++i)
        entrada(formula[i], f, cN + i);
    rotulo(QStringLiteral("Fórmula Completa"), f, cFR, 2);
    rotulo(QStringLiteral("Nitrato de Amonio"), f, cFR + 2, 2);
    ++f;
    panel("pnlNR", f, 0, 1, 6);
    rotulo(QStringLiteral("Nutrientes requeridos Kg/Ha"), f, 0, 1, Qt::AlignLeft);
    for (int i = 0; i < 5; ++i)
        salida(static_cast<Salida>(static_cast<int>(Salida::NR_Nitrogeno) + i), f, cN + i);
    for (int i = 0; i < 4; ++i)
        rotulo(i % 2 ? QStringLiteral("Sc/Ha") : QStringLiteral("Kg/Ha"), f, cFR + i);
    ++f;
    panel("pnlNROptimos", f, 0, 6, 6);
    const char* filas[] = {"Optimo para K2O", "Diferencia", "Optimo para MgO",
                           "Diferencia",      "Promedio",   "Diferencia"};
    const Salida primeras[] = {Salida::NR_OK2O_N, Salida::NR_DK2O_N, Salida::NR_OMgO_N,
                               Salida::NR_DMgO_N, Salida::NR_P_N,    Salida::NR_D_N};
    const Salida dosis[] = {Salida::FRFC_KgHa_K2O, Salida::FRFC_KgHa_MgO,
                            Salida::FRFC_KgHa_Promedio};
    for (int i = 0; i < 6; ++i, ++f) {
        rotulo(QString::fromUtf8(filas[i]), f, 0, 1, Qt::AlignLeft);
        for (int c = 0; c < 5; ++c)
            salida(static_cast<Salida>(static_cast<int>(primeras[i]) + c), f, cN + c);
        if (i % 2 == 0) // kg and sacks of formula and nitrate, beside the dose's row
            for (int c = 0; c < 4; ++c)
                salida(static_cast<Salida>(static_cast<int>(dosis[i / 2]) + c), f, cFR + c);
    }
    // The last "Diferencia" row carries the distance of the mean dose too.
    panel("pnlDiferencia", f - 1, cFR, 1, 2);
    salida(Salida::FRFC_KgHa_Diferencia, f - 1, cFR);
    rotulo(QStringLiteral("Diferencia"), f - 1, cFR + 1, 2, Qt::AlignLeft);
    panel("pnlDifPorcentual", f, cN, 1, 4);
    rotulo(QStringLiteral("Diferencia %"), f, 0, 1, Qt::AlignLeft);
    for (int c = 0; c < 4; ++c)
        salida(static_cast<Salida>(static_cast<int>(Salida::NR_Dif_N) + c), f, cN + c);
    g->setRowMinimumHeight(++f, 8);

    // Additional elements on the left, liming and sack weights on the right.
    ++f;
    pnlElementosAdicionales = new QFrame(pnl);
    pnlElementosAdicionales->setObjectName(QStringLiteral("pnlElementosAdicionales"));
    auto* ga = new QGridLayout(pnlElementosAdicionales);
    ga->setContentsMargins(0, 0, 0, 0);
    ga->setHorizontalSpacing(g->horizontalSpacing());
    ga->setVerticalSpacing(g->verticalSpacing());
    const Entrada adicionales[] = {Entrada::RA_pH, Entrada::RA_Cu, Entrada::RA_Zn, Entrada::RA_Mn,
                                   Entrada::RA_Fe};
    for (int i = 0; i < 5; ++i) {
        ga->addWidget(Rotulo(U(Campos::De(adicionales[i]).etiqueta)), 0, i);
        ga->addWidget(crearEntrada(adicionales[i], pnlElementosAdicionales), 1, i);
    }
    g->addWidget(pnlElementosAdicionales, f + 1, cN, 2, 5, Qt::AlignLeft);
    pnlElementosAdicionales->setVisible(false);
    dxChElementosAdicionales = new QCheckBox(QStringLiteral("Elementos adicionales"));
    dxChElementosAdicionales->setObjectName(QStringLiteral("dxChElementosAdicionales"));
    connect(dxChElementosAdicionales, &QCheckBox::clicked, this,
            &TfrmFormulador::dxChElementosAdicionalesClick);
    g->addWidget(dxChElementosAdicionales, f + 2, 0);

    panel("pnlEncalado", f, cFR, 3, 3);
    titulo(QStringLiteral("Encalado"), f, cFR, 3);
    ++f;
    rotulo(QStringLiteral("PRNT"), f, cFR);
    rotulo(QStringLiteral("Kg<br>CaCO3/Ha"), f, cFR + 1);
    rotulo(QStringLiteral("Sacos/Ha"), f, cFR + 2);
    ++f;
    entrada(Entrada::PRNT, f, cFR);
    campo(Entrada::PRNT)->setToolTip(QStringLiteral("Poder Relativo de Neutralización  Total"));
    salida(Salida::KgCaCO3_Ha, f, cFR + 1);
    salida(Salida::ScHa, f, cFR + 2);
    ++f;
    rotulo(QStringLiteral("Saco FC<br>Kg"), f, cFR);
    rotulo(QStringLiteral("Saco NA<br>Kg"), f, cFR + 1);
    rotulo(QStringLiteral("Saco<br>CaCO3 Kg"), f, cFR + 2);
    g->setRowMinimumHeight(f, 30);
    ++f;
    entrada(Entrada::FC_Sc_Kg, f, cFR);
    entrada(Entrada::NA_Sc_Kg, f, cFR + 1);
    entrada(Entrada::CaCO3_Sc_Kg, f, cFR + 2);
    // The typed formula's raw materials, with the nitrogen source under it,
    // and the generation of candidate formulas.
    btnEvaluarFC = new QPushButton(QStringLiteral("&Materias Primas en FC"));
    btnEvaluarFC->setObjectName(QStringLiteral("btnEvaluarFC"));
    connect(btnEvaluarFC, &QPushButton::clicked, this, &TfrmFormulador::btnEvaluarFCClick);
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
    g->setRowStretch(f + 1, 1);
    return pnl;
}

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
    for (qsizetype i = 1; i < orden.size(); ++i)
        setTabOrder(orden[i - 1], orden[i]);
}

void TfrmFormulador::Validar_Dictagro() {
    for (const CampoEntrada& c : Campos::Entradas())
        R_.setEntrada(c.id, campo(c.id)->valor());
    R_.Recalcular();
    for (const CampoSalida& c : Campos::Salidas())
        campo(c.id)->setResultado(R_.texto(c.id), R_.valor(c.id));
    emit recalculado();
}

void TfrmFormulador::dxChElementosAdicionalesClick() {
    pnlElementosAdicionales->setVisible(dxChElementosAdicionales->isChecked());
}

void TfrmFormulador::btnLimpiarDatosClick() {
    for (int i = 0; i < 5; ++i)
        textos_[i]->clear();
    cxdeFechaMuestreo->setDate(QDate::currentDate());
    textos_[5]->clear();
    for (Entrada e : {Entrada::RA_Acidez, Entrada::RA_Calcio, Entrada::RA_Fosforo,
                      Entrada::RA_Potasio, Entrada::RA_Magnesio, Entrada::RA_Zn, Entrada::RA_pH,
                      Entrada::RA_Cu, Entrada::RA_Mn, Entrada::RA_Fe, Entrada::FC_Nitrogeno,
                      Entrada::FC_P2O5, Entrada::FC_K2O, Entrada::FC_MgO, Entrada::FC_B2O3})
        campo(e)->setValor(0);
    campo(Entrada::PRNT)->setValor(80);
    campo(Entrada::FC_Sc_Kg)->setValor(45);
    campo(Entrada::NA_Sc_Kg)->setValor(45);
    campo(Entrada::CaCO3_Sc_Kg)->setValor(45);
    campo(Entrada::Produccion_FaHa)->setValor(40);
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

DatosAnalisis TfrmFormulador::Analisis() const {
    IdentificacionAnalisis id;
    id.Fecha = cxdeFechaMuestreo->date();
    for (std::size_t i = 0; i < textos_.size(); ++i)
        id.*kTextosIdentificacion[i] = textos_[i]->text();
    return analisisDeEntradas(id, [this](Entrada e) { return campo(e)->valor(); });
}

void TfrmFormulador::TrasladarAnalisis(const DatosAnalisis& d) {
    const IdentificacionAnalisis id = identificacionMostrada(d);
    cxdeFechaMuestreo->setDate(id.Fecha);
    for (std::size_t i = 0; i < textos_.size(); ++i)
        textos_[i]->setText(id.*kTextosIdentificacion[i]);
    trasladarAEntradas(d, [this](Entrada e, double v) { campo(e)->setValor(v); });
}

void TfrmFormulador::btnGuardarAnalisisClick() {
    MostrarResultado(GuardarAnalisis(*dm_, Analisis()));
}

void TfrmFormulador::btnBuscarAnalisisClick() {
    TfrmBuscarAnalisis dlg(*dm_, this);
    if (dlg.exec() == QDialog::Accepted && dlg.Elegido()) TrasladarAnalisis(*dlg.Elegido());
}

void TfrmFormulador::btnGenerarFormulasClick() {
    TfrmParametros dlg(this);
    if (dlg.exec() != QDialog::Accepted) return;
    auto* ventana = findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"));
    if (!ventana) {
        ventana = new TfrmFormulas(MTFormulas, this);
        connect(ventana, &TfrmFormulas::aplicarFormula, this,
                [this](const FilaFormula& f) { EscribirFormula(GradosDe(f)); });
        connect(ventana, &TfrmFormulas::formulaSugeridaPedida, this,
                &TfrmFormulador::FormulaSugerida);
    }
    // Made hidden at start, before this window had its place: centred now.
    if (!ventana->isVisible()) ventana->move(frameGeometry().center() - ventana->rect().center());
    ventana->setLineaFormula(dlg.LineaDeTitulo());
    GenerarFormulas(dlg.Parametros());
    ventana->show();
    ventana->raise();
    ventana->activateWindow();
}

void TfrmFormulador::GenerarFormulas(const ParametrosGeneracion& p) {
    MTFormulas->Vaciar();
    ::GenerarFormulas(p, TextosRequeridosDe(R_), Coef_UREA, Coef_Nitrato, *MTFormulas);
}

void TfrmFormulador::FormulaSugerida() {
    EscribirFormula(::FormulaSugerida(MTFormulas->filas()));
}

void TfrmFormulador::EscribirFormula(const GradosFormula& grados) {
    for (std::size_t i = 0; i < grados.size(); ++i)
        campo(kEntradasFormula[i])->setValor(grados[i]);
}

void TfrmFormulador::btnEvaluarFCClick() {
    MTMatPri->Vaciar();
    GradosFormula formula{};
    for (std::size_t i = 0; i < formula.size(); ++i)
        formula[i] = campo(kEntradasFormula[i])->valor();
    const FuenteNitrogeno fuente =
        dxchkRelleno->isChecked() ? FuenteNitrogeno::Urea : FuenteNitrogeno::NitratoDeAmonio;
    // A fault leaves the table empty; the window says "<No hay datos>".
    CalcularFormula(PedidoMateriasPrimas(formula, fuente, R_), Coef_UREA, Coef_Nitrato, *MTMatPri);
    TfrmMateriasPrimasFC dlg(MTMatPri, this);
    dlg.exec();
}

void TfrmFormulador::ALVistaPreviaExecute() {
    // Off while the report is shown, so it cannot be opened twice.
    ALVistaPrevia->setEnabled(false);
    const QString error = MostrarVistaPreviaReporte(*this, MTInt);
    if (!error.isEmpty()) MensajeError(error);
    ALVistaPrevia->setEnabled(true);
}

void TfrmFormulador::Timer1Timer() {
    ConfirmarSalida = false;
    close();
    QCoreApplication::quit();
}

void TfrmFormulador::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TfrmFormulador::FormShow() {
    campo(Entrada::Produccion_FaHa)->setFocus();
    ConfirmarSalida = true;
    Validar_Dictagro();
}

TfrmFormulador::~TfrmFormulador() {
    if (QCoreApplication::organizationName().isEmpty()) return;
    QSettings preferencias;
    for (QLineEdit* t : textos_)
        preferencias.setValue(t->objectName(), t->text());
}

void TfrmFormulador::closeEvent(QCloseEvent* e) {
    if (ConfirmarSalida && !MensajeConfirmacion(QStringLiteral("Desea Salir del Sistema?"))) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}
