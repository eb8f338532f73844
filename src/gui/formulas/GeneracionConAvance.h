#pragma once

#include "formulation/GeneracionFormulas.h"

#include <QString>

class QWidget;
class TTablaFormulas;

// The dose loop under a progress dialog with "Cancelar", which appears when
// the generation lasts. The table takes the new rows at once when the loop
// ends (a fault keeps those found before it); a cancelled generation leaves
// the table as it was.
ResultadoGeneracion generarConAvance(const ParametrosGeneracion& p,
                                     const TextosRequeridos& requeridos,
                                     const TMatrizCoeficientes& urea,
                                     const TMatrizCoeficientes& nitrato, TTablaFormulas& tabla,
                                     QWidget* padre);

// What the user is told after a cancelled generation.
QString textoGeneracionCancelada();
