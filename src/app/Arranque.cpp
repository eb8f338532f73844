#include "app/Arranque.h"

#include "app/CheckPrevious.h"
#include "common/AlFrente.h"
#include "common/MostrarResultado.h"
#include "mainwindow/UFormulador.h"
#include "persistence/UDMCommon.h"

#include <QApplication>
#include <QTimer>

int ejecutarPrograma(const QString& rutaBase, TCheckPrevious* alFrente) {
    TDMCommon DMCommon;
    // Shown before the main window exists, so centred on the screen.
    mostrarResultado(DMCommon.DataModuleCreate(rutaBase));

    int codigo = 0;
    {
        TfrmFormulador frm(&DMCommon);
        // Created hidden: the first generation finds it by its name.
        frm.ventanaFormulas();
        if (alFrente)
            QObject::connect(alFrente, &TCheckPrevious::traerAlFrente, &frm,
                             [&frm] { traerVentanaAlFrente(&frm); });
        if (DMCommon.BaseDisponible())
            frm.show();
        else
            frm.Timer1->start();
        codigo = QApplication::exec();
    }
    DMCommon.cerrar();
    return codigo;
}
