#pragma once

#include "formulation/Coeficientes.h"
#include "interpretation/Recalculo.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Candidate commercial formulas: for a dose, the grade that delivers the
// required nutrients and the raw materials that make 100 kg of it. Plain C++;
// the tables the windows show are models over the rows appended here.

// The 18 fields of a row of MTFormulas or MTMatPri, in their order: declared
// once here and expanded into the row, the field enum and the field names.
// Raw materials in kg per 100 kg of formula.
#define DICTAGRO_CAMPOS_FORMULA(X)                                                                 \
    X(Dosis)                                                                                       \
    X(N)                                                                                           \
    X(P2O5)                                                                                        \
    X(K2O)                                                                                         \
    X(MgO)                                                                                         \
    X(B)                                                                                           \
    X(ExtraN)                                                                                      \
    X(ExtraNIA)                                                                                    \
    X(Relleno)                                                                                     \
    X(Urea)                                                                                        \
    X(NIA)                                                                                         \
    X(KCL)                                                                                         \
    X(KMAG)                                                                                        \
    X(DAP)                                                                                         \
    X(MAP)                                                                                         \
    X(Borato)                                                                                      \
    X(Kieserita)                                                                                   \
    X(Total)

struct FilaFormula {
#define DICTAGRO_MIEMBRO(nombre) double nombre = 0;
    DICTAGRO_CAMPOS_FORMULA(DICTAGRO_MIEMBRO)
#undef DICTAGRO_MIEMBRO
};

enum class CampoFormula : int {
#define DICTAGRO_ENUM(nombre) nombre,
    DICTAGRO_CAMPOS_FORMULA(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

inline constexpr int kCamposFormula = 18;
static_assert(sizeof(FilaFormula) == kCamposFormula * sizeof(double) &&
              int(CampoFormula::Total) == kCamposFormula - 1);

// Field names in order, as the tables and their consumers know them.
inline constexpr std::array<std::string_view, kCamposFormula> kNombresCamposFormula = {
#define DICTAGRO_NOMBRE(nombre) #nombre,
    DICTAGRO_CAMPOS_FORMULA(DICTAGRO_NOMBRE)
#undef DICTAGRO_NOMBRE
};
// Field i of a row, in the order of kNombresCamposFormula.
double campo(const FilaFormula& f, int i);
inline double campo(const FilaFormula& f, CampoFormula c) {
    return campo(f, static_cast<int>(c));
}

// The five nutrients of a formula's grade, in the order the windows, the
// report and the CLI list them.
enum class Nutriente : int { N, P2O5, K2O, MgO, B };
inline constexpr int kNumNutrientes = 5;
// A grade (or a requirement) by nutrient, in %.
using GradosFormula = std::array<double, kNumNutrientes>;
inline double& grado(GradosFormula& g, Nutriente n) {
    return g[static_cast<std::size_t>(n)];
}
// The main window's formula inputs, by nutrient.
inline constexpr std::array<Entrada, kNumNutrientes> kEntradasFormula = {
    Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O, Entrada::FC_MgO, Entrada::FC_B2O3};

// The grade of a row (its N, P2O5, K2O, MgO, B).
GradosFormula gradosDe(const FilaFormula& f);

enum class FuenteNitrogeno { Urea = 0, NitratoDeAmonio = 1 };
enum class Recomendacion { ConExtraNitrogenada = 0, SoloFormulaCompleta = 1 };

// Receives the accepted candidates (MTFormulas or MTMatPri).
class DestinoFormulas {
public:
    virtual ~DestinoFormulas() = default;
    virtual void agregarFila(const FilaFormula& fila) = 0;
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

// The request of "Materias Primas en FC": the typed formula's raw materials at
// dose 0, without the filler test, the extra nitrogen from the required N of
// the recalculation `r` (which must outlive the request).
PedidoFormula pedidoMateriasPrimas(const GradosFormula& formula, FuenteNitrogeno fuente,
                                   const Recalculo& r);
// The formula typed in the inputs of a recalculation.
GradosFormula formulaEscrita(const Recalculo& r);

// What became of one candidate: appended, left out by the filler test (the
// materials weigh more than 100 kg, or leave more filler than the maximum),
// or stopped by an arithmetic fault (a zero divisor, an overflow).
enum class Desenlace { Agregada, RellenoNegativo, RellenoExcedido, Fallo };
struct Candidato {
    Desenlace desenlace = Desenlace::Fallo;
    double relleno = 0; // 100 - Sum; 0 after a fault
};

// Computes one candidate with the coefficients of its nitrogen source and,
// when it passes the filler test, appends it. Nothing is appended after a
// fault.
Candidato EvaluarCandidato(const PedidoFormula& pedido, const TMatrizCoeficientes& urea,
                           const TMatrizCoeficientes& nitrato, DestinoFormulas& destino);
// The same, false when an arithmetic fault stopped it.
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
    const std::string& texto(Nutriente n) const;
};
TextosRequeridos textosRequeridosDe(const Recalculo& r);

// How a generation went: enough to say why it gave no rows.
struct ResultadoGeneracion {
    long long dosisBaja = 0, dosisAlta = 0, incremento = 0; // as tried, truncated
    double maximoRelleno = 0;
    long long probadas = 0;        // doses tried
    long long agregadas = 0;       // rows appended
    long long rellenoNegativo = 0; // left out: the materials weigh over 100 kg
    long long rellenoExcedido = 0; // left out: more filler than the maximum
    // The least filler of those over the maximum, and the first dose giving it.
    double menorRellenoExcedido = 0;
    long long dosisMenorRellenoExcedido = 0;
    bool fallo = false; // an arithmetic fault ended the loop at dosisFallo
    long long dosisFallo = 0;
    bool cancelada = false; // the progress callback stopped it
};

// Asked every few hundred doses and after the last with the doses tried so
// far and the doses the loop will try; returning false stops the generation.
using AvanceGeneracion = std::function<bool(long long probadas, long long total)>;

// The doses the loop tries with these parameters (0 for an increment below 1).
long long dosisAProbar(const ParametrosGeneracion& p);

// The dose loop: one candidate per dose from the lower to the upper dose by
// the increment (each truncated to an integer). The first arithmetic fault
// ends it, keeping the rows already appended. An increment below 1 would
// never end and generates nothing. A stop asked by `avance` keeps the rows
// appended so far in `destino`: the caller decides what to do with them.
ResultadoGeneracion GenerarFormulas(const ParametrosGeneracion& p,
                                    const TextosRequeridos& requeridos,
                                    const TMatrizCoeficientes& urea,
                                    const TMatrizCoeficientes& nitrato, DestinoFormulas& destino,
                                    const AvanceGeneracion& avance);
// The same without progress; returns the number of doses tried.
int GenerarFormulas(const ParametrosGeneracion& p, const TextosRequeridos& requeridos,
                    const TMatrizCoeficientes& urea, const TMatrizCoeficientes& nitrato,
                    DestinoFormulas& destino);

// Why a generation gave no rows, or stopped at a fault before its last dose,
// as the sentence to show (UTF-8): which limit left every candidate out.
// Empty when there is nothing to explain (rows found, or cancelled).
std::string motivoGeneracion(const ResultadoGeneracion& r);

// Why the raw materials of the typed formula (the rows of MTMatPri) cannot be
// used, as the sentence to show (UTF-8): no row (a fault) or a negative
// filler, which means the grade cannot be made from these materials. Empty
// when the row is fine.
std::string motivoMateriasPrimas(const std::vector<FilaFormula>& filas);

// An increment below 1 would never end the dose loop.
inline bool incrementoValido(double incremento) {
    return incremento >= 1;
}

// The dose loop reads each dose and the increment as integers below
// kLimiteDosis in magnitude (a value beyond reads as 0); a run without a
// window to cancel it tries at most kMaxDosisGeneradas doses.
inline constexpr double kLimiteDosis = 2e9;
inline constexpr long long kMaxDosisGeneradas = 100000;
// Why dictagro-cli refuses the doses and increment of p, as the message to
// show (UTF-8, naming its options); empty when they can be honoured.
std::string errorLimitesGeneracion(const ParametrosGeneracion& p);

// The four value texts of the parameters dialog, in its order.
struct TextosParametros {
    std::string porcentajeRelleno, incremento, dosisDesde, dosisHasta;
};
// What keeps the parameters from being used, as the message to show (UTF-8):
// a field empty or only a sign or a point ("Falta el valor de ..."), not a
// number ("El valor de ... no es un número."), or an increment below 1.
// Empty when they can be used.
std::string errorParametros(const TextosParametros& t);
// The parameters the texts stand for, read as the inputs read them.
ParametrosGeneracion parametrosDe(const TextosParametros& t, Recomendacion recomendacion,
                                  FuenteNitrogeno fuente);

// The grade of the row with the least filler (the first on a tie), in the
// order N, P2O5, K2O, MgO, B; all 0 without rows.
GradosFormula FormulaSugerida(const std::vector<FilaFormula>& filas);
