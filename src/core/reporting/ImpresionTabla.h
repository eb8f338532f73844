#pragma once

#include "reporting/TablaExportable.h"

class QPagedPaintDevice;

// The painting behind the print preview, on any paged device: the preview's
// printer, a printer chosen in the print dialog, or a PDF writer.
namespace ImpresionTabla {

// Letter landscape with 0.5 inch margins: the page a table is printed on
// until the user changes it in the preview.
void prepararPagina(QPagedPaintDevice& dispositivo);

// Paints every page of the table on the device's current page layout: the
// title, the band row and the captions on every page, then as many rows as
// fit, the whole stretched or shrunk to the width of the page. Returns the
// number of pages painted (0 when the device cannot be painted on).
int pintar(const TablaExportable& tabla, QPagedPaintDevice& dispositivo);

} // namespace ImpresionTabla
