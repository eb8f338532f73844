#pragma once

#include "reporting/TablaExportable.h"

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

// The painting behind the print preview, on any paged device: the preview's
// printer, a printer chosen in the print dialog, or a PDF writer.
namespace ImpresionTabla {

// Letter landscape with 0.5 inch margins: the page a table is printed on
// until the user changes it in the preview.
void prepararPagina(QPagedPaintDevice& dispositivo);

// The table laid out on the pages of a device: the title, the band row and
// the captions on every page, then as many rows as fit, the whole stretched
// or shrunk to the width of the page. Any one page can be painted alone, so a
// preview paints only the pages it shows. The table must outlive it.
class Paginas {
public:
    // Measured against the device's page (its paintable area) and resolution;
    // nothing is painted on it.
    Paginas(const TablaExportable& tabla, const QPaintDevice& dispositivo);
    ~Paginas();
    Paginas(const Paginas&) = delete;
    Paginas& operator=(const Paginas&) = delete;

    int cantidad() const;
    // Paints page `pagina` (from 0) in the coordinates of the device it was
    // measured on: its pixels, from the top left corner of the paintable area.
    void pintar(QPainter& p, int pagina) const;

private:
    struct Disposicion;
    const TablaExportable& tabla_;
    std::unique_ptr<const Disposicion> d_;
};

// Called after each page with the pages painted and the total; returning
// false stops the printing after that page.
using AvanceImpresion = std::function<bool(int pintadas, int total)>;

// Paints every page of the table on the device's current page layout.
// Returns the number of pages painted: 0 when the device cannot be painted
// on, fewer than the pages of the table when `avance` stopped it.
int pintar(const TablaExportable& tabla, QPagedPaintDevice& dispositivo,
           const AvanceImpresion& avance = {});

} // namespace ImpresionTabla
