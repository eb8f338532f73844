// The desktop program: the data module first, then the main window, shown only
// when the database could be opened.

#include "Apariencia.h"
#include "Mensajes.h"
#include "MostrarResultado.h"
#include "UDMCommon.h"
#include "UFormulador.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NORVEDA-Dictagro V8"));
    AplicarApariencia(app);

    TDMCommon DMCommon;
    // Shown before the main window exists, so centred on the screen.
    MostrarResultado(
        DMCommon.DataModuleCreate(TDMCommon::RutaBase(QCoreApplication::applicationDirPath())));

    TfrmFormulador frm(&DMCommon);
    if (DMCommon.BaseDisponible())
        frm.show();
    else
        frm.Timer1->start(); // the program ends by itself, the window never shown
    const int codigo = QApplication::exec();
    DMCommon.Cerrar();
    return codigo;
}
