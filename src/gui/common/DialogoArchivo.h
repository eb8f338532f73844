#pragma once

#include <QString>

#include <functional>

class QWidget;

// The save-file dialog of the exports, with a hook so that tests answer it
// instead of a user.
namespace DialogoArchivo {

struct Pedido {
    QString titulo;
    QString filtro;           // "Microsoft Excel (.xlsx)|*.xlsx": description and pattern
    QString nombrePropuesto;  // "Interpretacion"
    QString extensionDefecto; // "xlsx", added when the user types a name without one
};

// A chooser returns the chosen path, or an empty text for a cancelled dialog.
using Elector = std::function<QString(const Pedido&)>;
// Returns the previous chooser; an empty one restores the real dialog.
Elector instalarElector(Elector e);

// The path the user chose, with the default extension added when the name has
// none; empty when the dialog was cancelled.
QString elegirArchivoGuardar(QWidget* padre, const Pedido& pedido);

// The file the user chose to read, or an empty text; the same chooser hook
// answers it.
QString elegirArchivoAbrir(QWidget* padre, const Pedido& pedido);
// A folder to write into (the request's filter is not used), or an empty
// text; the same chooser hook answers it.
QString elegirCarpeta(QWidget* padre, const Pedido& pedido);

// Opens a written file with the program the desktop associates with it; false
// when that failed. Tests install an opener instead.
using Abridor = std::function<bool(const QString& ruta)>;
Abridor instalarAbridor(Abridor a);
bool abrirConAplicacion(const QString& ruta);
// After a successful export: opens the file, or, when that fails, tells the
// user that it was saved and where (information, not an error).
void abrirArchivoGuardado(const QString& ruta);

// "nombre" with ".ext" appended when its file name has no extension.
QString conExtension(const QString& ruta, const QString& extension);

} // namespace DialogoArchivo
