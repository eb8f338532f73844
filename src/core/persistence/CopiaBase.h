#pragma once

#include "persistence/Resultado.h"

class TDMCommon;

// What a copy did, for `dictagro-cli migrar` to print.
struct ResumenCopia {
    int analisisNuevos = 0;
    int analisisActualizados = 0; // already there: replaced by the source's values
    int analisisOmitidos = 0;     // without date, owner or lot, or repeated in an unkeyed file
    int coeficientesUrea = 0;
    int coeficientesNitrato = 0;
    int niveles = 0; // 0 when the source is older than the critical levels
};

// Copies the analyses, the working coefficient tables and the critical levels
// from one open database into another (SQLite to PostgreSQL, or back), in one
// transaction on the destination: all or nothing. An analysis is matched by
// its date, owner and lot, so a second copy changes nothing; the destination's
// coefficient and level tables become the source's. Pais, which no window
// shows or saves, is not copied.
Resultado copiarBase(TDMCommon& desde, TDMCommon& hasta, ResumenCopia& resumen);
