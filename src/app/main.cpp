// The desktop program.

#include "app/Arranque.h"
#include "app/CheckPrevious.h"
#include "app/SplashForm.h"
#include "app/TraduccionesQt.h"
#include "common/Apariencia.h"
#include "common/Mensajes.h"
#include "common/MostrarResultado.h"
#include "persistence/UbicacionBase.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    cargarTraduccionesQt(app);
    // First of all: a second start of this executable shows nothing and
    // brings the running one forward.
    TCheckPrevious instancia;
    if (instancia.otraInstancia()) {
        if (instancia.errorInicio().isEmpty()) return 0;
        MensajeError(instancia.errorInicio());
        return 1;
    }
    mostrarSplash();
    // The application's title; also names the file of the remembered texts
    // and the user's data folder.
    UbicacionBase::nombrarAplicacion();
    // Installed, the menu entry and the icon theme name the windows' icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("cr.tavur.dictagro"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("dictagro")));
    aplicarApariencia(app);
    // Installed, the first start makes the user's database and says where.
    const UbicacionBase::Ubicacion base = UbicacionBase::ubicarBase();
    mostrarResultado(UbicacionBase::prepararBase(base));
    return ejecutarPrograma(base.ruta, &instancia);
}
