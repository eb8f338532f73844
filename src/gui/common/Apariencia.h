#pragma once

class QApplication;

// The program's look, the same on every desktop: the Fusion style (with the
// focus of buttons and check boxes always marked) and a sans
// face metric-compatible with the one the forms were laid out for.
void aplicarApariencia(QApplication& app);
