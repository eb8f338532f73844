#pragma once

#include "reporting/TablaExportable.h"

class QPrintPreviewDialog;
class QPrinter;
class QWidget;

// A grid printed as a table: the title, the band row in its colours, the
// captions and the rows, scaled to the page width, letter landscape with
// 0.5 inch margins.
namespace VistaPreviaTabla {

// Paints every page of the table on the printer (or PDF writer).
void pintar(const TablaExportable& tabla, QPrinter& impresora);

// A print preview of the table, not yet shown: the caller shows it modally
// (exec) or not (show) and owns it. Printing goes through the print dialog.
QPrintPreviewDialog* crear(const TablaExportable& tabla, QWidget* padre);

} // namespace VistaPreviaTabla
