/*
 * Turns nutrient requirements into fertiliser formulas: for each dose in a range the requirement
 * texts are spread over the dose into grades, the grades become raw-material quantities per 100 kg
 * through a coefficient table, and each candidate whose filler passes the limits goes to the
 * DestinoFormulas. Arithmetic faults are thrown as FalloAritmetico from the helpers and caught
 * only in EvaluarCandidato, which turns them into an outcome. The same path serves a single typed
 * formula through pedidoMateriasPrimas and CalcularFormula. Around it sit parameter checks,
 * progress and cancellation, and the Spanish messages that explain an empty or stopped result.
 */
#include "formulation/GeneracionFormulas.h"

#include "interpretation/EntradaNumerica.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <string>

// The member pointers follow the order of DICTAGRO_CAMPOS_FORMULA, so i is a field index in that
// order, from 0 to kCamposFormula - 1.
double campo(const FilaFormula& f, int i) {
    static constexpr const double FilaFormula::*kCampos[kCamposFormula] = {
#define DICTAGRO_PUNTERO(nombre) &FilaFormula::nombre,
        DICTAGRO_CAMPOS_FORMULA(DICTAGRO_PUNTERO)
#undef DICTAGRO_PUNTERO
    };
    return f.*kCampos[i];
}

// Grades come in Nutriente order N, P2O5, K2O, MgO, B, the same order ponerGrados reads them.
GradosFormula gradosDe(const FilaFormula& f) {
    return {f.N, f.P2O5, f.K2O, f.MgO, f.B};
}

namespace {

// A zero divisor or an overflow anywhere in a candidate ends the generation.
struct FalloAritmetico {};

// A zero divisor throws even for 0/0, so a zero K2O grade or a zero coefficient is a fault rather
// than a NaN quantity.
double div(double a, double b) {
    if (b == 0) throw FalloAritmetico{};
    const double r = a / b;
    if (!std::isfinite(r)) throw FalloAritmetico{};
    return r;
}

double finito(double x) {
    if (!std::isfinite(x)) throw FalloAritmetico{};
    return x;
}

// Rounded to 15 significant digits through the number text, as every
// quantity is right after it is computed.
double redondear(double x) {
    return NumberText::roundTo15(finito(x));
}

// Unreadable text and infinite or NaN values both read as no value.
std::optional<double> leer(std::string_view texto) {
    auto v = NumberText::textToFloat(texto);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

void AgregarFormula(const PedidoFormula& p, double suma, const FilaFormula& cantidades,
                    const TMatrizCoeficientes& nitrato, DestinoFormulas& destino) {
    // The request's dose and grades overwrite the copied quantities; without extra nitrogen,
    // ExtraN and ExtraNIA keep whatever cantidades held.
    FilaFormula f = cantidades;
    f.Dosis = p.dosis;
    f.N = p.N;
    f.P2O5 = p.P2O5;
    f.K2O = p.K2O;
    f.MgO = p.MgO;
    f.B = p.B;
    if (p.recomendacion == Recomendacion::ConExtraNitrogenada) {
        // An unreadable requirement text is a conversion fault like a zero
        // divisor: it ends the generation.
        auto requeridoN = leer(p.textoRequeridoN);
        if (!requeridoN) throw FalloAritmetico{};
        // 34 % of the required nitrogen goes as extra nitrogen, the share GenerarFormulas leaves
        // out with factorN 0.66. Example: a requirement of 100 gives ExtraN 34, and with a nitrate
        // N coefficient of 0.5, ExtraNIA 68.
        f.ExtraN = finito(*requeridoN * 0.34);
        // The nitrate table whatever the formula's own nitrogen source.
        f.ExtraNIA = redondear(div(f.ExtraN, nitrato[MateriaPrima::NitratoAmonio][Elemento::N]));
    }
    // suma includes the ammonium and zinc sulphates but Total adds only the fields, so Total comes
    // to 100 less those two sulphates.
    f.Relleno = 100 - suma;
    f.Total = finito(f.Relleno + f.Urea + f.NIA + f.KCL + f.Kieserita + f.KMAG + f.DAP + f.MAP +
                     f.Borato);
    destino.agregarFila(f);
}

// The raw materials of 100 kg of the requested grade. Their sum also holds
// the ammonium and zinc sulphates, which have no field of their own.
struct Materias {
    FilaFormula cantidades;
    double suma = 0;
};

// Each quantity is kg per 100 kg of formula, the grade divided by the element's coefficient; any
// zero coefficient used here, or a zero K2O grade in the MgO/K2O ratio, throws.
Materias calcularMaterias(const PedidoFormula& p, const TMatrizCoeficientes& T) {
    using namespace MateriaPrima;
    using namespace Elemento;
    FilaFormula q;
    q.Borato = redondear(div(p.B, T[Borato][B2O3]));
    const double sulfatoZinc = redondear(div(p.Zn, T[SulfatoZinc][Zn]));
    q.DAP = redondear(div(p.P2O5, T[DAP][P2O5]));
    // Potassium and magnesium from KMAG as far as its own ratio allows, the
    // rest from KCl or from kieserite.
    const double r = redondear(div(T[KMAG][MgO], T[KMAG][K2O]));
    const double m = redondear(div(p.MgO, p.K2O));
    // Compares the requested MgO/K2O with KMAG's own. Example with KMAG coefficients 0.22 K2O and
    // 0.18 MgO: r is about 0.82; a grade of 10 K2O and 5 MgO gives m 0.5, so KMAG ≈ 27.78 supplies
    // all the MgO and 6.11 of the K2O, and KCl the remaining 3.89.
    if (m >= r) {
        q.KMAG = redondear(div(p.K2O, T[KMAG][K2O]));
        q.Kieserita = redondear(div(p.MgO - q.KMAG * T[KMAG][MgO], T[Kieserita][MgO]));
        q.KCL = 0;
    } else {
        q.KMAG = redondear(div(p.MgO, T[KMAG][MgO]));
        q.KCL = redondear(div(p.K2O - q.KMAG * T[KMAG][K2O], T[KCl][K2O]));
        q.Kieserita = 0;
    }
    // The sulphur left after KMAG's share; it is clamped to 0 when KMAG alone covers it.
    double sulfatoAmonio = redondear(div(p.S - q.KMAG * T[KMAG][S], T[SulfatoAmonio][S]));
    if (sulfatoAmonio < 0) sulfatoAmonio = 0;
    // Nitrogen left after what ammonium sulphate and DAP carry, supplied by urea or by nitrate; T
    // already matches that source. This difference is not rounded, only the quantity derived from
    // it.
    const double nitrogeno = p.N - sulfatoAmonio * T[SulfatoAmonio][N] - q.DAP * T[DAP][N];
    if (p.fuente == FuenteNitrogeno::Urea) {
        q.Urea = redondear(div(nitrogeno, T[Urea][N]));
        q.NIA = 0;
    } else {
        q.NIA = redondear(div(nitrogeno, T[NitratoAmonio][N]));
        q.Urea = 0;
    }
    // MAP is never part of the calculation and always stays 0.
    q.MAP = 0;
    const double suma = finito(q.Urea + sulfatoAmonio + q.NIA + q.KCL + q.KMAG + q.DAP + q.MAP +
                               q.Borato + sulfatoZinc + q.Kieserita);
    return {q, suma};
}

// The grade for one dose: each requirement spread over the dose (N only in
// the share the formula carries). A text that cannot be read or a division
// that fails leaves that grade and the later ones at 0.
GradosFormula gradosParaDosis(long long dosis, const TextosRequeridos& req, double factorN) {
    // Nutrients run in Nutriente order and a break keeps the earlier grades. Example: dose 200 and
    // required N 100 with factorN 0.66 give N = 66 / 2 = 33. A dose of 0 breaks at the first
    // nutrient, leaving every grade 0, which then makes calcularMaterias fail on MgO/K2O.
    GradosFormula grados{};
    for (int i = 0; i < kNumNutrientes; ++i) {
        const Nutriente n = static_cast<Nutriente>(i);
        auto requerido = leer(req.texto(n));
        if (!requerido) break;
        const double divisor = static_cast<double>(dosis) / 100;
        const double numerador = n == Nutriente::N ? *requerido * factorN : *requerido;
        if (divisor == 0) break;
        const double g = numerador / divisor;
        if (!std::isfinite(g)) break;
        grado(grados, n) = g;
    }
    return grados;
}

void ponerGrados(PedidoFormula& p, const GradosFormula& g) {
    p.N = g[std::size_t(Nutriente::N)];
    p.P2O5 = g[std::size_t(Nutriente::P2O5)];
    p.K2O = g[std::size_t(Nutriente::K2O)];
    p.MgO = g[std::size_t(Nutriente::MgO)];
    p.B = g[std::size_t(Nutriente::B)];
}

} // namespace

Candidato EvaluarCandidato(const PedidoFormula& p, const TMatrizCoeficientes& urea,
                           const TMatrizCoeficientes& nitrato, DestinoFormulas& destino) {
    // The formula's table follows its nitrogen source; the nitrate table is passed on as well for
    // the extra nitrogen.
    const TMatrizCoeficientes& T = p.fuente == FuenteNitrogeno::Urea ? urea : nitrato;
    try {
        const Materias m = calcularMaterias(p, T);
        const double relleno = 100 - m.suma;
        // The filler tests apply only with pruebaRelleno, and the negated comparison also rejects
        // a NaN filler; without the tests every computable candidate is added, even with negative
        // filler.
        if (p.pruebaRelleno && relleno < 0) return {Desenlace::RellenoNegativo, relleno};
        if (p.pruebaRelleno && !(relleno <= p.maximoRelleno))
            return {Desenlace::RellenoExcedido, relleno};
        // AgregarFormula can still throw, but each of its throws comes before agregarFila, so a
        // failing candidate adds no row.
        AgregarFormula(p, m.suma, m.cantidades, nitrato, destino);
        return {Desenlace::Agregada, relleno};
    } catch (const FalloAritmetico&) {
        // The fault is absorbed here and reported through the default-built Candidato instead of
        // being thrown further.
        return {};
    }
}

bool CalcularFormula(const PedidoFormula& p, const TMatrizCoeficientes& urea,
                     const TMatrizCoeficientes& nitrato, DestinoFormulas& destino) {
    // True also for candidates rejected by the filler tests; with pruebaRelleno false, as
    // pedidoMateriasPrimas sets it, any computable formula is added and succeeds.
    return EvaluarCandidato(p, urea, nitrato, destino).desenlace != Desenlace::Fallo;
}

// Returns "" when the limits hold. Checks in order each bound's magnitude against kLimiteDosis
// (NaN fails), then the truncated increment, then the dose count. Example: 100 to 1000 every 50
// gives 900 / 50 + 1 = 19 doses; a hasta below desde counts as one dose.
std::string errorLimitesGeneracion(const ParametrosGeneracion& p) {
    const std::pair<double, const char*> valores[] = {
        {p.dosisBaja, "--desde"}, {p.dosisAlta, "--hasta"}, {p.incremento, "--incremento"}};
    for (const auto& [v, nombre] : valores)
        if (!(std::fabs(v) < kLimiteDosis))
            return std::string(nombre) + " debe estar entre -2000000000 y 2000000000.";
    if (!incrementoValido(std::trunc(p.incremento))) return "--incremento debe ser al menos 1.";
    const long long baja = static_cast<long long>(std::trunc(p.dosisBaja));
    const long long alta = std::max(baja, static_cast<long long>(std::trunc(p.dosisAlta)));
    const long long dosis = (alta - baja) / static_cast<long long>(std::trunc(p.incremento)) + 1;
    if (dosis > kMaxDosisGeneradas)
        return "El rango de dosis pide " + std::to_string(dosis) + " fórmulas y el máximo es " +
               std::to_string(kMaxDosisGeneradas) + ": acorte el rango o aumente --incremento.";
    return {};
}

namespace {

struct Rango {
    long long baja = 0, alta = 0, incremento = 0;
    // Zero doses when the increment is invalid, which GenerarFormulas takes as nothing to do.
    long long dosis() const {
        return incrementoValido(static_cast<double>(incremento)) ? (alta - baja) / incremento + 1
                                                                 : 0;
    }
};

Rango rangoDe(const ParametrosGeneracion& par) {
    auto entero = [](double v) {
        // Non-finite or out-of-range values become 0 instead of reaching the cast; decimals
        // truncate toward zero.
        return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<long long>(std::trunc(v)) : 0LL;
    };
    Rango r{entero(par.dosisBaja), entero(par.dosisAlta), entero(par.incremento)};
    // A reversed range collapses to its lower bound, a single dose.
    if (r.alta < r.baja) r.alta = r.baja;
    return r;
}

// Often enough for a progress bar to move, rarely enough to cost nothing.
constexpr long long kDosisPorAvance = 512;

} // namespace

long long dosisAProbar(const ParametrosGeneracion& p) {
    return rangoDe(p).dosis();
}

ResultadoGeneracion GenerarFormulas(const ParametrosGeneracion& par, const TextosRequeridos& req,
                                    const TMatrizCoeficientes& urea,
                                    const TMatrizCoeficientes& nitrato, DestinoFormulas& destino,
                                    const AvanceGeneracion& avance) {
    const Rango rango = rangoDe(par);
    ResultadoGeneracion r;
    r.dosisBaja = rango.baja;
    r.dosisAlta = rango.alta;
    r.incremento = rango.incremento;
    r.maximoRelleno = par.porcentajeRelleno;
    const long long total = rango.dosis();
    if (total == 0) return r;

    const double factorN = par.recomendacion == Recomendacion::ConExtraNitrogenada ? 0.66 : 1;
    for (long long dosis = rango.baja; dosis <= rango.alta; dosis += rango.incremento) {
        // Progress is reported before a dose every 512 doses tried, never before the first; a
        // false answer from avance stops the run, keeping the rows added so far.
        if (avance && r.probadas % kDosisPorAvance == 0 && r.probadas > 0 &&
            !avance(r.probadas, total)) {
            r.cancelada = true;
            return r;
        }
        ++r.probadas;
        PedidoFormula p;
        // Fits in an int, since rangoDe keeps the bounds under 2e9 in magnitude.
        p.dosis = static_cast<int>(dosis);
        p.fuente = par.fuente;
        // The candidate is computed even with grades left at 0.
        ponerGrados(p, gradosParaDosis(dosis, req, factorN));
        p.maximoRelleno = par.porcentajeRelleno;
        p.recomendacion = par.recomendacion;
        p.pruebaRelleno = true;
        p.textoRequeridoN = req.N;
        const Candidato c = EvaluarCandidato(p, urea, nitrato, destino);
        switch (c.desenlace) {
        case Desenlace::Agregada:
            ++r.agregadas;
            break;
        case Desenlace::RellenoNegativo:
            ++r.rellenoNegativo;
            break;
        case Desenlace::RellenoExcedido:
            // The first excess sets the minimum; later ones replace it only when smaller,
            // recording the dose of the smallest excess for motivoGeneracion.
            if (r.rellenoExcedido++ == 0 || c.relleno < r.menorRellenoExcedido) {
                r.menorRellenoExcedido = c.relleno;
                r.dosisMenorRellenoExcedido = dosis;
            }
            break;
        case Desenlace::Fallo:
            r.fallo = true;
            r.dosisFallo = dosis;
            break;
        }
        // A fault ends the loop; rows added before it stay in destino.
        if (r.fallo) break;
    }
    // A last call reports the final count.
    if (avance && !avance(r.probadas, total)) r.cancelada = !r.fallo && r.probadas < total;
    return r;
}

// Runs without progress reporting and returns the doses tried, clamped to INT_MAX.
int GenerarFormulas(const ParametrosGeneracion& par, const TextosRequeridos& req,
                    const TMatrizCoeficientes& urea, const TMatrizCoeficientes& nitrato,
                    DestinoFormulas& destino) {
    const long long probadas = GenerarFormulas(par, req, urea, nitrato, destino, {}).probadas;
    return static_cast<int>(std::min<long long>(probadas, INT_MAX));
}

namespace {

std::string numero(const char* formato, double v) {
    return DisplayFormat::formatFloat(formato, v);
}
std::string dosisTexto(long long d) {
    return numero(",0;-,0", static_cast<double>(d));
}

} // namespace

// Empty when cancelled, when nothing was tried, or when formulas were found without a fault; the
// fault text takes precedence. Otherwise one of three texts: all candidates gave negative filler,
// all exceeded the maximum, or a mix of both with their counts.
std::string motivoGeneracion(const ResultadoGeneracion& r) {
    if (r.cancelada || r.probadas == 0) return {};
    const std::string fallo =
        "El cálculo se detuvo en la dosis " + dosisTexto(r.dosisFallo) +
        " kg/ha por una división entre cero o un desbordamiento (por ejemplo, una dosis de 0, "
        "un K2O requerido de 0 o un coeficiente en 0 en la Configuración)";
    if (r.fallo)
        return fallo + (r.agregadas > 0 ? "; se muestran las fórmulas halladas antes." : ".");
    if (r.agregadas > 0) return {};

    // The range reads as a single dose or as the count with its bounds.
    const std::string rango = r.probadas == 1
                                  ? "la dosis " + dosisTexto(r.dosisBaja) + " kg/ha"
                                  : "las " + numero(",0", static_cast<double>(r.probadas)) +
                                        " dosis probadas (" + dosisTexto(r.dosisBaja) + " a " +
                                        dosisTexto(r.dosisAlta) + " kg/ha)";
    const std::string negativo = "las materias primas pesan más de 100 kg por cada 100 kg de "
                                 "fórmula (relleno negativo): la fórmula no se puede elaborar "
                                 "con estas materias primas";
    const std::string maximo = "el máximo de " + numero(",0.0;-,0.0", r.maximoRelleno) + " %";
    const std::string menor = "el menor es " + numero(",0.00;-,0.00", r.menorRellenoExcedido) +
                              " % (dosis " + dosisTexto(r.dosisMenorRellenoExcedido) + " kg/ha)";
    if (r.rellenoExcedido == 0)
        return "Ninguna fórmula: con " + rango + ", " + negativo + ". Pruebe dosis mayores.";
    if (r.rellenoNegativo == 0)
        return "Ninguna fórmula: con " + rango + " queda más relleno que " + maximo + "; " + menor +
               ". Suba el porcentaje de relleno o pruebe dosis menores.";
    // The smaller-increment hint is offered only when the increment exceeds 1.
    return "Ninguna fórmula: de " + rango + ", " +
           numero(",0", static_cast<double>(r.rellenoNegativo)) +
           " dan relleno negativo (las materias primas pesan más de 100 kg por cada 100 kg de "
           "fórmula) y " +
           numero(",0", static_cast<double>(r.rellenoExcedido)) + " dejan más relleno que " +
           maximo + "; " + menor + ". Suba el porcentaje de relleno" +
           (r.incremento > 1 ? " o use un incremento menor." : ".");
}

// Meant for one typed formula: no row means the calculation failed, since failing candidates add
// no row. The text is empty when the first row's filler is zero or positive.
std::string motivoMateriasPrimas(const std::vector<FilaFormula>& filas) {
    if (filas.empty())
        return "Esta fórmula no se puede calcular: una división entre cero o un desbordamiento "
               "(por ejemplo, un K2O de 0, entre el que se divide el MgO, o un coeficiente en 0 "
               "en la Configuración).";
    const FilaFormula& f = filas.front();
    if (!(f.Relleno < 0)) return {};
    // Suggests urea only when the formula used ammonium nitrate.
    return "Relleno negativo (" + numero(",0.00;-,0.00", f.Relleno) +
           " %): las materias primas de esta fórmula pesan " +
           numero(",0.00;-,0.00", 100 - f.Relleno) +
           " kg por cada 100 kg, así que no se puede elaborar con estas materias primas. "
           "Elija una fórmula menos concentrada" +
           (f.NIA > 0 ? " o la urea como fuente de nitrógeno (Con Urea)." : ".");
}

// The order N, P2O5, K2O, MgO, B2O3 matches the fields texto returns by Nutriente.
TextosRequeridos textosRequeridosDe(const Recalculo& r) {
    return {r.textoValor(TextoValor::NR_Nitrogeno), r.textoValor(TextoValor::NR_P2O5),
            r.textoValor(TextoValor::NR_K2O), r.textoValor(TextoValor::NR_MgO),
            r.textoValor(TextoValor::NR_B2O3)};
}

const std::string& TextosRequeridos::texto(Nutriente n) const {
    switch (n) {
    case Nutriente::N:
        return N;
    case Nutriente::P2O5:
        return P2O5;
    case Nutriente::K2O:
        return K2O;
    case Nutriente::MgO:
        return MgO;
    case Nutriente::B:
        return B;
    }
    // Reached only for a value outside the enum, which falls back to B.
    return B;
}

// kEntradasFormula lists the typed entries in Nutriente order.
GradosFormula formulaEscrita(const Recalculo& r) {
    GradosFormula g{};
    for (int i = 0; i < kNumNutrientes; ++i)
        g[std::size_t(i)] = r.entrada(kEntradasFormula[std::size_t(i)]);
    return g;
}

// Dose 0 and no filler test, so the typed formula is added whatever its filler and
// motivoMateriasPrimas can explain a negative one afterwards; extra nitrogen always comes from the
// N requirement text.
PedidoFormula pedidoMateriasPrimas(const GradosFormula& formula, FuenteNitrogeno fuente,
                                   const Recalculo& r) {
    PedidoFormula p;
    p.dosis = 0;
    p.fuente = fuente;
    ponerGrados(p, formula);
    p.maximoRelleno = 100;
    p.recomendacion = Recomendacion::ConExtraNitrogenada;
    p.pruebaRelleno = false;
    p.textoRequeridoN = r.textoValor(TextoValor::NR_Nitrogeno);
    return p;
}

namespace {

// A lone sign or point reads as 0 in the main window; in the parameters it
// is a value the user has not finished typing.
bool sinValor(const std::string& t) {
    return t.empty() || t == "-" || t == "." || t == "-.";
}

} // namespace

// Fields are checked in this order and the first problem is the one reported; the increment's
// value is checked only once every text reads as a number.
std::string errorParametros(const TextosParametros& t) {
    const std::pair<const std::string*, const char*> campos[] = {
        {&t.porcentajeRelleno, "Porcentaje de relleno"},
        {&t.incremento, "Incremento"},
        {&t.dosisDesde, "Dosis desde"},
        {&t.dosisHasta, "Dosis hasta"},
    };
    for (const auto& [texto, nombre] : campos) {
        if (sinValor(*texto)) return std::string("Falta el valor de ") + nombre + ".";
        if (!EntradaNumerica::esNumero(*texto))
            return std::string("El valor de ") + nombre + " no es un número.";
    }
    if (!incrementoValido(EntradaNumerica::Valor(t.incremento)))
        return "El Incremento debe ser al menos 1.";
    return {};
}

// Does no checking of its own; errorParametros is what reports texts that are missing or not
// numbers.
ParametrosGeneracion parametrosDe(const TextosParametros& t, Recomendacion recomendacion,
                                  FuenteNitrogeno fuente) {
    ParametrosGeneracion p;
    p.porcentajeRelleno = EntradaNumerica::Valor(t.porcentajeRelleno);
    p.incremento = EntradaNumerica::Valor(t.incremento);
    p.recomendacion = recomendacion;
    p.fuente = fuente;
    p.dosisBaja = EntradaNumerica::Valor(t.dosisDesde);
    p.dosisAlta = EntradaNumerica::Valor(t.dosisHasta);
    return p;
}

// Picks the row with the lowest filler; the strict comparison keeps the first on ties, and no rows
// give all-zero grades.
GradosFormula FormulaSugerida(const std::vector<FilaFormula>& filas) {
    if (filas.empty()) return {0, 0, 0, 0, 0};
    const FilaFormula* mejor = &filas.front();
    for (const FilaFormula& f : filas)
        if (f.Relleno < mejor->Relleno) mejor = &f;
    return gradosDe(*mejor);
}
