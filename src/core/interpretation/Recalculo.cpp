#include "interpretation/Recalculo.h"

#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <array>
#include <cmath>
#include <string_view>

namespace {

constexpr std::string_view kNombresTexto[] = {
#define DICTAGRO_NOMBRE(nombre) #nombre,
    DICTAGRO_TEXTOS(DICTAGRO_NOMBRE)
#undef DICTAGRO_NOMBRE
};

constexpr int textoLlamado(std::string_view nombre) {
    for (int i = 0; i < kNumTextos; ++i)
        if (kNombresTexto[i] == nombre) return i;
    return -1;
}

// The pieces of "[FaHa]*258*0.32": placeholders (a value text's name in
// brackets, as the templates read on paper) and the literals between them.
// Calls back with (literal, -1) or ({}, value text); false on a bad
// placeholder.
template <typename F> constexpr bool partir(std::string_view t, F&& pieza) {
    while (!t.empty()) {
        const size_t abre = t.find('[');
        if (abre != 0) {
            pieza(t.substr(0, abre), -1);
            if (abre == std::string_view::npos) return true;
            t.remove_prefix(abre);
        }
        const size_t cierra = t.find(']');
        if (cierra == std::string_view::npos) return false;
        const int texto = textoLlamado(t.substr(1, cierra - 1));
        if (texto < 0) return false;
        pieza(std::string_view{}, texto);
        t.remove_prefix(cierra + 1);
    }
    return true;
}

constexpr int cuantasPiezas(std::string_view plantilla) {
    int n = 0;
    partir(plantilla, [&n](std::string_view, int) { ++n; });
    return n;
}

} // namespace

struct Recalculo::Paso {
    enum class Accion : std::uint8_t {
        TextoDeEntrada,   // texto <- input
        FraccionGuardada, // texto <- input / 100; a fault ends the run of these only
        Evaluar,          // output <- template
        EvaluarATexto,    // texto <- template, no output
        TextoDeSalida,    // texto <- held output
        FactorBoro,       // output <- held output * 0.31
        Porcentaje,       // output <- 100 * difference / requirement; stops on a zero
    };
    Accion accion;
    std::uint8_t destino = 0; // output or value text
    std::uint8_t origen = 0;  // input or output
    std::uint8_t origen2 = 0; // requirement output of a percentage
    std::string_view plantilla = {};
    // Where the template's pieces start in kPiezas, and how many there are.
    std::uint16_t primera = 0;
    std::uint16_t piezas = 0;
};

namespace {

using Paso = Recalculo::Paso;
using A = Paso::Accion;

constexpr std::uint8_t indice(auto e) {
    return static_cast<std::uint8_t>(e);
}

// A template that names an unknown value text does not compile.
consteval std::string_view plantillaValida(std::string_view t) {
    if (!partir(t, [](std::string_view, int) {})) throw "unknown placeholder in template";
    return t;
}

consteval Paso deEntrada(TextoValor t, Entrada e) {
    return {A::TextoDeEntrada, indice(t), indice(e)};
}
consteval Paso fraccion(TextoValor t, Entrada e) {
    return {A::FraccionGuardada, indice(t), indice(e)};
}
consteval Paso evaluar(Salida s, std::string_view plantilla) {
    return {A::Evaluar, indice(s), 0, 0, plantillaValida(plantilla)};
}
consteval Paso evaluarATexto(TextoValor t, std::string_view plantilla) {
    return {A::EvaluarATexto, indice(t), 0, 0, plantillaValida(plantilla)};
}
consteval Paso deSalida(TextoValor t, Salida s) {
    return {A::TextoDeSalida, indice(t), indice(s)};
}
consteval Paso factorBoro(Salida s) {
    return {A::FactorBoro, indice(s), indice(s)};
}
consteval Paso porcentaje(Salida destino, Salida diferencia, Salida requerido) {
    return {A::Porcentaje, indice(destino), indice(diferencia), indice(requerido)};
}

using T = TextoValor;
using S = Salida;
using E = Entrada;

// The recalculation, step by step in its order; the numbers are those of the
// design's 34 steps.
constexpr Paso kDefinicion[] = {
    // 1 to 3: production and the extraction by the harvest.
    deEntrada(T::FaHa, E::Produccion_FaHa),
    evaluar(S::EC_P2O5, "[FaHa]*258*0.32*0.0012*2.34"),
    evaluar(S::EC_K2O_Ha, "[FaHa]*258*0.32*0.022*1.2"),
    evaluar(S::EC_MgO_Ha, "[FaHa]*258*0.32*0.0012*1.65"),
    deSalida(T::EC_P2O5, S::EC_P2O5),
    deSalida(T::EC_K2O_Ha, S::EC_K2O_Ha),
    deSalida(T::EC_MgO_Ha, S::EC_MgO_Ha),
    // 4 to 6: the soil, the formula as fractions, the materials.
    deEntrada(T::Acidez, E::RA_Acidez),
    deEntrada(T::Ca, E::RA_Calcio),
    deEntrada(T::P, E::RA_Fosforo),
    deEntrada(T::K, E::RA_Potasio),
    deEntrada(T::Mg, E::RA_Magnesio),
    fraccion(T::fN, E::FC_Nitrogeno),
    fraccion(T::fP2O5, E::FC_P2O5),
    fraccion(T::fK2O, E::FC_K2O),
    fraccion(T::fMgO, E::FC_MgO),
    fraccion(T::fB, E::FC_B2O3),
    deEntrada(T::PRNT, E::PRNT),
    deEntrada(T::FC_Sc_Kg, E::FC_Sc_Kg),
    deEntrada(T::NA_Sc_Kg, E::NA_Sc_Kg),
    deEntrada(T::CaCO3_Sc_Kg, E::CaCO3_Sc_Kg),
    // 7 to 11: the nutrients required.
    evaluar(S::NR_Nitrogeno, "IFF((3*[FaHa])+90>350,350,IFF((3*[FaHa])+90<150,150,(3*[FaHa])+90))"),
    evaluar(S::NR_P2O5,
            "IFF(IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/2,20-(2*[P])+(0.5*[FaHa]))"
            ">80,80,IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/2,20-(2*[P])+"
            "(0.5*[FaHa])))"),
    evaluar(S::NR_K2O,
            "IFF([K]<=0.7,IFF(IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.75),[EC_K2O_Ha]*0.75,"
            "(150-500*[K])+(2.5*[FaHa]))>350,350,IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*"
            "0.75),[EC_K2O_Ha]*0.75,(150-500*[K])+(2.5*[FaHa]))),IFF(IFF(((150-500*[K])+(2.5*["
            "FaHa]))<([EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*[FaHa]))>350,350,IFF(("
            "(150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*["
            "FaHa]))))"),
    evaluar(S::NR_MgO,
            "IFF(IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),[EC_MgO_Ha]*3,35-(40*[Mg])+(0.8*"
            "[FaHa]))>90,90,IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),[EC_MgO_Ha]*3,35-(40*"
            "[Mg])+(0.8*[FaHa])))"),
    evaluar(S::NR_B2O3, "IFF([FaHa]<20,4,(IFF((([FaHa]>=20) AND ([FaHa]<100)),[FaHa]*0.2,20)))"),
    factorBoro(S::NR_B2O3),
    // 12: the requirement texts, which formula generation reads later.
    deSalida(T::NR_Nitrogeno, S::NR_Nitrogeno),
    deSalida(T::NR_P2O5, S::NR_P2O5),
    deSalida(T::NR_K2O, S::NR_K2O),
    deSalida(T::NR_MgO, S::NR_MgO),
    deSalida(T::NR_B2O3, S::NR_B2O3),
    // 13 to 16: doses and sacks of the commercial formula.
    evaluar(S::FRFC_KgHa_K2O, "[NR_K2O]*100/[fK2O]/100"),
    evaluar(S::FRFC_KgHa_MgO, "(([NR_MgO]*100)/[fMgO])/100"),
    evaluar(S::FRFC_KgHa_Promedio,
            "(((([NR_K2O]*100)/[fK2O])/100)+((([NR_MgO]*100)/[fMgO])/100))/2"),
    deSalida(T::FRFC_KgHa_K2O, S::FRFC_KgHa_K2O),
    deSalida(T::FRFC_KgHa_MgO, S::FRFC_KgHa_MgO),
    deSalida(T::FRFC_KgHa_Promedio, S::FRFC_KgHa_Promedio),
    evaluar(S::FRFC_ScHa_K2O, "[FRFC_KgHa_K2O]/[FC_Sc_Kg]"),
    evaluar(S::FRFC_ScHa_MgO, "[FRFC_KgHa_MgO]/[FC_Sc_Kg]"),
    evaluar(S::FRFC_ScHa_Promedio, "[FRFC_KgHa_Promedio]/[FC_Sc_Kg]"),
    evaluar(S::FRFC_KgHa_Diferencia, "ABS([FRFC_KgHa_Promedio]-[FRFC_KgHa_K2O])"),
    // 17 to 19: what the K2O dose supplies, N to B, and its difference from
    // the requirement.
    evaluar(S::NR_OK2O_N, "[fN]*[FRFC_KgHa_K2O]"),
    evaluar(S::NR_OK2O_P2O5, "[fP2O5]*[FRFC_KgHa_K2O]"),
    evaluar(S::NR_OK2O_K2O, "[fK2O]*[FRFC_KgHa_K2O]"),
    evaluar(S::NR_OK2O_MgO, "[fMgO]*[FRFC_KgHa_K2O]"),
    evaluar(S::NR_OK2O_B2O3, "[fB]*[FRFC_KgHa_K2O]"),
    deSalida(T::NR_OK2O_N, S::NR_OK2O_N),
    deSalida(T::NR_OK2O_P2O5, S::NR_OK2O_P2O5),
    deSalida(T::NR_OK2O_K2O, S::NR_OK2O_K2O),
    deSalida(T::NR_OK2O_MgO, S::NR_OK2O_MgO),
    deSalida(T::NR_OK2O_B2O3, S::NR_OK2O_B2O3),
    evaluar(S::NR_DK2O_N, "[NR_OK2O_N]-[NR_Nitrogeno]"),
    evaluar(S::NR_DK2O_P2O5, "[NR_OK2O_P2O5]-[NR_P2O5]"),
    evaluar(S::NR_DK2O_K2O, "[NR_OK2O_K2O]-[NR_K2O]"),
    evaluar(S::NR_DK2O_MgO, "[NR_OK2O_MgO]-[NR_MgO]"),
    evaluar(S::NR_DK2O_B2O3, "[NR_OK2O_B2O3]-[NR_B2O3]"),
    // 20 to 22: the same for the MgO dose.
    evaluar(S::NR_OMgO_N, "[fN]*[FRFC_KgHa_MgO]"),
    evaluar(S::NR_OMgO_P2O5, "[fP2O5]*[FRFC_KgHa_MgO]"),
    evaluar(S::NR_OMgO_K2O, "[fK2O]*[FRFC_KgHa_MgO]"),
    evaluar(S::NR_OMgO_MgO, "[fMgO]*[FRFC_KgHa_MgO]"),
    evaluar(S::NR_OMgO_B2O3, "[fB]*[FRFC_KgHa_MgO]"),
    deSalida(T::NR_OMgO_N, S::NR_OMgO_N),
    deSalida(T::NR_OMgO_P2O5, S::NR_OMgO_P2O5),
    deSalida(T::NR_OMgO_K2O, S::NR_OMgO_K2O),
    deSalida(T::NR_OMgO_MgO, S::NR_OMgO_MgO),
    deSalida(T::NR_OMgO_B2O3, S::NR_OMgO_B2O3),
    evaluar(S::NR_DMgO_N, "[NR_OMgO_N]-[NR_Nitrogeno]"),
    evaluar(S::NR_DMgO_P2O5, "[NR_OMgO_P2O5]-[NR_P2O5]"),
    evaluar(S::NR_DMgO_K2O, "[NR_OMgO_K2O]-[NR_K2O]"),
    evaluar(S::NR_DMgO_MgO, "[NR_OMgO_MgO]-[NR_MgO]"),
    evaluar(S::NR_DMgO_B2O3, "[NR_OMgO_B2O3]-[NR_B2O3]"),
    // 23 to 25: the same for the mean dose.
    evaluar(S::NR_P_N, "[fN]*[FRFC_KgHa_Promedio]"),
    evaluar(S::NR_P_P2O5, "[fP2O5]*[FRFC_KgHa_Promedio]"),
    evaluar(S::NR_P_K2O, "[fK2O]*[FRFC_KgHa_Promedio]"),
    evaluar(S::NR_P_MgO, "[fMgO]*[FRFC_KgHa_Promedio]"),
    evaluar(S::NR_P_B2O3, "[fB]*[FRFC_KgHa_Promedio]"),
    deSalida(T::NR_P_N, S::NR_P_N),
    deSalida(T::NR_P_P2O5, S::NR_P_P2O5),
    deSalida(T::NR_P_K2O, S::NR_P_K2O),
    deSalida(T::NR_P_MgO, S::NR_P_MgO),
    deSalida(T::NR_P_B2O3, S::NR_P_B2O3),
    evaluar(S::NR_D_N, "[NR_P_N]-[NR_Nitrogeno]"),
    evaluar(S::NR_D_P2O5, "[NR_P_P2O5]-[NR_P2O5]"),
    evaluar(S::NR_D_K2O, "[NR_P_K2O]-[NR_K2O]"),
    evaluar(S::NR_D_MgO, "[NR_P_MgO]-[NR_MgO]"),
    evaluar(S::NR_D_B2O3, "[NR_P_B2O3]-[NR_B2O3]"),
    // 26 to 29: ammonium nitrate for a nitrogen shortfall.
    deSalida(T::NR_DK2O_N, S::NR_DK2O_N),
    deSalida(T::NR_DMgO_N, S::NR_DMgO_N),
    deSalida(T::NR_D_N, S::NR_D_N),
    evaluar(S::FRNA_KgHa_K2O, "IFF([NR_DK2O_N]>0,0,(ABS([NR_DK2O_N])*100)/33.5)"),
    evaluar(S::FRNA_KgHa_MgO, "IFF([NR_DMgO_N]>0,0,(ABS([NR_DMgO_N])*100)/33.5)"),
    evaluar(S::FRNA_KgHa_Promedio, "IFF([NR_D_N]>0,0,(ABS([NR_D_N])*100)/33.5)"),
    deSalida(T::FRNA_KgHa_K2O, S::FRNA_KgHa_K2O),
    deSalida(T::FRNA_KgHa_MgO, S::FRNA_KgHa_MgO),
    deSalida(T::FRNA_KgHa_Promedio, S::FRNA_KgHa_Promedio),
    evaluar(S::FRNA_ScHa_K2O, "[FRNA_KgHa_K2O]/[NA_Sc_Kg]"),
    evaluar(S::FRNA_ScHa_MgO, "[FRNA_KgHa_MgO]/[NA_Sc_Kg]"),
    evaluar(S::FRNA_ScHa_Promedio, "[FRNA_KgHa_Promedio]/[NA_Sc_Kg]"),
    // 30 to 33: liming.
    evaluarATexto(T::S4, "[Acidez]+[Ca]+[K]+[Mg]"),
    evaluarATexto(T::S3, "[Ca]+[K]+[Mg]"),
    evaluar(S::KgCaCO3_Ha,
            "IFF(IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000 > 4000,4000,(([S4])*(80-(100*("
            "[S3])/([S4])))/[PRNT])*1000) < 0,0,IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000"
            " > 4000,4000,( ([S4]) * (80-(100*([S3])/([S4]))) /[PRNT])*1000   ) )"),
    deSalida(T::KgCaCO3_Ha, S::KgCaCO3_Ha),
    evaluar(S::ScHa, "[KgCaCO3_Ha]/[CaCO3_Sc_Kg]"),
    // 34: the percentage differences, N to MgO (none for boron).
    porcentaje(S::NR_Dif_N, S::NR_D_N, S::NR_Nitrogeno),
    porcentaje(S::NR_Dif_P2O5, S::NR_D_P2O5, S::NR_P2O5),
    porcentaje(S::NR_Dif_K2O, S::NR_D_K2O, S::NR_K2O),
    porcentaje(S::NR_Dif_MgO, S::NR_D_MgO, S::NR_MgO),
};
constexpr size_t kNumPasos = std::size(kDefinicion);

constexpr int kNumPiezas = [] {
    int n = 0;
    for (const Paso& p : kDefinicion)
        n += cuantasPiezas(p.plantilla);
    return n;
}();

// A piece of a template: a literal, or the value text that replaces its
// placeholder.
struct Pieza {
    std::string_view literal;
    int texto = -1;
};

// The templates split once, at compile time, into one run of pieces.
struct Tabla {
    std::array<Paso, kNumPasos> pasos{};
    std::array<Pieza, kNumPiezas> piezas{};
};
constexpr Tabla kTabla = [] {
    Tabla t;
    std::uint16_t n = 0;
    for (size_t i = 0; i < kNumPasos; ++i) {
        Paso p = kDefinicion[i];
        p.primera = n;
        partir(p.plantilla, [&](std::string_view literal, int texto) {
            t.piezas[n++] = {literal, texto};
        });
        p.piezas = static_cast<std::uint16_t>(n - p.primera);
        t.pasos[i] = p;
    }
    return t;
}();

} // namespace

Recalculo::Recalculo() {
    // The recommendation texts take a few hundred units; a text that ran away
    // must fail within milliseconds, not hold the keystroke that started it.
    F_.setInstructionBudget(kPresupuestoTexto);
    restablecer();
}

void Recalculo::restablecer() {
    for (const CampoEntrada& c : Campos::entradas())
        entradas_[indice(c.id)] = c.defecto;
}

void Recalculo::aplicar(const Cambio& c) {
    setEntrada(c.entrada, c.valor);
    Recalcular();
}

std::string Recalculo::textoMostrado(Salida s) const {
    return DisplayFormat::formatFloat(Campos::de(s).formato, valor(s));
}

void Recalculo::ponerTexto(TextoValor t, double v) {
    std::string& destino = textos_[indice(t)];
    destino.clear();
    NumberText::appendFloatText(destino, v);
}

void Recalculo::evaluar(const Paso& p, std::string& resultado) {
    expresion_.clear();
    for (int i = p.primera; i < p.primera + p.piezas; ++i) {
        const Pieza& pieza = kTabla.piezas[i];
        if (pieza.texto < 0)
            expresion_.append(pieza.literal);
        else
            expresion_.append(textos_[pieza.texto]);
    }
    F_.EvaluateText(expresion_, 0, {}, {}, resultado);
    ++evaluaciones_;
    if (alEvaluar) {
        std::string_view destino = p.accion == Paso::Accion::EvaluarATexto
                                       ? kNombresTexto[p.destino]
                                       : Campos::salidas()[p.destino].nombre;
        alEvaluar(destino, expresion_, resultado);
    }
}

void Recalculo::Recalcular() {
    evaluaciones_ = 0;
    bool fraccionesCortadas = false;
    for (const Paso& p : kTabla.pasos) {
        switch (p.accion) {
        case A::TextoDeEntrada:
            ponerTexto(static_cast<TextoValor>(p.destino), entradas_[p.origen]);
            break;
        case A::FraccionGuardada: {
            if (fraccionesCortadas) break;
            double f = entradas_[p.origen] / 100;
            // The fractions have a guard of their own: a fault ends only them,
            // and the texts not yet made keep their previous contents.
            if (!std::isfinite(f)) {
                fraccionesCortadas = true;
                break;
            }
            ponerTexto(static_cast<TextoValor>(p.destino), f);
            break;
        }
        case A::Evaluar: {
            Valor& v = salidas_[p.destino];
            evaluar(p, v.texto);
            // The evaluator always answers with a number text.
            v.valor = NumberText::textToFloat(v.texto).value_or(0);
            break;
        }
        case A::EvaluarATexto:
            evaluar(p, textos_[p.destino]);
            break;
        case A::TextoDeSalida:
            // The held text is the evaluator's 15-digit text, which is exactly
            // what the number it holds writes back as.
            textos_[p.destino] = salidas_[p.origen].texto;
            break;
        case A::FactorBoro: {
            Valor& v = salidas_[p.destino];
            v.valor = salidas_[p.origen].valor * 0.31;
            v.texto = NumberText::floatToText(v.valor);
            break;
        }
        case A::Porcentaje: {
            double requerido = salidas_[p.origen2].valor;
            double q = salidas_[p.origen].valor / requerido;
            Valor& v = salidas_[p.destino];
            // Without a requirement there is no percentage: 0, like every
            // other output of that column, rather than the previous run's
            // value; the later percentages are still made.
            double leido = 0;
            if (requerido != 0 && std::isfinite(q))
                leido = NumberText::textToFloat(NumberText::floatToText(q)).value_or(0);
            v.valor = std::isfinite(leido * 100) ? leido * 100 : 0;
            v.texto = NumberText::floatToText(v.valor);
            break;
        }
        }
    }
}

void interpretar(Recalculo& r, std::span<const Cambio> cambios) {
    r.restablecer();
    r.Recalcular();
    for (const Cambio& c : cambios)
        r.aplicar(c);
}

void interpretarUnaVez(Recalculo& r, std::span<const Cambio> cambios) {
    r.restablecer();
    for (const Cambio& c : cambios)
        r.setEntrada(c.entrada, c.valor);
    bool finitas = true;
    for (const CampoEntrada& e : Campos::entradas())
        finitas = finitas && std::isfinite(r.entrada(e.id));
    if (finitas)
        r.Recalcular();
    else
        interpretar(r, cambios);
}
