#include "interpretation/Recalculo.h"

#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kNombresTexto[] = {
#define DICTAGRO_NOMBRE(nombre) #nombre,
    DICTAGRO_TEXTOS(DICTAGRO_NOMBRE)
#undef DICTAGRO_NOMBRE
};

// A template: literal pieces and value-text placeholders, alternating.
struct Pieza {
    std::string literal;
    int texto = -1; // index into the value texts; -1 for a literal
};
using Plantilla = std::vector<Pieza>;

// Splits "[FaHa]*258*0.32" into its pieces. The templates are written with
// their placeholders in brackets, as they read on paper.
Plantilla Partir(std::string_view t) {
    Plantilla p;
    while (!t.empty()) {
        size_t abre = t.find('[');
        if (abre != 0) {
            p.push_back({std::string(t.substr(0, abre))});
            if (abre == std::string_view::npos) break;
            t.remove_prefix(abre);
        }
        size_t cierra = t.find(']');
        std::string_view nombre = t.substr(1, cierra - 1);
        int indice = -1;
        for (int i = 0; i < kNumTextos; ++i)
            if (kNombresTexto[i] == nombre) indice = i;
        if (indice < 0 || cierra == std::string_view::npos)
            throw std::logic_error("unknown placeholder in template");
        p.push_back({{}, indice});
        t.remove_prefix(cierra + 1);
    }
    return p;
}

// The five columns of the balance rows: suffix, fraction text, requirement
// output and requirement text.
struct Columna {
    std::string_view sufijo;
    TextoValor fraccion;
    Salida requerido;
    TextoValor textoRequerido;
};
constexpr Columna kColumnas[] = {
    {"N", TextoValor::fN, Salida::NR_Nitrogeno, TextoValor::NR_Nitrogeno},
    {"P2O5", TextoValor::fP2O5, Salida::NR_P2O5, TextoValor::NR_P2O5},
    {"K2O", TextoValor::fK2O, Salida::NR_K2O, TextoValor::NR_K2O},
    {"MgO", TextoValor::fMgO, Salida::NR_MgO, TextoValor::NR_MgO},
    {"B2O3", TextoValor::fB, Salida::NR_B2O3, TextoValor::NR_B2O3},
};

Salida SalidaLlamada(std::string_view prefijo, std::string_view sufijo) {
    std::string nombre = "cxceInt";
    nombre.append(prefijo).append(sufijo);
    auto s = Campos::BuscarSalida(nombre);
    if (!s) throw std::logic_error("unknown output in step table");
    return *s;
}

TextoValor TextoLlamado(std::string_view prefijo, std::string_view sufijo) {
    std::string nombre(prefijo);
    nombre.append(sufijo);
    for (int i = 0; i < kNumTextos; ++i)
        if (kNombresTexto[i] == nombre) return static_cast<TextoValor>(i);
    throw std::logic_error("unknown value text in step table");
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
    int destino = 0; // output or value text
    int origen = 0;  // input or output
    int origen2 = 0; // requirement output of a percentage
    Plantilla plantilla = {};
};

namespace {

using Paso = Recalculo::Paso;
using A = Paso::Accion;

int I(auto e) {
    return static_cast<int>(e);
}

Paso DeEntrada(TextoValor t, Entrada e) {
    return {A::TextoDeEntrada, I(t), I(e)};
}
Paso Fraccion(TextoValor t, Entrada e) {
    return {A::FraccionGuardada, I(t), I(e)};
}
Paso Evaluar(Salida s, std::string_view plantilla) {
    return {A::Evaluar, I(s), 0, 0, Partir(plantilla)};
}
Paso DeSalida(TextoValor t, Salida s) {
    return {A::TextoDeSalida, I(t), I(s)};
}

std::vector<Paso> ConstruirPasos() {
    std::vector<Paso> p;
    // 1 to 3: production and the extraction by the harvest.
    p.push_back(DeEntrada(TextoValor::FaHa, Entrada::Produccion_FaHa));
    p.push_back(Evaluar(Salida::EC_P2O5, "[FaHa]*258*0.32*0.0012*2.34"));
    p.push_back(Evaluar(Salida::EC_K2O_Ha, "[FaHa]*258*0.32*0.022*1.2"));
    p.push_back(Evaluar(Salida::EC_MgO_Ha, "[FaHa]*258*0.32*0.0012*1.65"));
    p.push_back(DeSalida(TextoValor::EC_P2O5, Salida::EC_P2O5));
    p.push_back(DeSalida(TextoValor::EC_K2O_Ha, Salida::EC_K2O_Ha));
    p.push_back(DeSalida(TextoValor::EC_MgO_Ha, Salida::EC_MgO_Ha));
    // 4 to 6: the soil, the formula as fractions, the materials.
    p.push_back(DeEntrada(TextoValor::Acidez, Entrada::RA_Acidez));
    p.push_back(DeEntrada(TextoValor::Ca, Entrada::RA_Calcio));
    p.push_back(DeEntrada(TextoValor::P, Entrada::RA_Fosforo));
    p.push_back(DeEntrada(TextoValor::K, Entrada::RA_Potasio));
    p.push_back(DeEntrada(TextoValor::Mg, Entrada::RA_Magnesio));
    p.push_back(Fraccion(TextoValor::fN, Entrada::FC_Nitrogeno));
    p.push_back(Fraccion(TextoValor::fP2O5, Entrada::FC_P2O5));
    p.push_back(Fraccion(TextoValor::fK2O, Entrada::FC_K2O));
    p.push_back(Fraccion(TextoValor::fMgO, Entrada::FC_MgO));
    p.push_back(Fraccion(TextoValor::fB, Entrada::FC_B2O3));
    p.push_back(DeEntrada(TextoValor::PRNT, Entrada::PRNT));
    p.push_back(DeEntrada(TextoValor::FC_Sc_Kg, Entrada::FC_Sc_Kg));
    p.push_back(DeEntrada(TextoValor::NA_Sc_Kg, Entrada::NA_Sc_Kg));
    p.push_back(DeEntrada(TextoValor::CaCO3_Sc_Kg, Entrada::CaCO3_Sc_Kg));
    // 7 to 11: the nutrients required.
    p.push_back(Evaluar(Salida::NR_Nitrogeno,
                        "IFF((3*[FaHa])+90>350,350,IFF((3*[FaHa])+90<150,150,(3*[FaHa])+90))"));
    p.push_back(Evaluar(Salida::NR_P2O5,
                        "IFF(IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/2,20-(2*[P])+"
                        "(0.5*[FaHa]))>80,80,IFF((20-(2*[P])+(0.5*[FaHa]))<([EC_P2O5]/2),[EC_P2O5]/"
                        "2,20-(2*[P])+(0.5*[FaHa])))"));
    p.push_back(Evaluar(
        Salida::NR_K2O,
        "IFF([K]<=0.7,IFF(IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.75),[EC_K2O_Ha]*0.75,("
        "150-500*[K])+(2.5*[FaHa]))>350,350,IFF(((150-500*[K])+(2.5*[FaHa]))<([EC_K2O_Ha]*0.75),"
        "[EC_K2O_Ha]*0.75,(150-500*[K])+(2.5*[FaHa]))),IFF(IFF(((150-500*[K])+(2.5*[FaHa]))<(["
        "EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*[FaHa]))>350,350,IFF(((150-500*[K])+("
        "2.5*[FaHa]))<([EC_K2O_Ha]*0.5),[EC_K2O_Ha]*0.5,(150-500*[K])+(2.5*[FaHa]))))"));
    p.push_back(Evaluar(Salida::NR_MgO,
                        "IFF(IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),[EC_MgO_Ha]*3,35-(40*"
                        "[Mg])+(0.8*[FaHa]))>90,90,IFF((35-(40*[Mg])+(0.8*[FaHa]))<([EC_MgO_Ha]*3),"
                        "[EC_MgO_Ha]*3,35-(40*[Mg])+(0.8*[FaHa])))"));
    p.push_back(Evaluar(Salida::NR_B2O3,
                        "IFF([FaHa]<20,4,(IFF((([FaHa]>=20) AND ([FaHa]<100)),[FaHa]*0.2,20)))"));
    p.push_back({A::FactorBoro, I(Salida::NR_B2O3), I(Salida::NR_B2O3)});
    // 12: the requirement texts, which formula generation reads later.
    for (const Columna& c : kColumnas)
        p.push_back(DeSalida(c.textoRequerido, c.requerido));
    // 13 to 16: doses and sacks of the commercial formula.
    p.push_back(Evaluar(Salida::FRFC_KgHa_K2O, "[NR_K2O]*100/[fK2O]/100"));
    p.push_back(Evaluar(Salida::FRFC_KgHa_MgO, "(([NR_MgO]*100)/[fMgO])/100"));
    p.push_back(Evaluar(Salida::FRFC_KgHa_Promedio,
                        "(((([NR_K2O]*100)/[fK2O])/100)+((([NR_MgO]*100)/[fMgO])/100))/2"));
    p.push_back(DeSalida(TextoValor::FRFC_KgHa_K2O, Salida::FRFC_KgHa_K2O));
    p.push_back(DeSalida(TextoValor::FRFC_KgHa_MgO, Salida::FRFC_KgHa_MgO));
    p.push_back(DeSalida(TextoValor::FRFC_KgHa_Promedio, Salida::FRFC_KgHa_Promedio));
    p.push_back(Evaluar(Salida::FRFC_ScHa_K2O, "[FRFC_KgHa_K2O]/[FC_Sc_Kg]"));
    p.push_back(Evaluar(Salida::FRFC_ScHa_MgO, "[FRFC_KgHa_MgO]/[FC_Sc_Kg]"));
    p.push_back(Evaluar(Salida::FRFC_ScHa_Promedio, "[FRFC_KgHa_Promedio]/[FC_Sc_Kg]"));
    p.push_back(Evaluar(Salida::FRFC_KgHa_Diferencia, "ABS([FRFC_KgHa_Promedio]-[FRFC_KgHa_K2O])"));
    // 17 to 25: the balance of the three doses, row by row, N to B in each.
    struct Fila {
        std::string_view suministro, diferencia, dosis;
    };
    for (Fila f : {Fila{"OK2O_", "DK2O_", "FRFC_KgHa_K2O"}, Fila{"OMgO_", "DMgO_", "FRFC_KgHa_MgO"},
                   Fila{"P_", "D_", "FRFC_KgHa_Promedio"}}) {
        std::string_view dosis = f.dosis;
        for (const Columna& c : kColumnas) {
            std::string t = "[";
            t.append(kNombresTexto[I(c.fraccion)]).append("]*[").append(dosis).append("]");
            p.push_back(
                Evaluar(SalidaLlamada(std::string("NR_").append(f.suministro), c.sufijo), t));
        }
        for (const Columna& c : kColumnas) {
            std::string prefijo = std::string("NR_").append(f.suministro);
            p.push_back(
                DeSalida(TextoLlamado(prefijo, c.sufijo), SalidaLlamada(prefijo, c.sufijo)));
        }
        for (const Columna& c : kColumnas) {
            std::string t = "[NR_";
            t.append(f.suministro).append(c.sufijo).append("]-[");
            t.append(kNombresTexto[I(c.textoRequerido)]).append("]");
            p.push_back(
                Evaluar(SalidaLlamada(std::string("NR_").append(f.diferencia), c.sufijo), t));
        }
    }
    // 26 to 29: ammonium nitrate for a nitrogen shortfall.
    p.push_back(DeSalida(TextoValor::NR_DK2O_N, Salida::NR_DK2O_N));
    p.push_back(DeSalida(TextoValor::NR_DMgO_N, Salida::NR_DMgO_N));
    p.push_back(DeSalida(TextoValor::NR_D_N, Salida::NR_D_N));
    p.push_back(Evaluar(Salida::FRNA_KgHa_K2O, "IFF([NR_DK2O_N]>0,0,(ABS([NR_DK2O_N])*100)/33.5)"));
    p.push_back(Evaluar(Salida::FRNA_KgHa_MgO, "IFF([NR_DMgO_N]>0,0,(ABS([NR_DMgO_N])*100)/33.5)"));
    p.push_back(Evaluar(Salida::FRNA_KgHa_Promedio, "IFF([NR_D_N]>0,0,(ABS([NR_D_N])*100)/33.5)"));
    p.push_back(DeSalida(TextoValor::FRNA_KgHa_K2O, Salida::FRNA_KgHa_K2O));
    p.push_back(DeSalida(TextoValor::FRNA_KgHa_MgO, Salida::FRNA_KgHa_MgO));
    p.push_back(DeSalida(TextoValor::FRNA_KgHa_Promedio, Salida::FRNA_KgHa_Promedio));
    p.push_back(Evaluar(Salida::FRNA_ScHa_K2O, "[FRNA_KgHa_K2O]/[NA_Sc_Kg]"));
    p.push_back(Evaluar(Salida::FRNA_ScHa_MgO, "[FRNA_KgHa_MgO]/[NA_Sc_Kg]"));
    p.push_back(Evaluar(Salida::FRNA_ScHa_Promedio, "[FRNA_KgHa_Promedio]/[NA_Sc_Kg]"));
    // 30 to 33: liming.
    p.push_back({A::EvaluarATexto, I(TextoValor::S4), 0, 0, Partir("[Acidez]+[Ca]+[K]+[Mg]")});
    p.push_back({A::EvaluarATexto, I(TextoValor::S3), 0, 0, Partir("[Ca]+[K]+[Mg]")});
    p.push_back(Evaluar(
        Salida::KgCaCO3_Ha,
        "IFF(IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000 > 4000,4000,(([S4])*(80-(100*([S3])/"
        "([S4])))/[PRNT])*1000) < 0,0,IFF((([S4])*(80-(100*([S3])/([S4])))/[PRNT])*1000 > "
        "4000,4000,( ([S4]) * (80-(100*([S3])/([S4]))) /[PRNT])*1000   ) )"));
    p.push_back(DeSalida(TextoValor::KgCaCO3_Ha, Salida::KgCaCO3_Ha));
    p.push_back(Evaluar(Salida::ScHa, "[KgCaCO3_Ha]/[CaCO3_Sc_Kg]"));
    // 34: the percentage differences, N to MgO (none for boron).
    for (int i = 0; i < 4; ++i) {
        const Columna& c = kColumnas[i];
        p.push_back({A::Porcentaje, I(SalidaLlamada("NR_Dif_", c.sufijo)),
                     I(SalidaLlamada("NR_D_", c.sufijo)), I(c.requerido)});
    }
    return p;
}

const std::vector<Paso>& Pasos() {
    static const std::vector<Paso> pasos = ConstruirPasos();
    return pasos;
}

} // namespace

Recalculo::Recalculo() {
    for (const CampoEntrada& c : Campos::Entradas())
        entradas_[I(c.id)] = c.defecto;
}

std::string Recalculo::textoMostrado(Salida s) const {
    return DisplayFormat::FormatFloat(Campos::De(s).formato, valor(s));
}

void Recalculo::ponerTexto(TextoValor t, double v) {
    std::string& destino = textos_[I(t)];
    destino.clear();
    NumberText::AppendFloatText(destino, v);
}

void Recalculo::evaluar(const Paso& p, std::string& resultado) {
    expresion_.clear();
    for (const Pieza& pieza : p.plantilla) {
        if (pieza.texto < 0)
            expresion_.append(pieza.literal);
        else
            expresion_.append(textos_[pieza.texto]);
    }
    F_.EvaluateText(expresion_, 0, {}, {}, resultado);
    ++evaluaciones_;
    if (AlEvaluar) {
        std::string_view destino = p.accion == Paso::Accion::EvaluarATexto
                                       ? kNombresTexto[p.destino]
                                       : Campos::Salidas()[p.destino].nombre;
        AlEvaluar(destino, expresion_, resultado);
    }
}

void Recalculo::Recalcular() {
    evaluaciones_ = 0;
    bool fraccionesCortadas = false;
    for (const Paso& p : Pasos()) {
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
            v.valor = NumberText::TextToFloat(v.texto).value_or(0);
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
            v.texto = NumberText::FloatToText(v.valor);
            break;
        }
        case A::Porcentaje: {
            double requerido = salidas_[p.origen2].valor;
            double q = salidas_[p.origen].valor / requerido;
            // A zero requirement (or an overflow) is a fault that ends the
            // run here: this percentage and the later ones keep their values.
            if (requerido == 0 || !std::isfinite(q)) return;
            double leido = NumberText::TextToFloat(NumberText::FloatToText(q)).value_or(0);
            Valor& v = salidas_[p.destino];
            v.valor = leido * 100;
            if (!std::isfinite(v.valor)) return;
            v.texto = NumberText::FloatToText(v.valor);
            break;
        }
        }
    }
}
