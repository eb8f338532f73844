#pragma once

class QWidget;

// Restores the window if it is minimised, raises and activates it. A hidden
// window stays hidden (the program may be ending by itself).
void traerVentanaAlFrente(QWidget* ventana);
