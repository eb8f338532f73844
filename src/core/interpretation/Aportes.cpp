/*
 * Copies a recalculation's requirement outputs and three of its balance rows into a Tabla, filling
 * one nutrient column at a time.
 */
#include "interpretation/Aportes.h"

#include "interpretation/Recalculo.h"

namespace Aportes {

Tabla de(const Recalculo& r) {
    using S = Salida;
    constexpr S requerido[] = {S::NR_Nitrogeno, S::NR_P2O5, S::NR_K2O, S::NR_MgO, S::NR_B2O3};
    // The rows follow kDosisNombre: OK2O is the K2O optimum, OMgO the MgO optimum and P the mean.
    constexpr S aportado[kDosis][kNutrientes] = {
        {S::NR_OK2O_N, S::NR_OK2O_P2O5, S::NR_OK2O_K2O, S::NR_OK2O_MgO, S::NR_OK2O_B2O3},
        {S::NR_OMgO_N, S::NR_OMgO_P2O5, S::NR_OMgO_K2O, S::NR_OMgO_MgO, S::NR_OMgO_B2O3},
        {S::NR_P_N, S::NR_P_P2O5, S::NR_P_K2O, S::NR_P_MgO, S::NR_P_B2O3}};
    Tabla t;
    for (int n = 0; n < kNutrientes; ++n) {
        t.requerido[n] = r.valor(requerido[n]);
        for (int d = 0; d < kDosis; ++d)
            t.aportado[d][n] = r.valor(aportado[d][n]);
    }
    return t;
}

} // namespace Aportes
