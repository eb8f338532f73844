#pragma once

// dictagro-cli reporte [NOMBRE=VALOR ...] --pdf RUTA [--propietario T] [--lote T]
// [--finca T] [--provincia T] [--canton T] [--distrito T] [--fecha dd/mm/yyyy]:
// the inputs applied as `interpretar` applies them, and the interpretation
// report filled from the texts the window would show, with whose analysis it
// is in its title band, written to RUTA as a one-page PDF. Takes the
// program's own argc and argv. Exit 0 when written; 2, with the reason on
// stderr, for bad arguments or a file that could not be written.
int reporte(int argc, char** argv);
