#pragma once

#include "evaluator/formula.h"
#include "interpretation/Campos.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// The value texts: every value that enters a later expression, in number-text
// form, kept from one recalculation to the next.
#define DICTAGRO_TEXTOS(X)                                                                         \
    X(FaHa)                                                                                        \
    X(EC_P2O5)                                                                                     \
    X(EC_K2O_Ha)                                                                                   \
    X(EC_MgO_Ha)                                                                                   \
    X(Acidez)                                                                                      \
    X(Ca)                                                                                          \
    X(P)                                                                                           \
    X(K)                                                                                           \
    X(Mg)                                                                                          \
    X(fN)                                                                                          \
    X(fP2O5)                                                                                       \
    X(fK2O)                                                                                        \
    X(fMgO)                                                                                        \
    X(fB)                                                                                          \
    X(PRNT)                                                                                        \
    X(FC_Sc_Kg)                                                                                    \
    X(NA_Sc_Kg)                                                                                    \
    X(CaCO3_Sc_Kg)                                                                                 \
    X(NR_Nitrogeno)                                                                                \
    X(NR_P2O5)                                                                                     \
    X(NR_K2O)                                                                                      \
    X(NR_MgO)                                                                                      \
    X(NR_B2O3)                                                                                     \
    X(FRFC_KgHa_K2O)                                                                               \
    X(FRFC_KgHa_MgO)                                                                               \
    X(FRFC_KgHa_Promedio)                                                                          \
    X(NR_OK2O_N)                                                                                   \
    X(NR_OK2O_P2O5)                                                                                \
    X(NR_OK2O_K2O)                                                                                 \
    X(NR_OK2O_MgO)                                                                                 \
    X(NR_OK2O_B2O3)                                                                                \
    X(NR_OMgO_N)                                                                                   \
    X(NR_OMgO_P2O5)                                                                                \
    X(NR_OMgO_K2O)                                                                                 \
    X(NR_OMgO_MgO)                                                                                 \
    X(NR_OMgO_B2O3)                                                                                \
    X(NR_P_N)                                                                                      \
    X(NR_P_P2O5)                                                                                   \
    X(NR_P_K2O)                                                                                    \
    X(NR_P_MgO)                                                                                    \
    X(NR_P_B2O3)                                                                                   \
    X(NR_DK2O_N)                                                                                   \
    X(NR_DMgO_N)                                                                                   \
    X(NR_D_N)                                                                                      \
    X(FRNA_KgHa_K2O)                                                                               \
    X(FRNA_KgHa_MgO)                                                                               \
    X(FRNA_KgHa_Promedio)                                                                          \
    X(KgCaCO3_Ha)                                                                                  \
    X(S4)                                                                                          \
    X(S3)

enum class TextoValor : std::uint8_t {
#define DICTAGRO_ENUM(nombre) nombre,
    DICTAGRO_TEXTOS(DICTAGRO_ENUM)
#undef DICTAGRO_ENUM
};

inline constexpr int kNumTextos = 0
#define DICTAGRO_CUENTA(nombre) +1
    DICTAGRO_TEXTOS(DICTAGRO_CUENTA)
#undef DICTAGRO_CUENTA
    ;

// One value typed into an input.
struct Cambio {
    Entrada entrada;
    double valor;
};

// The interpretation of one analysis: the 20 inputs, the 57 outputs and the
// value texts, and the recalculation that turns the first into the others by
// building expression texts and evaluating them.
class Recalculo {
public:
    // Inputs at their defaults, outputs at 0, value texts empty.
    Recalculo();
    // The inputs back to their declared defaults; the outputs and value texts
    // keep what the last recalculation left.
    void restablecer();
    // A typed value as the window takes it: the input, then one recalculation.
    void aplicar(const Cambio& c);

    double entrada(Entrada e) const { return entradas_[static_cast<int>(e)]; }
    void setEntrada(Entrada e, double valor) { entradas_[static_cast<int>(e)] = valor; }

    // The number an output holds, and what it shows through its display format.
    double valor(Salida s) const { return salidas_[static_cast<int>(s)].valor; }
    std::string textoMostrado(Salida s) const;
    // The number text of the held value (the result text as the evaluator gave it).
    const std::string& texto(Salida s) const { return salidas_[static_cast<int>(s)].texto; }

    // A value text of the last recalculation; empty before the first one.
    const std::string& textoValor(TextoValor t) const { return textos_[static_cast<int>(t)]; }

    // Runs the 34 steps in their order. Outputs and value texts that a run
    // does not reach keep what the previous run left.
    void Recalcular();

    // How many expression texts the last run evaluated (55 for a full run).
    int evaluaciones() const { return evaluaciones_; }

    TKalkoFormula& F() { return F_; }
    // The evaluator's budget for each text of a recalculation.
    static constexpr uint64_t kPresupuestoTexto = 1'000'000;

    // Sees every expression text as it is evaluated, with the name of what
    // receives the result (an output's component name or a value text's
    // placeholder name) and the result; for the benchmarks and diagnostics.
    std::function<void(std::string_view destino, std::string_view expresion,
                       std::string_view resultado)>
        alEvaluar;

    struct Paso;

private:
    struct Valor {
        std::string texto = "0";
        double valor = 0;
    };

    void evaluar(const Paso& p, std::string& resultado);
    void ponerTexto(TextoValor t, double v);

    TKalkoFormula F_;
    std::array<double, kNumEntradas> entradas_{};
    std::array<Valor, kNumSalidas> salidas_{};
    std::array<std::string, kNumTextos> textos_{};
    std::string expresion_; // reused buffer: no allocation per expression
    int evaluaciones_ = 0;
};

// Starts as the window does (the inputs at their defaults, one recalculation
// when it is first shown), then applies each change in order.
void interpretar(Recalculo& r, std::span<const Cambio> cambios);

// The same state as interpretar(r, cambios), for one recalculation instead of
// one a change. While every input is finite, a run writes every value text
// before any step reads it and writes the same outputs whatever came before,
// so the last run depends on the final inputs alone. With a non-finite input
// a fraction is cut and keeps an earlier run's text: then every change is
// replayed as interpretar does.
void interpretarUnaVez(Recalculo& r, std::span<const Cambio> cambios);
