/*
 * Restores a minimised window and brings a visible one to the front; null or hidden windows are
 * ignored.
 */
#include "common/AlFrente.h"

#include <QWidget>

void traerVentanaAlFrente(QWidget* ventana) {
    if (!ventana || !ventana->isVisible()) return;
    if (ventana->isMinimized())
        ventana->setWindowState((ventana->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    ventana->raise();
    ventana->activateWindow();
}
