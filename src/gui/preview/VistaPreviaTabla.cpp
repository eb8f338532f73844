/*
 * Previews a table laid out for the dialog's own printer, then prints it. The constructor builds a
 * toolbar of buttons and zoom and page spin boxes over a Hojas scroll area. paginar() rebuilds the
 * ImpresionTabla::Paginas for the printer's current set-up and then re-measures the view. Hojas
 * stacks the pages one under the other with kSeparacion gaps. It paints only the pages that reach
 * the viewport and caches their images. Scrolling or zooming calls back paginaMostrada(), which
 * moves the spin boxes under signal blockers so they do not feed back into the view. imprimir()
 * hands every page to ImpresionTabla::pintar behind a progress dialog that can cancel.
 */
#include "preview/VistaPreviaTabla.h"

#include "common/Mensajes.h"
#include "reporting/ImpresionTabla.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace {

constexpr int kSeparacion = 12; // grey around and between the pages
// Pages kept painted: those on screen and a few around them.
constexpr int kPaginasGuardadas = 8;

} // namespace

// The pages one under the other, as on a desk; only those in view are
// painted, each into an image at the screen's size, kept while it is near.
class VistaPreviaTabla::Hojas : public QAbstractScrollArea {
public:
    // Owned by the dialog as its Qt child; vista_ is read on every paint, so the dialog's
    // destructor deletes this view before the pages and the table.
    explicit Hojas(VistaPreviaTabla& vista) : QAbstractScrollArea(&vista), vista_(vista) {
        setObjectName(u"pnlPaginas"_s);
        setBackgroundRole(QPalette::Dark);
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
        verticalScrollBar()->setSingleStep(40);
        // Each insert costs 1, so the cache holds at most kPaginasGuardadas images and drops the
        // least recently used one beyond that.
        imagenes_.setMaxCost(kPaginasGuardadas);
    }

    // Screen pixels per printer pixel at a zoom (1 = the paper's real size).
    double factor(double zoom) const {
        // For example, at zoom 1 on a 96 dpi screen with the printer at 1200 dpi, one printer
        // pixel is 0.08 screen pixels; the max(1, …) keeps a zero resolution from dividing.
        return zoom * logicalDpiX() / std::max(1, vista_.impresora().resolution());
    }
    double zoom() const { return zoom_; }
    // The page at the top of the view stays there.
    void setZoom(double z) {
        // The page at the top is taken before the zoom changes, because paso() changes with it.
        // For example, scroll value 2500 with paso 1012 gives page 2, which irA() scrolls back to.
        const int pagina = verticalScrollBar()->value() / std::max(1, paso());
        // The same 5 % to 2000 % range that the zoom spin box allows.
        zoom_ = std::clamp(z, 0.05, 20.0);
        imagenes_.clear();
        reajustar();
        irA(pagina);
        vista_.paginaMostrada();
    }
    // The zoom at which a page fills the width of the view.
    double zoomAjustado() const {
        // The view's width less one gap on each side. For example, 900 − 24 = 876 over a paper
        // 13200 printer pixels wide at factor 0.08 (1056 screen pixels) gives a zoom of about
        // 0.83.
        const double ancho = viewport()->width() - 2.0 * kSeparacion;
        return ancho / (papel().width() * factor(1));
    }
    // While true, each resize fits the width again. Typing a zoom clears it and Ajustar sets it.
    bool ajustado = true;

    // The paper and, inside it, the printable area, in printer pixels.
    QRectF papel() const {
        // fullRectPixels is the whole sheet. paintRectPixels is the margin-bounded area the page
        // code draws in, which pintar() offsets by.
        return vista_.impresora().pageLayout().fullRectPixels(vista_.impresora().resolution());
    }
    QRectF area() const {
        return vista_.impresora().pageLayout().paintRectPixels(vista_.impresora().resolution());
    }
    QSize tamanoHoja() const {
        const QSizeF s = papel().size() * factor(zoom_);
        // Each side is at least one pixel, so a tiny zoom still gives a non-empty image.
        return {std::max(1, qRound(s.width())), std::max(1, qRound(s.height()))};
    }
    // The distance from one page's top to the next: the page plus the gap below it.
    int paso() const { return tamanoHoja().height() + kSeparacion; }

    // Everything measured again: a new zoom or page set-up.
    void reajustar() {
        imagenes_.clear();
        const QSize h = tamanoHoja();
        // Computed in 64 bits because many pages at a high zoom can pass INT_MAX. The scroll range
        // is capped there and never negative when the pages are shorter than the view.
        const qint64 alto = kSeparacion + qint64(vista_.paginas()) * paso();
        const int rango = static_cast<int>(std::min<qint64>(
            std::max<qint64>(0, alto - viewport()->height()), std::numeric_limits<int>::max()));
        verticalScrollBar()->setRange(0, rango);
        verticalScrollBar()->setPageStep(viewport()->height());
        // Horizontal scrolling only exists when a page and its two side gaps are wider than the
        // view.
        horizontalScrollBar()->setRange(
            0, std::max(0, h.width() + 2 * kSeparacion - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        viewport()->update();
    }
    void irA(int pagina) {
        // Scroll value pagina × paso puts that page's top kSeparacion below the view's top edge,
        // matching the y of paintEvent().
        const qint64 y = qint64(pagina) * paso();
        verticalScrollBar()->setValue(
            static_cast<int>(std::min<qint64>(y, std::numeric_limits<int>::max())));
    }
    int paginaCentral() const {
        const int centro = verticalScrollBar()->value() + viewport()->height() / 2;
        // The page under the view's middle line, clamped to the last page, or 0 when there are
        // none.
        return std::clamp(centro / std::max(1, paso()), 0, std::max(0, vista_.paginas() - 1));
    }
    void olvidar() { imagenes_.clear(); }
    int pintadas() const { return pintadas_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        if (ajustado)
            setZoom(zoomAjustado());
        else
            reajustar();
    }
    // The deltas are ignored: paintEvent() places every page from the scroll bars' values, so a
    // full repaint suffices.
    void scrollContentsBy(int, int) override {
        viewport()->update();
        vista_.paginaMostrada();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const QSize h = tamanoHoja();
        // Centred when the page is narrower than the view; otherwise it starts one gap in and
        // moves with the horizontal scroll bar.
        const int x = std::max(kSeparacion, (viewport()->width() - h.width()) / 2) -
                      horizontalScrollBar()->value();
        const int arriba = verticalScrollBar()->value();
        const int n = vista_.paginas();
        // Starts at the first page whose bottom can still be in view. For example, arriba 2500 and
        // paso 1012 start at page 2. The loop stops at the first page below the view.
        for (int i = std::max(0, (arriba - kSeparacion) / paso()); i < n; ++i) {
            const int y = static_cast<int>(kSeparacion + qint64(i) * paso() - arriba);
            if (y >= viewport()->height()) break;
            // A shadow offset 3 pixels, painted first so the page covers all of it except a strip
            // at the right and bottom.
            p.fillRect(QRect(x + 3, y + 3, h.width(), h.height()), QColor(0, 0, 0, 60));
            p.drawImage(QPoint(x, y), imagen(i));
            p.setPen(QColor(110, 110, 110));
            p.drawRect(QRect(QPoint(x, y), h).adjusted(0, 0, -1, -1));
        }
    }

private:
    // On a miss the page is painted and handed to the cache, which then owns and may later delete
    // it; the reference is used straight away by drawImage.
    const QImage& imagen(int i) {
        if (const QImage* hecha = imagenes_.object(i)) return *hecha;
        auto* img = new QImage(pintar(i));
        imagenes_.insert(i, img);
        return *img;
    }
    // The page as the printer would have it, at the screen's size: the image
    // takes the printer's resolution, so every font and line measures as on
    // paper, and the painter scales the printer's pixels down.
    QImage pintar(int i) {
        ++pintadas_;
        const qreal dpr = devicePixelRatioF();
        // Sized in device pixels so the page stays sharp on high-density screens.
        QImage img(tamanoHoja() * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        // The printer's dots per inch in dots per metre (1200 dpi gives 47244), so point sizes and
        // pen widths come out in printer pixels.
        const int dpm = qRound(vista_.impresora().resolution() / 0.0254);
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        QPainter p(&img);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        const double f = factor(zoom_);
        // After the scale, the translation is in printer pixels: it moves the origin to the
        // printable area's corner, as the printer's painter has it.
        p.scale(f, f);
        p.translate(area().topLeft() - papel().topLeft());
        vista_.paginas_->pintar(p, i);
        return img;
    }

    VistaPreviaTabla& vista_;
    double zoom_ = 1;
    QCache<int, QImage> imagenes_;
    // Counts every page painted for the screen, as paginasPintadas() reports.
    int pintadas_ = 0;
};

VistaPreviaTabla::VistaPreviaTabla(TablaExportable tabla, QWidget* padre)
    : QDialog(padre), tabla_(std::move(tabla)),
      impresora_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(u"VistaPreviaTabla"_s);
    setWindowTitle(u"Vista Previa"_s);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // The page layout is set before anything measures the paper.
    ImpresionTabla::prepararPagina(*impresora_);
    impresora_->setDocName(u"Fórmulas"_s);

    auto* barra = new QWidget(this);
    barra->setObjectName(u"pnlBarraHerramientas"_s);
    auto* h = new QHBoxLayout(barra);
    h->setContentsMargins(4, 3, 4, 3);
    h->setSpacing(4);
    auto boton = [&](const char* nombre, const QString& texto, void (VistaPreviaTabla::*slot)()) {
        auto* b = new QPushButton(texto, barra);
        b->setObjectName(QLatin1String(nombre));
        b->setMinimumHeight(41);
        // No toolbar button becomes the default one that Enter presses.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        h->addWidget(b);
        return b;
    };
    boton("btnImprimir", u"&Imprimir"_s, &VistaPreviaTabla::btnImprimirClick);
    boton("btnConfigurarPagina", u"Configurar &Página"_s,
          &VistaPreviaTabla::btnConfigurarPaginaClick);
    boton("btnAjustar", u"&Ajustar"_s, &VistaPreviaTabla::btnAjustarClick);

    spnZoom_ = new QSpinBox(barra);
    spnZoom_->setObjectName(u"spnZoom"_s);
    spnZoom_->setRange(5, 2000);
    spnZoom_->setSuffix(u"%"_s);
    // The value is applied only on Enter or on leaving the field, so typing 150 does not zoom to 1
    // % and then 15 % on the way.
    spnZoom_->setKeyboardTracking(false);
    spnZoom_->setToolTip(u"Zoom"_s);
    h->addWidget(spnZoom_);

    h->addSpacing(12);
    h->addWidget(new QLabel(u"Página"_s, barra));
    spnPagina_ = new QSpinBox(barra);
    spnPagina_->setObjectName(u"spnPagina"_s);
    spnPagina_->setKeyboardTracking(false);
    h->addWidget(spnPagina_);
    lblPaginas_ = new QLabel(barra);
    lblPaginas_->setObjectName(u"lblPaginas"_s);
    h->addWidget(lblPaginas_);
    h->addStretch(1);
    boton("btnCerrar", u"&Cerrar"_s, &VistaPreviaTabla::btnCerrarClick);

    // Created after the spin boxes and the label, which paginar() and paginaMostrada() write to.
    hojas_ = new Hojas(*this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(barra);
    v->addWidget(hojas_, 1);

    // Paginated before the spin boxes are connected, so filling their first values moves neither
    // page nor zoom.
    paginar();
    connect(spnPagina_, &QSpinBox::valueChanged, this, [this](int n) { irAPagina(n - 1); });
    connect(spnZoom_, &QSpinBox::valueChanged, this, [this](int porcentaje) {
        // A typed zoom leaves fit-to-width, so later resizes keep it.
        hojas_->ajustado = false;
        hojas_->setZoom(porcentaje / 100.0);
    });

    resize(900, 640);
    // Centred on the parent's screen when there is one, else on the dialog's own.
    if (QScreen* s = padre ? padre->screen() : screen()) {
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

VistaPreviaTabla::~VistaPreviaTabla() {
    // The view goes before the pages it paints, the pages before the table
    // they point to.
    delete std::exchange(hojas_, nullptr);
    // A long list is many small blocks that the C library would keep for
    // itself once freed: they go back to the system with the preview.
    paginas_.reset();
    // The rows are freed here so that malloc_trim below can return their memory.
    tabla_ = {};
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

int VistaPreviaTabla::paginas() const {
    return paginas_ ? paginas_->cantidad() : 0;
}

int VistaPreviaTabla::paginaActual() const {
    // Guarded because hojas_ is null during and after destruction; paginasPintadas() below has no
    // such guard.
    return hojas_ ? hojas_->paginaCentral() : 0;
}

int VistaPreviaTabla::paginasPintadas() const {
    return hojas_->pintadas();
}

void VistaPreviaTabla::paginar() {
    // Lays the table out again for the printer's current paper and margins.
    paginas_ = std::make_unique<ImpresionTabla::Paginas>(tabla_, *impresora_);
    {
        // Blocked so a change of range that moves the value does not scroll the view.
        const QSignalBlocker sinEco(spnPagina_);
        spnPagina_->setRange(1, paginas());
    }
    lblPaginas_->setText(u"de %1"_s.arg(paginas()));
    // Cached images were painted for the previous layout and would be stale.
    hojas_->olvidar();
    if (hojas_->ajustado)
        hojas_->setZoom(hojas_->zoomAjustado());
    else
        hojas_->reajustar();
    paginaMostrada();
}

void VistaPreviaTabla::paginaMostrada() {
    if (!hojas_) return;
    // Both fields are blocked: an echoed zoom of, say, 0.8295 shown as 83 % would otherwise set
    // 0.83 and leave fit-to-width.
    const QSignalBlocker sinEco(spnPagina_);
    spnPagina_->setValue(paginaActual() + 1);
    const QSignalBlocker sinEcoZoom(spnZoom_);
    spnZoom_->setValue(qRound(hojas_->zoom() * 100));
}

void VistaPreviaTabla::irAPagina(int pagina) {
    // The spin box sends 1-based numbers and the constructor's handler passes them down less one;
    // Hojas counts from 0.
    hojas_->irA(std::clamp(pagina, 0, paginas() - 1));
}

void VistaPreviaTabla::btnAjustarClick() {
    hojas_->ajustado = true;
    hojas_->setZoom(hojas_->zoomAjustado());
    paginaMostrada();
}

void VistaPreviaTabla::btnCerrarClick() {
    close();
}

void VistaPreviaTabla::btnConfigurarPaginaClick() {
    // The dialog edits the printer itself; only an accepted change lays the pages out again.
    QPageSetupDialog dialogo(impresora_.get(), this);
    if (dialogo.exec() == QDialog::Accepted) paginar();
}

void VistaPreviaTabla::btnImprimirClick() {
    QPrintDialog dialogo(impresora_.get(), this);
    // Range printing is turned off, so every page is printed.
    dialogo.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialogo.exec() != QDialog::Accepted) return;
    // The print dialog may have changed the paper.
    paginar();
    imprimir();
}

bool VistaPreviaTabla::imprimir() {
    const int total = paginas();
    // The page count is taken before printing, so a cancellation can say how many of the total
    // were sent.
    QProgressDialog avance(u"Imprimiendo la lista…"_s, u"Cancelar"_s, 0, total, this);
    avance.setWindowTitle(u"Vista Previa"_s);
    avance.setWindowModality(Qt::WindowModal);
    // A print shorter than 400 ms shows no progress window.
    avance.setMinimumDuration(400);
    // Reaching the maximum does not reset the dialog, so wasCanceled() still answers after the
    // last page.
    avance.setAutoReset(false);
    // The callback returns false to stop printing after the pages done so far.
    const int pintadas = ImpresionTabla::pintar(tabla_, *impresora_, [&avance](int hechas, int) {
        avance.setValue(hechas);
        return !avance.wasCanceled();
    });
    // A PDF names its file; otherwise the printer's name is shown.
    QString donde = impresora_->outputFileName();
    if (donde.isEmpty()) donde = impresora_->printerName();
    // No page at all is a failure, such as a printer or file that could not be opened.
    if (pintadas == 0) {
        MensajeError(u"No se pudo imprimir en %1."_s.arg(donde));
        return false;
    }
    if (pintadas < total) {
        // A job that has begun cannot always be withdrawn: say what went.
        MensajeInformacion(
            u"Impresión cancelada: se enviaron %1 de %2 páginas a %3."_s.arg(pintadas)
                .arg(total)
                .arg(donde));
        return false;
    }
    return true;
}
