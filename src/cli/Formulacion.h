#pragma once

// dictagro-cli generar [NOMBRE=VALOR ...] [--relleno X] [--incremento N]
//     [--recomendacion 0|1] [--fuente 0|1] [--desde N] [--hasta N] [--base RUTA] [--sugerida]
// dictagro-cli materias-primas [NOMBRE=VALOR ...] [--con-urea 0|1] [--base RUTA]
// argv[0] is the program, argv[1] the subcommand.
int generar(int argc, char** argv);
int materiasPrimas(int argc, char** argv);
