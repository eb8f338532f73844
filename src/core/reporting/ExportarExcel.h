#pragma once

#include "reporting/TablaExportable.h"

#include <QString>

#include <memory>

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

// The same workbook a row at a time, for a grid too long to hold in memory:
// each row goes to the writer's temporary files as it comes, and the
// workbook is made only by cerrar(). A writer not closed, or that met an
// error, leaves no file behind.
class Escritor {
public:
    // The header lines, bands and columns of `tabla`; its rows are ignored.
    Escritor(const TablaExportable& tabla, const QString& ruta);
    ~Escritor();
    Escritor(const Escritor&) = delete;
    Escritor& operator=(const Escritor&) = delete;

    void agregar(const QList<QVariant>& fila);
    // Empty on success, otherwise as escribir() says it.
    QString cerrar();

private:
    struct Datos;
    std::unique_ptr<Datos> d_;
};

} // namespace ExportarExcel
