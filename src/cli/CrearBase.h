#pragma once

// dictagro-cli crear-base RUTA: a new database file with the schema and the
// factory coefficients. Exit 0 when created; 2 when RUTA exists (it is never
// overwritten); 1 for any other failure, with the reason on stderr.
int crearBase(int argc, char** argv);
