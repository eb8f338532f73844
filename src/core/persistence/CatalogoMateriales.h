#pragma once

#include "costs/Materiales.h"
#include "persistence/Resultado.h"

#include <vector>

class TDMCommon;

// The raw-material catalogue of the database (Materias_Primas).

// Every row in IdMaterial order. A read-only file older than the catalogue
// has none: every price is then unknown.
Resultado leerCatalogo(TDMCommon& dm, std::vector<Material>& catalogo);

// Writes the price, its date, the availability and the bounds of the row
// m.idMaterial, once errorMaterial accepts m, its bounds are at most 1000 kg
// per tonne and the date (yyyy-mm-dd or empty) is a real day; otherwise that
// message is the error and nothing is written. The name and the contents are the catalogue's own
// and stay.
Resultado guardarMaterial(TDMCommon& dm, const Material& m);

// The currency symbol costs are shown with (a user setting; "₡" by default).
QString monedaCostos();
void guardarMonedaCostos(const QString& simbolo);
