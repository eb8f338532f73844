#pragma once

#include "formulation/Coeficientes.h"
#include "interpretation/Recalculo.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Candidate commercial formulas: for a dose, the grade that delivers the
// required nutrients and the raw materials that make 100 kg of it. Plain C++;
// the tables the windows show are models over the rows appended here.

// One row of MTFormulas or MTMatPri, the 18 fields in their order. Raw
// materials in kg per 100 kg of formula.
struct FilaFormula {
    double Dosis = 0, N = 0, P2O5 = 0, K2O = 0, MgO = 0, B = 0;
    double ExtraN = 0, ExtraNIA = 0, Relleno = 0;
    double Urea = 0, NIA = 0, KCL = 0, KMAG = 0, DAP = 0, MAP = 0, Borato = 0, Kieserita = 0;
    double Total = 0;
};

inline constexpr int kCamposFormula = 18;
// Field names in order, as the tables and their consumers know them.
extern const std::array<std::string_view, kCamposFormula> kNombresCamposFormula;
// Field i of a row, in the order of kNombresCamposFormula.
double Campo(const FilaFormula& f, int i);

enum class FuenteNitrogeno { Urea = 0, NitratoDeAmonio = 1 };
enum class Recomendacion { ConExtraNitrogenada = 0, SoloFormulaCompleta = 1 };

// Receives the accepted candidates (MTFormulas or MTMatPri).
class DestinoFormulas {
public:
    virtual ~DestinoFormulas() = default;
    virtual void AgregarFila(const FilaFormula& fila) = 0;
};

// The arguments of one candidate. The required N (the value text [NR_Nitrogeno]
// of the last recalculation) feeds the extra nitrogen.
struct PedidoFormula {
    int dosis = 0;
    FuenteNitrogeno fuente = FuenteNitrogeno::Urea;
    double N = 0, P2O5 = 0, K2O = 0, MgO = 0, B = 0; // grades, %
    double Zn = 0, S = 0;
    double maximoRelleno = 100;
    Recomendacion recomendacion = Recomendacion::ConExtraNitrogenada;
    bool pruebaRelleno = true;
    std::string_view textoRequeridoN;
};

// Computes one candidate with the coefficients of its nitrogen source and,
// when it passes the filler test, appends it. False when an arithmetic fault
// (a zero divisor, an overflow) stopped it: nothing was appended.
bool CalcularFormula(const PedidoFormula& pedido, const TMatrizCoeficientes& urea,
                     const TMatrizCoeficientes& nitrato, DestinoFormulas& destino);

struct ParametrosGeneracion {
    double porcentajeRelleno = 5.0;
    double incremento = 10;
    Recomendacion recomendacion = Recomendacion::ConExtraNitrogenada;
    FuenteNitrogeno fuente = FuenteNitrogeno::Urea;
    double dosisBaja = 400;
    double dosisAlta = 1500;
};

// The five requirement value texts of the last recalculation.
struct TextosRequeridos {
    std::string N, P2O5, K2O, MgO, B;
};
TextosRequeridos TextosRequeridosDe(const Recalculo& r);

// The dose loop: one candidate per dose from the lower to the upper dose by
// the increment (each truncated to an integer). The first arithmetic fault
// ends it silently, keeping the rows already appended. An increment below 1
// would never end and generates nothing. Returns the number of doses tried.
int GenerarFormulas(const ParametrosGeneracion& p, const TextosRequeridos& requeridos,
                    const TMatrizCoeficientes& urea, const TMatrizCoeficientes& nitrato,
                    DestinoFormulas& destino);

// The grade of the row with the least filler (the first on a tie), in the
// order N, P2O5, K2O, MgO, B; all 0 without rows.
std::array<double, 5> FormulaSugerida(const std::vector<FilaFormula>& filas);
