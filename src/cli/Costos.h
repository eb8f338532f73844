#pragma once

#include "costs/CostoFormulas.h"

#include <optional>

class TDMCommon;

// dictagro-cli mezcla GRADO [--kg 1000] [--tolerancia N] [--material NOMBRE=GRADO@PRECIO ...]
//     [--relleno NOMBRE@PRECIO] [--min NOMBRE=KG] [--max NOMBRE=KG] [--base RUTA]
// dictagro-cli aporte N=.. P2O5=.. K2O=.. MgO=.. B2O3=.. [--material ...] [--min ...]
//     [--max ...] [--base RUTA]
// argv[0] is the program, argv[1] the subcommand.
int mezcla(int argc, char** argv);
int aporte(int argc, char** argv);

// The prices of the open database's catalogue by raw material, for generar's
// cost columns; none (a message said why on stderr) when it cannot be read.
std::optional<PreciosComponentes> preciosDeBase(TDMCommon& dm);
