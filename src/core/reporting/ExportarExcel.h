#pragma once

#include "reporting/TablaExportable.h"

#include <QString>

// Writes a grid as an Excel workbook (.xlsx, sheet "Hoja1"): the band row when
// there are bands, the column captions, then one line per row; numbers as
// numbers with the column's display pattern turned into an Excel number
// format, dates as dates (dd/mm/yyyy), texts as texts, a null or a number
// that is not finite as an empty cell. The same digits under any locale.
namespace ExportarExcel {

// The header lines first (bold, in the first column), then a blank row, when
// there are any. Empty on success, otherwise "No se pudo escribir el archivo
// RUTA: " and the reason in Spanish (an unwritable path, a text longer than a
// cell holds). A grid that cannot be stored whole (a cell refused) leaves no
// file behind.
QString escribir(const TablaExportable& tabla, const QString& ruta);

} // namespace ExportarExcel
