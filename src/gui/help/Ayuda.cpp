/*
 * Shows the HTML manual from the resources in a separate window with Contents, Back, Forward and
 * Close actions. mostrarAyuda looks for a viewer that is already open, by its object name. If it
 * finds one, it reuses it and returns it to the table of contents; otherwise it creates a new
 * viewer centred over the main window. The window deletes itself when closed, so the next request
 * builds a fresh one.
 */
#include "help/Ayuda.h"

#include "common/AlFrente.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kNombre = QStringLiteral("frmAyuda");

// With a main window, the viewer is its direct child, because Qt::Window keeps it a separate
// window while parented, so only direct children are searched. Without one, the viewer is a
// top-level widget and is matched by class and name.
TfrmAyuda* ayudaAbierta(QWidget* principal) {
    if (principal) return principal->findChild<TfrmAyuda*>(kNombre, Qt::FindDirectChildrenOnly);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = qobject_cast<TfrmAyuda*>(w); a && a->objectName() == kNombre) return a;
    return nullptr;
}

} // namespace

QUrl TfrmAyuda::contenido() {
    return QUrl(QStringLiteral("qrc:/manual/index.html"));
}

TfrmAyuda::TfrmAyuda(QWidget* principal) : QWidget(principal, Qt::Window) {
    setObjectName(kNombre);
    setWindowTitle(QStringLiteral("Ayuda - Dictagro V8"));
    // Closing destroys the window, so ayudaAbierta stops finding it and the next request creates a
    // new one.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(780, 580);

    auto* barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("tbAyuda"));
    barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* accionContenido = barra->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon),
                                                QStringLiteral("&Contenido"));
    accionContenido->setObjectName(QStringLiteral("ALContenido"));
    QAction* atras =
        barra->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Atrás"));
    atras->setObjectName(QStringLiteral("ALAtras"));
    atras->setShortcut(QKeySequence::Back);
    QAction* adelante = barra->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                         QStringLiteral("A&delante"));
    adelante->setObjectName(QStringLiteral("ALAdelante"));
    adelante->setShortcut(QKeySequence::Forward);
    QAction* cerrar = barra->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                       QStringLiteral("&Cerrar"));
    cerrar->setObjectName(QStringLiteral("ALCerrar"));

    txbManual = new QTextBrowser(this);
    txbManual->setObjectName(QStringLiteral("txbManual"));
    // Links to outside pages open in the system browser, while internal links stay in the viewer.
    txbManual->setOpenExternalLinks(true);

    connect(accionContenido, &QAction::triggered, this, &TfrmAyuda::mostrarContenido);
    connect(atras, &QAction::triggered, txbManual, &QTextBrowser::backward);
    connect(adelante, &QAction::triggered, txbManual, &QTextBrowser::forward);
    // Back and Forward are enabled only while the browser has history in that direction. Both
    // start disabled below because no page has been loaded yet.
    connect(txbManual, &QTextBrowser::backwardAvailable, atras, &QAction::setEnabled);
    connect(txbManual, &QTextBrowser::forwardAvailable, adelante, &QAction::setEnabled);
    connect(cerrar, &QAction::triggered, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    atras->setEnabled(false);
    adelante->setEnabled(false);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(barra);
    capa->addWidget(txbManual);

    // The page is loaded only after the connections exist, so the history signals it causes reach
    // the actions.
    txbManual->setSource(contenido());
}

void TfrmAyuda::mostrarContenido() {
    // Setting the same source again is skipped. The scroll reset still brings the page to the top
    // when the contents page was already shown.
    if (txbManual->source() != contenido()) txbManual->setSource(contenido());
    txbManual->verticalScrollBar()->setValue(0);
}

void mostrarAyuda(QWidget* principal) {
    TfrmAyuda* ayuda = ayudaAbierta(principal);
    if (!ayuda) {
        ayuda = new TfrmAyuda(principal);
        if (principal && principal->isVisible())
            ayuda->move(principal->geometry().center() - ayuda->rect().center());
    } else {
        // A viewer that is already open goes back to the table of contents rather than keeping the
        // page last read.
        ayuda->mostrarContenido();
    }
    ayuda->show();
    traerVentanaAlFrente(ayuda);
}
