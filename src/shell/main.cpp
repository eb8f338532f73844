// The desktop program.

#include "Apariencia.h"
#include "UFormulador.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVEDA-Dictagro V8"));
    AplicarApariencia(app);
    TfrmFormulador frm;
    frm.show();
    return QApplication::exec();
}
