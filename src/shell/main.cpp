// The desktop program.

#include "Apariencia.h"
#include "Arranque.h"
#include "CheckPrevious.h"
#include "Mensajes.h"
#include "SplashForm.h"
#include "UDMCommon.h"
#include "UFormulador.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // First of all: a second start of this executable shows nothing and
    // brings the running one forward.
    TCheckPrevious instancia;
    if (instancia.OtraInstancia()) {
        if (instancia.ErrorInicio().isEmpty()) return 0;
        MensajeError(instancia.ErrorInicio());
        return 1;
    }
    MostrarSplash();
    QApplication::setOrganizationName(QLatin1String(TfrmFormulador::kOrganizacion));
    // The application's title; also names the file of the remembered texts.
    QApplication::setApplicationName(QStringLiteral("NORVEDA-Dictagro V8"));
    AplicarApariencia(app);
    return EjecutarPrograma(TDMCommon::RutaBase(QCoreApplication::applicationDirPath()),
                            &instancia);
}
