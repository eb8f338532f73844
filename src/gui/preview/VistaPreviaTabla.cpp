#include "preview/VistaPreviaTabla.h"

#include "reporting/ImpresionTabla.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

namespace VistaPreviaTabla {

void pintar(const TablaExportable& tabla, QPrinter& impresora) {
    ImpresionTabla::pintar(tabla, impresora);
}

QPrintPreviewDialog* crear(const TablaExportable& tabla, QWidget* padre) {
    // The dialog's own printer would paint at screen resolution; this one is
    // given to it and deleted after every child of the dialog that uses it.
    auto* impresora = new QPrinter(QPrinter::HighResolution);
    ImpresionTabla::prepararPagina(*impresora);
    impresora->setDocName(QStringLiteral("Fórmulas"));

    auto* dialogo = new QPrintPreviewDialog(impresora, padre);
    dialogo->setWindowTitle(QStringLiteral("Vista Previa"));
    auto* dueno = new QObject(dialogo);
    QObject::connect(dueno, &QObject::destroyed, [impresora] { delete impresora; });

    // The preview repaints whenever the user changes the page set-up, so it
    // keeps its own copy of the rows.
    QObject::connect(dialogo, &QPrintPreviewDialog::paintRequested, dialogo,
                     [tabla](QPrinter* p) { pintar(tabla, *p); });
    return dialogo;
}

} // namespace VistaPreviaTabla
