// The desktop program.

#include "Apariencia.h"
#include "Arranque.h"
#include "UDMCommon.h"
#include "UFormulador.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QLatin1String(TfrmFormulador::kOrganizacion));
    // The application's title; also names the file of the remembered texts.
    QApplication::setApplicationName(QStringLiteral("NORVEDA-Dictagro V8"));
    AplicarApariencia(app);
    return EjecutarPrograma(TDMCommon::RutaBase(QCoreApplication::applicationDirPath()));
}
