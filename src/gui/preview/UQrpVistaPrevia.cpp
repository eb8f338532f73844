/*
 * A print preview of the interpretation report. It is a dialog with a toolbar for print, fit,
 * zoom, export and close, above a scroll area that holds one page widget; the page paints the
 * report scaled to the current zoom. Fitting runs on every show and resize, and the fitted zoom is
 * written into the spin box with its signal blocked. A typed zoom reaches the page only when it
 * lies between 2% and 2000%. The second free function stores the model's inputs in the record,
 * opens the record for the length of the preview, and closes it afterwards.
 */
#include "preview/UQrpVistaPrevia.h"

#include "common/DialogoArchivo.h"
#include "common/Mensajes.h"
#include "interpretation/Recalculo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

// At 96 logical dots per inch, the page measures 1056 × 816 pixels at zoom 1.
constexpr double kAnchoPapel = 11.0; // inches, letter in landscape
constexpr double kAltoPapel = 8.5;
constexpr int kBorde = 10; // grey around the fitted page

// The magnifier beside the zoom box is drawn at run time. The handle runs from (10,10) to
// (14.5,14.5), and the lens is a circle of radius 5 around (6.5,6.5).
QPixmap lupa() {
    QPixmap px(16, 16);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
    return px;
}

} // namespace

// The page at a zoom: white paper, the report inside its margins.
class TQrpVistaPrevia::Pagina : public QWidget {
public:
    Pagina(const TQRDictagro& reporte, QWidget* parent) : QWidget(parent), reporte_(reporte) {
        // Qt can skip clearing the background because paintEvent fills every pixel white itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    // The paper on this screen at zoom 1.
    QSizeF tamanoReal() const { return {kAnchoPapel * logicalDpiX(), kAltoPapel * logicalDpiY()}; }
    double zoom() const { return zoom_; }
    // The widget's own size sets the scroll range. For example, at 96 dpi and zoom 0.5 it becomes
    // 528 × 408, and it never drops below 1 × 1.
    void setZoom(double z) {
        zoom_ = z;
        const QSizeF s = tamanoReal() * z;
        resize(std::max(1, qRound(s.width())), std::max(1, qRound(s.height())));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(110, 110, 110));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // One report unit becomes 1/96 inch at zoom 1, whatever the screen's dpi. The margin is
        // then applied in those report units.
        p.scale(zoom_ * logicalDpiX() / 96.0, zoom_ * logicalDpiY() / 96.0);
        p.translate(TQRDictagro::kMargen, TQRDictagro::kMargen);
        reporte_.dibujar(p, QDate::currentDate());
    }

private:
    // The report must outlive the page; here it is the dialog's own reference.
    const TQRDictagro& reporte_;
    double zoom_ = 1;
};

TQrpVistaPrevia::TQrpVistaPrevia(const TQRDictagro& reporte, QWidget* owner)
    : QDialog(owner), reporte_(reporte),
      impresora_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(u"QrpVistaPrevia"_s);
    setWindowTitle(u"Vista Previa"_s);
    // mostrarVistaPreviaReporte creates the dialog with new and relies on this flag to free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    impresora_->setDocName(TQRDictagro::titulo());
    // The page is set to letter landscape before the print dialog is built, so the dialog opens
    // with it.
    TQRDictagro::prepararPagina(*impresora_);
    dialogo_ = new QPrintDialog(impresora_.get(), this);
    dialogo_->setObjectName(u"PrintDialog"_s);

    auto* barra = new QWidget(this);
    barra->setObjectName(u"pnlBarraHerramientas"_s);
    barra->setFixedHeight(48);
    auto* h = new QHBoxLayout(barra);
    h->setContentsMargins(4, 3, 4, 3);
    h->setSpacing(4);
    QFont letra;
    letra.setFamilies({u"MS Sans Serif"_s, u"Liberation Sans"_s});
    letra.setPointSize(10);
    // autoDefault is off so that Enter in the zoom box confirms the zoom and does not click a
    // button such as Imprimir.
    auto boton = [&](const char* nombre, const QString& texto, void (TQrpVistaPrevia::*slot)()) {
        auto* b = new QPushButton(texto, barra);
        b->setObjectName(QLatin1String(nombre));
        b->setFixedSize(94, 41);
        b->setFont(letra);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        h->addWidget(b);
        return b;
    };
    boton("btnImprimir", u"&Imprimir"_s, &TQrpVistaPrevia::btnImprimirClick);
    boton("btnAjustar", u"&Ajustar"_s, &TQrpVistaPrevia::btnAjustarClick);

    btnSEZoom = new QSpinBox(barra);
    btnSEZoom->setObjectName(u"btnSEZoom"_s);
    // Any whole number may be typed; the zoom takes only what it can show.
    btnSEZoom->setRange(0, 99999);
    btnSEZoom->setSuffix(u"%"_s);
    btnSEZoom->setFixedWidth(std::max(55, btnSEZoom->sizeHint().width()));
    btnSEZoom->setAlignment(Qt::AlignRight);
    // A zoom is taken when it is complete (Enter, focus leaves, arrows), not
    // at every digit on the way to it.
    btnSEZoom->setKeyboardTracking(false);
    connect(btnSEZoom, &QSpinBox::valueChanged, this, &TQrpVistaPrevia::btnSEZoomPropertiesChange);
    h->addWidget(btnSEZoom);

    auto* icono = new QLabel(barra);
    icono->setFixedSize(16, 16);
    icono->setPixmap(lupa());
    h->addWidget(icono);

    boton("btnExportar", u"&Exportar"_s, &TQrpVistaPrevia::btnExportarClick);
    boton("btnCerrar", u"&Cerrar"_s, &TQrpVistaPrevia::btnCerrarClick);
    h->addStretch(1);

    QRPreview1 = new QScrollArea(this);
    QRPreview1->setObjectName(u"QRPreview1"_s);
    QRPreview1->setBackgroundRole(QPalette::Dark);
    QRPreview1->setAlignment(Qt::AlignCenter);
    // The page keeps its zoomed size. Scroll bars appear when it is larger than the viewport, and
    // a smaller page is centred.
    QRPreview1->setWidgetResizable(false);
    pagina_ = new Pagina(reporte_, QRPreview1);
    QRPreview1->setWidget(pagina_);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(barra);
    v->addWidget(QRPreview1, 1);

    resize(714, 573);
    // After the first resize, the window is centred on its screen's available area.
    if (QScreen* s = screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

// The print dialog and the page use the printer and the report; they go
// before the members they point to.
TQrpVistaPrevia::~TQrpVistaPrevia() {
    delete dialogo_;
    delete QRPreview1;
}

double TQrpVistaPrevia::zoom() const {
    return pagina_->zoom();
}

void TQrpVistaPrevia::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    btnAjustarClick();
    // The report is a single page, so the print dialog offers only page 1.
    dialogo_->setMinMax(1, 1);
    dialogo_->setFromTo(1, 1);
}

void TQrpVistaPrevia::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // Any resize refits the page, which replaces a zoom the user typed.
    btnAjustarClick();
}

void TQrpVistaPrevia::btnAjustarClick() {
    // The zoom is the smaller of the two ratios. For example, a 700 × 500 viewport leaves 680 ×
    // 480; with a 1056 × 816 page that gives min(0.644, 0.588) = 0.588, and the box shows 59%.
    const QSizeF disponible = QRPreview1->maximumViewportSize() - QSize(2 * kBorde, 2 * kBorde);
    const QSizeF real = pagina_->tamanoReal();
    const double z =
        std::clamp(std::min(disponible.width() / real.width(), disponible.height() / real.height()),
                   0.02, 20.0);
    pagina_->setZoom(z);
    // Without the blocker, writing the rounded 59 would call btnSEZoomPropertiesChange and reset
    // the zoom to 0.59.
    const QSignalBlocker sinEco(btnSEZoom);
    btnSEZoom->setValue(qRound(z * 100));
}

void TQrpVistaPrevia::btnSEZoomPropertiesChange(int porcentaje) {
    // This range matches the fit's clamp of 0.02 to 20. Values outside it leave the page at its
    // old zoom, while the box keeps the typed number.
    if (porcentaje >= 2 && porcentaje <= 2000) pagina_->setZoom(porcentaje / 100.0);
}

void TQrpVistaPrevia::btnImprimirClick() {
    if (dialogo_->exec() != QDialog::Accepted) return;
    // Only the choice of printer is taken from the dialog: the report's page
    // stays letter in landscape.
    TQRDictagro::prepararPagina(*impresora_);
    if (!reporte_.imprimir(*impresora_)) {
        // The message names the output file when printing to a file, and otherwise the printer.
        QString donde = impresora_->outputFileName();
        if (donde.isEmpty()) donde = impresora_->printerName();
        MensajeError(u"No se pudo imprimir el reporte en %1."_s.arg(donde));
    }
}

void TQrpVistaPrevia::btnExportarClick() {
    const QString ruta = DialogoArchivo::elegirArchivoGuardar(
        this,
        {u"Exportar"_s, u"Portable Document Format|*.pdf *.PDF"_s, u"Interpretacion"_s, u"pdf"_s});
    if (ruta.isEmpty()) return;
    // guardarPdf returns an empty text on success.
    const QString error = reporte_.guardarPdf(ruta);
    if (!error.isEmpty()) MensajeError(error);
}

void TQrpVistaPrevia::btnCerrarClick() {
    close();
}

QString mostrarVistaPreviaReporte(const TextosMostrados& textos, QWidget* owner, TMTInt* dataSet,
                                  const Identificacion& identificacion,
                                  const std::optional<Interpretacion>& suelo,
                                  const std::optional<Aportes::Tabla>& aportes) {
    // Exceptions raised while filling or showing the report are returned as the error text instead
    // of propagating.
    try {
        TQRDictagro reporte;
        reporte.DataSet = dataSet;
        const QString error = LlenarReporte(reporte, textos);
        // A filling error is returned before any dialog is made.
        if (!error.isEmpty()) return error;
        reporte.identificacion = identificacion;
        reporte.suelo = suelo;
        reporte.aportes = aportes;
        // The report is a local variable and the dialog only refers to it. exec blocks until the
        // dialog closes, so the report outlives it.
        auto* vista = new TQrpVistaPrevia(reporte, owner);
        vista->exec(); // deletes itself on close
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
    return {};
}

QString mostrarVistaPreviaReporte(const Recalculo& r, TMTInt& MTInt, QWidget* owner,
                                  const Identificacion& identificacion,
                                  const NivelesCriticos& niveles) {
    // The record is opened and holds the model's inputs only while the preview runs. Errors come
    // back as text, so the record is closed in either case.
    MTInt.abrir();
    MTInt.guardar([&r](Entrada e) { return r.entrada(e); });
    const QString error =
        mostrarVistaPreviaReporte(textosDe(r), owner, &MTInt, identificacion,
                                  NivelesSuelo::interpretar(r, niveles), Aportes::de(r));
    MTInt.cerrar();
    return error;
}
