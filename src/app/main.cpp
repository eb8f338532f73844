// The desktop program.

#include "app/Arranque.h"
#include "app/CheckPrevious.h"
#include "app/SplashForm.h"
#include "common/Apariencia.h"
#include "common/Mensajes.h"
#include "mainwindow/UFormulador.h"
#include "persistence/UDMCommon.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // First of all: a second start of this executable shows nothing and
    // brings the running one forward.
    TCheckPrevious instancia;
    if (instancia.otraInstancia()) {
        if (instancia.errorInicio().isEmpty()) return 0;
        MensajeError(instancia.errorInicio());
        return 1;
    }
    mostrarSplash();
    QApplication::setOrganizationName(QLatin1String(TfrmFormulador::kOrganizacion));
    // The application's title; also names the file of the remembered texts.
    QApplication::setApplicationName(QStringLiteral("NORVEDA-Dictagro V8"));
    aplicarApariencia(app);
    return ejecutarPrograma(TDMCommon::rutaBase(QCoreApplication::applicationDirPath()),
                            &instancia);
}
