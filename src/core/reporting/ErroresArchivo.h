#pragma once

#include <QString>

// The system's reason a file could not be read or written, for the user in
// Spanish. Qt reports it in the system's own words (strerror, often English);
// the common reasons are put in Spanish, any other is kept as it came.
namespace ErroresArchivo {

QString enEspanol(const QString& textoSistema);

// "No se pudo escribir el archivo RUTA: razón."
QString noSeEscribio(const QString& ruta, const QString& textoSistema);

} // namespace ErroresArchivo
