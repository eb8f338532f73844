#pragma once

#include "persistence/Resultado.h"

#include <QString>

// Where the database lives. A DATA folder beside the executable (the portable
// layout, and the build tree) holds it and wins; otherwise the program is an
// installed one, which cannot write beside itself, and the database is
// DICTAGRO.sqlite in the user's data folder, made on the first start.
namespace UbicacionBase {

// The names the desktop files the user's data and settings under; the window
// program and dictagro-cli share them, so both find the same database.
inline constexpr char kOrganizacion[] = "TAVUR";
inline constexpr char kAplicacion[] = "NORVEDA-Dictagro V8";
// Gives the running application those names.
void nombrarAplicacion();

struct Ubicacion {
    QString ruta;          // the database file, or a server's URL
    bool portatil = false; // in the DATA folder beside the executable
    QString error;         // a connection file that cannot be read
};

// carpetaPrograma/DATA/DICTAGRO.sqlite when that DATA folder exists, else
// carpetaUsuario/DICTAGRO.sqlite (empty when there is no user folder either).
// A conexion.ini in that same folder chooses instead: its "base" is a file
// (relative to the folder) or a postgresql:// URL.
Ubicacion ubicar(const QString& carpetaPrograma, const QString& carpetaUsuario);
// ubicar() for the running executable and QStandardPaths::AppDataLocation.
Ubicacion ubicarBase();

// Makes the user's database (nothing for a server: crear-base makes its schema) from the built-in
// schema and factory data when it is missing, with its folder; success then says where, as
// information. A portable location or an existing file is left alone (nothing to show): the DATA
// folder's database is made by the build or by crear-base, as before.
Resultado prepararBase(const Ubicacion& ubicacion);

} // namespace UbicacionBase
