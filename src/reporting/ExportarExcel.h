#pragma once

#include "TablaExportable.h"

#include <QString>

// Writes a grid as an Excel workbook (.xlsx): the band row when there are
// bands, the column captions, then one line per row; numbers as numbers with
// the column's display format, dates as dates, texts as texts.
namespace ExportarExcel {

// Empty on success, otherwise the failure's own text.
QString Escribir(const TablaExportable& tabla, const QString& ruta);

} // namespace ExportarExcel
