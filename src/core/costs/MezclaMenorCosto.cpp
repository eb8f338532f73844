/*
 * Finds the cheapest mix of catalogue materials as a linear program solved with GLPK, with one
 * variable per priced, available material holding its kilograms. mezclaMenorCosto fixes the batch
 * total and holds each nutrient between its grade and grade plus tolerance. aporteMenorCosto only
 * sets a floor per requested nutrient in kg/ha. Both validate the request and the catalogue first,
 * gather participants, build a Programa, hand it to resolver and turn the solution into lines with
 * llenar. When no mix exists, they work out which nutrients cannot be reached so the message can
 * name them.
 */
#include "costs/MezclaMenorCosto.h"

#include "numbers/NumberText.h"

#include <glpk.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Beyond any real batch or field, and far from where doubles lose kilograms.
constexpr double kKgMaximo = 1e9;

std::string nombreNutriente(int j) {
    return std::string(kNombresComponente[static_cast<std::size_t>(j)]);
}

// A number for a sentence: four decimals are more than a scale weighs.
std::string numero(double v) {
    // Rounds to four decimals before formatting, so 12.345678 is shown as 12.3457.
    return NumberText::floatToText(NumberText::roundTo15(std::round(v * 1e4) / 1e4));
}

// The lower and optional upper bound of a row or column. minimo defaults to 0, so a column with no
// minimum still cannot go negative.
struct Cota {
    double minimo = 0;
    std::optional<double> maximo; // none: unbounded
};

// One linear program: minimise (or maximise) objetivo · x subject to
// filas[i] · x within cotasFilas[i] and x within cotasColumnas.
struct Programa {
    std::vector<std::vector<double>> filas;
    std::vector<Cota> cotasFilas;
    std::vector<Cota> cotasColumnas;
    std::vector<double> objetivo;
    bool maximizar = false;
    // Passed to GLPK as the simplex iteration limit, which is one of the causes falloGlpk reports.
    int limiteIteraciones = 10000;
};

enum class Salida { Optima, Imposible, Fallo };
struct Solucion {
    Salida salida = Salida::Fallo;
    std::vector<double> x;
    double valor = 0;
    std::string fallo; // the solver's trouble, when it gave no answer
};

// Maps a Cota to a GLPK bound type. No maximum gives a lower bound only, a maximum equal to the
// minimum fixes the value, and anything else is double-bounded. With GLP_LO the upper value is
// ignored, which is why value_or(0) is enough.
int tipoCota(const Cota& c) {
    if (!c.maximo) return GLP_LO;
    return *c.maximo == c.minimo ? GLP_FX : GLP_DB;
}

// Turns a nonzero glp_simplex return code into a message. Codes not listed are quoted by number.
std::string falloGlpk(int codigo) {
    switch (codigo) {
    case GLP_EITLIM:
        return "El solver se detuvo al llegar al límite de iteraciones sin hallar la mezcla.";
    case GLP_ETMLIM:
        return "El solver se detuvo al llegar al límite de tiempo sin hallar la mezcla.";
    case GLP_ESING:
    case GLP_ECOND:
    case GLP_EBADB:
        return "El solver no pudo resolver la mezcla por problemas numéricos (matriz singular o "
               "mal condicionada).";
    default:
        return "El solver falló (código " + std::to_string(codigo) + ") sin hallar la mezcla.";
    }
}

// Every value reaching GLPK was checked before: it aborts the process on a
// bad argument instead of returning an error.
Solucion resolver(const Programa& p) {
    const int m = static_cast<int>(p.filas.size());
    const int n = static_cast<int>(p.cotasColumnas.size());
    Solucion s;
    // glp_term_out acts on GLPK's terminal output globally, not just for this problem.
    glp_term_out(GLP_OFF);
    glp_prob* lp = glp_create_prob();
    glp_set_obj_dir(lp, p.maximizar ? GLP_MAX : GLP_MIN);
    if (m > 0) glp_add_rows(lp, m);
    if (n > 0) glp_add_cols(lp, n);
    // GLPK numbers rows and columns from 1, so the triplet arrays start with a dummy entry and
    // glp_load_matrix gets their size minus one. Only nonzero coefficients are stored.
    std::vector<int> ia{0}, ja{0};
    std::vector<double> ar{0};
    for (int i = 0; i < m; ++i) {
        const Cota& c = p.cotasFilas[static_cast<std::size_t>(i)];
        glp_set_row_bnds(lp, i + 1, tipoCota(c), c.minimo, c.maximo.value_or(0));
        for (int j = 0; j < n; ++j) {
            const double a = p.filas[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (a == 0) continue;
            ia.push_back(i + 1);
            ja.push_back(j + 1);
            ar.push_back(a);
        }
    }
    for (int j = 0; j < n; ++j) {
        const Cota& c = p.cotasColumnas[static_cast<std::size_t>(j)];
        glp_set_col_bnds(lp, j + 1, tipoCota(c), c.minimo, c.maximo.value_or(0));
        glp_set_obj_coef(lp, j + 1, p.objetivo[static_cast<std::size_t>(j)]);
    }
    glp_load_matrix(lp, static_cast<int>(ar.size()) - 1, ia.data(), ja.data(), ar.data());
    glp_scale_prob(lp, GLP_SF_AUTO);
    glp_smcp parametros;
    glp_init_smcp(&parametros);
    parametros.msg_lev = GLP_MSG_OFF;
    parametros.it_lim = p.limiteIteraciones;
    // tm_lim is in milliseconds, so each solve stops after at most five seconds.
    parametros.tm_lim = 5000;
    const int codigo = glp_simplex(lp, &parametros);
    // A nonzero code means the simplex gave no answer. With a zero code the status still decides,
    // because an infeasible problem also returns 0.
    if (codigo != 0) {
        s.fallo = falloGlpk(codigo);
    } else {
        switch (glp_get_status(lp)) {
        case GLP_OPT:
            s.salida = Salida::Optima;
            s.valor = glp_get_obj_val(lp);
            for (int j = 0; j < n; ++j)
                s.x.push_back(glp_get_col_prim(lp, j + 1));
            break;
        case GLP_NOFEAS:
            s.salida = Salida::Imposible;
            break;
        case GLP_UNBND:
            s.fallo = "El solver halló una mezcla sin cota de costo, lo que no debería ocurrir.";
            break;
        default:
            s.fallo = "El solver terminó sin una solución óptima.";
            break;
        }
    }
    // s is filled before this point, so the problem is freed on every path.
    glp_delete_prob(lp);
    return s;
}

// The materials that take part, with their bounds in the problem's unit.
struct Participantes {
    std::vector<const Material*> materiales;
    std::vector<Cota> cotas;
    std::vector<std::string> sinPrecio;
};

// Stores pointers into catalogo, so its storage must outlive the result. Unavailable materials,
// and fillers when conRelleno is false, are dropped silently. Only the considered materials
// without a price are listed in sinPrecio. escalaCotas scales the kg bounds: with a scale of 2, a
// minimum of 100 kg becomes 200.
Participantes participantes(std::span<const Material> catalogo, double escalaCotas,
                            bool conRelleno) {
    Participantes p;
    // Non-fillers first, so the fillers come last in the result.
    for (int ronda = 0; ronda < 2; ++ronda) {
        for (const Material& m : catalogo) {
            if (!m.disponible || m.relleno != (ronda == 1)) continue;
            if (m.relleno && !conRelleno) continue;
            if (!m.precio) {
                p.sinPrecio.push_back(m.nombre);
                continue;
            }
            p.materiales.push_back(&m);
            Cota c;
            c.minimo = m.minimoKg.value_or(0) * escalaCotas;
            if (m.maximoKg) c.maximo = *m.maximoKg * escalaCotas;
            p.cotas.push_back(c);
        }
    }
    return p;
}

std::string sinMateriales(const Participantes& p) {
    std::string s = "No hay materiales disponibles con precio";
    if (p.sinPrecio.empty()) return s + ".";
    s += "; falta el precio de:";
    for (std::size_t i = 0; i < p.sinPrecio.size(); ++i)
        s += (i ? ", " : " ") + p.sinPrecio[i];
    return s + ".";
}

// The solved quantities as the result's lines; noise below a milligram per
// tonne is no use of a material.
void llenar(ResultadoMezcla& r, const Participantes& p, const std::vector<double>& x,
            double divisor) {
    // The noise threshold reads r.kg before it is reset. In a blend r.kg is the batch size; in a
    // supply it is 0, giving 1e-9. Values below the threshold, including tiny negatives from the
    // solver, are left out of the lines.
    const double ruido = 1e-9 * std::max(1.0, r.kg);
    r.kg = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double kg = x[i] < ruido ? 0 : x[i];
        if (kg == 0) continue;
        const Material& m = *p.materiales[i];
        // Prices are per tonne, so 500 kg at 350 costs 175.
        LineaMezcla l{m.nombre, kg, kg * *m.precio / 1000, m.relleno};
        r.kg += kg;
        r.costo += l.costo;
        for (int j = 0; j < kNutrientesMezcla; ++j)
            r.obtenido[static_cast<std::size_t>(j)] +=
                kg * m.contenido[static_cast<std::size_t>(j)];
        r.lineas.push_back(std::move(l));
    }
    // The divisor turns kg·% into the reported unit. In a 1000 kg batch, 500 kg at 46 % N gives
    // 500·46/1000 = 23 %. With a divisor of 100, 100 kg of that material gives 46 kg/ha. A divisor
    // of zero or less falls back to 1.
    const double d = divisor > 0 ? divisor : 1;
    for (double& o : r.obtenido)
        o /= d;
    r.estado = EstadoMezcla::Resuelta;
}

// A result that is not solved, carrying only the state, the message and the unpriced materials;
// lines and totals stay empty.
ResultadoMezcla fallo(EstadoMezcla estado, std::string mensaje,
                      std::vector<std::string> sinPrecio = {}) {
    ResultadoMezcla r;
    r.estado = estado;
    r.mensaje = std::move(mensaje);
    r.sinPrecio = std::move(sinPrecio);
    return r;
}

// Any finite value of at least 0 is fine. unidad is appended right after the number, so it carries
// its own leading space.
std::string errorCantidad(double v, const std::string& que, const char* unidad) {
    if (!std::isfinite(v)) return que + " no es un número.";
    if (v < 0) return que + " no puede ser negativo: " + NumberText::floatToText(v) + unidad + ".";
    return {};
}

// Why the batch and the materials' bounds alone leave no blend, or empty.
std::string errorCotas(const Participantes& p, double kg) {
    // For example, minima of 600 and 500 kg sum to 1100, which is more than a 1000 kg batch. The
    // maximum check runs only when every participant has a maximum, because one unbounded material
    // can fill any batch. eps forgives a relative rounding of 1e-9.
    double minimos = 0, maximos = 0;
    bool sinTope = false;
    for (const Cota& c : p.cotas) {
        minimos += c.minimo;
        if (c.maximo)
            maximos += *c.maximo;
        else
            sinTope = true;
    }
    const double eps = 1e-9 * kg;
    if (minimos > kg + eps)
        return "Los mínimos de los materiales suman " + numero(minimos) + " kg, más que los " +
               numero(kg) + " kg de la mezcla.";
    if (!sinTope && maximos < kg - eps)
        return "Los materiales disponibles, con sus máximos, suman a lo más " + numero(maximos) +
               " kg, menos que los " + numero(kg) + " kg de la mezcla.";
    return {};
}

} // namespace

// Each nutrient's grade and tolerance are checked before the totals, so the first bad nutrient is
// the one reported. Grade plus tolerance may reach exactly 100. The batch test also rejects NaN,
// because the isfinite check comes first.
std::string errorPedido(const PedidoMezcla& pedido) {
    double suma = 0;
    for (int j = 0; j < kNutrientesMezcla; ++j) {
        const auto i = static_cast<std::size_t>(j);
        const std::string n = nombreNutriente(j);
        if (auto e = errorCantidad(pedido.grado[i], "El grado de " + n, " %"); !e.empty()) return e;
        if (auto e = errorCantidad(pedido.tolerancia[i], "La tolerancia de " + n, " %"); !e.empty())
            return e;
        if (pedido.grado[i] + pedido.tolerancia[i] > 100)
            return "El grado de " + n + " con su tolerancia pasa de 100 %.";
        suma += pedido.grado[i];
    }
    if (suma > 100)
        return "Los grados suman " + NumberText::floatToText(NumberText::roundTo15(suma)) +
               " %, más de 100 %.";
    if (!std::isfinite(pedido.kg) || pedido.kg <= 0 || pedido.kg > kKgMaximo)
        return "La cantidad de mezcla debe ser un número mayor que 0 y de a lo más " +
               NumberText::floatToText(kKgMaximo) + " kg: " + NumberText::floatToText(pedido.kg) +
               ".";
    if (pedido.limiteIteraciones < 1) return "El límite de iteraciones debe ser al menos 1.";
    return {};
}

std::string errorPedido(const PedidoAporte& pedido) {
    for (int j = 0; j < kNutrientesMezcla; ++j) {
        const double v = pedido.kgHa[static_cast<std::size_t>(j)];
        const std::string que = "El requerimiento de " + nombreNutriente(j);
        if (auto e = errorCantidad(v, que, " kg/ha"); !e.empty()) return e;
        // The same ceiling as the batch size of a blend.
        if (v > kKgMaximo) return que + " es demasiado grande: " + NumberText::floatToText(v) + ".";
    }
    if (pedido.limiteIteraciones < 1) return "El límite de iteraciones debe ser al menos 1.";
    return {};
}

ResultadoMezcla mezclaMenorCosto(std::span<const Material> catalogo, const PedidoMezcla& pedido) {
    if (auto e = errorPedido(pedido); !e.empty()) return fallo(EstadoMezcla::DatosInvalidos, e);
    if (catalogo.empty()) return fallo(EstadoMezcla::DatosInvalidos, "El catálogo está vacío.");
    if (auto e = errorCatalogo(catalogo); !e.empty()) return fallo(EstadoMezcla::DatosInvalidos, e);
    // Bounds are per tonne of blend.
    const Participantes p = participantes(catalogo, pedido.kg / 1000, true);
    if (p.materiales.empty())
        return fallo(EstadoMezcla::DatosInvalidos, sinMateriales(p), p.sinPrecio);

    // Column k holds the kg of materials[k]. Prices are per tonne, so price/1000 is the cost of
    // one kg.
    const std::size_t n = p.materiales.size();
    Programa lp;
    lp.cotasColumnas = p.cotas;
    lp.limiteIteraciones = pedido.limiteIteraciones;
    for (const Material* m : p.materiales)
        lp.objetivo.push_back(*m->precio / 1000);
    for (int j = 0; j < kNutrientesMezcla; ++j) {
        const auto i = static_cast<std::size_t>(j);
        std::vector<double> fila(n);
        for (std::size_t k = 0; k < n; ++k)
            fila[k] = p.materiales[k]->contenido[i] / 100;
        lp.filas.push_back(std::move(fila));
        // Nutrient rows bound the kg of nutrient. A grade of 15 with a tolerance of 1 in a 1000 kg
        // batch keeps N between 150 and 160 kg.
        lp.cotasFilas.push_back({pedido.grado[i] * pedido.kg / 100,
                                 (pedido.grado[i] + pedido.tolerancia[i]) * pedido.kg / 100});
    }
    // The whole batch: the filler makes up what the nutrients leave.
    lp.filas.emplace_back(n, 1.0);
    // minimo equals maximo, so tipoCota fixes this row at exactly the batch size.
    lp.cotasFilas.push_back({pedido.kg, pedido.kg});

    const Solucion s = resolver(lp);
    if (s.salida == Salida::Fallo) return fallo(EstadoMezcla::FalloSolver, s.fallo, p.sinPrecio);
    if (s.salida == Salida::Optima) {
        ResultadoMezcla r;
        r.kg = pedido.kg;
        r.sinPrecio = p.sinPrecio;
        // The divisor is the batch, so obtenido comes out in % of the blend.
        llenar(r, p, s.x, r.kg);
        return r;
    }

    // No blend: say why. The bounds alone first, then each nutrient on its
    // own: the most (and the least) the materials can put into the batch.
    ResultadoMezcla r = fallo(EstadoMezcla::Imposible, errorCotas(p, pedido.kg), p.sinPrecio);
    // A reason found from the bounds alone is returned without any further solves.
    if (!r.mensaje.empty()) return r;
    const double eps = 1e-7 * std::max(1.0, pedido.kg);
    std::string mensaje;
    for (int j = 0; j < kNutrientesMezcla; ++j) {
        const auto i = static_cast<std::size_t>(j);
        // For each nutrient in turn, a program keeps only the batch row and the material bounds
        // and uses that nutrient's row as its objective. Its maximum and minimum are then the most
        // and least kg of the nutrient that any batch can hold.
        Programa uno;
        uno.cotasColumnas = p.cotas;
        uno.limiteIteraciones = pedido.limiteIteraciones;
        uno.objetivo = lp.filas[i];
        uno.filas = {lp.filas.back()};
        uno.cotasFilas = {lp.cotasFilas.back()};
        for (bool maximo : {true, false}) {
            uno.maximizar = maximo;
            const Solucion e = resolver(uno);
            // Any answer that is not optimal here, infeasible included, is reported as a solver
            // failure.
            if (e.salida != Salida::Optima)
                return fallo(EstadoMezcla::FalloSolver,
                             e.fallo.empty() ? "El solver no pudo acotar los nutrientes." : e.fallo,
                             p.sinPrecio);
            // Converts kg back to % of the batch: 140 kg in a 1000 kg batch gives 14 %.
            const double limite = e.valor * 100 / pedido.kg;
            const Cota& pedida = lp.cotasFilas[i];
            // A shortfall means even the maximum is below the grade. An excess means even the
            // minimum is above grade plus tolerance. eps keeps rounding from being reported.
            if (maximo && e.valor < pedida.minimo - eps) {
                r.inalcanzables.push_back({j, pedido.grado[i], limite, false});
                mensaje += "No se alcanza el " + nombreNutriente(j) + ": se pide " +
                           numero(pedido.grado[i]) + " % y los materiales dan a lo más " +
                           numero(limite) + " %.\n";
            } else if (!maximo && e.valor > *pedida.maximo + eps) {
                const double tope = pedido.grado[i] + pedido.tolerancia[i];
                r.inalcanzables.push_back({j, tope, limite, true});
                mensaje += "El " + nombreNutriente(j) + " pasa de lo permitido: se admite hasta " +
                           numero(tope) + " % y los materiales dan al menos " + numero(limite) +
                           " %.\n";
            }
        }
    }
    // Every nutrient is reachable alone but not all together. The sentence still ends in a newline
    // so the pop_back below stays uniform.
    if (mensaje.empty())
        mensaje = "Los grados pedidos no se pueden dar juntos con estos materiales, aunque cada "
                  "uno se alcanza por separado.\n";
    // Drops the newline after the last sentence; mensaje is never empty at this point.
    mensaje.pop_back();
    r.mensaje = std::move(mensaje);
    return r;
}

ResultadoMezcla aporteMenorCosto(std::span<const Material> catalogo, const PedidoAporte& pedido) {
    if (auto e = errorPedido(pedido); !e.empty()) return fallo(EstadoMezcla::DatosInvalidos, e);
    if (catalogo.empty()) return fallo(EstadoMezcla::DatosInvalidos, "El catálogo está vacío.");
    if (auto e = errorCatalogo(catalogo); !e.empty()) return fallo(EstadoMezcla::DatosInvalidos, e);
    // A scale of 1 reads the bounds as kg per hectare, and fillers are left out.
    const Participantes p = participantes(catalogo, 1, false);

    std::vector<int> pedidos; // the nutrients with a requirement
    for (int j = 0; j < kNutrientesMezcla; ++j)
        if (pedido.kgHa[static_cast<std::size_t>(j)] > 0) pedidos.push_back(j);
    // With nothing required, an empty solved result is returned before the check for materials, so
    // no priced material is needed.
    if (pedidos.empty()) {
        ResultadoMezcla r;
        r.estado = EstadoMezcla::Resuelta;
        r.sinPrecio = p.sinPrecio;
        return r;
    }
    if (p.materiales.empty())
        return fallo(EstadoMezcla::DatosInvalidos, sinMateriales(p), p.sinPrecio);

    // Each requirement is a floor of its own: it is out of reach exactly when
    // every material that holds the nutrient at its maximum falls short.
    ResultadoMezcla imposible = fallo(EstadoMezcla::Imposible, {}, p.sinPrecio);
    const std::size_t n = p.materiales.size();
    Programa lp;
    lp.cotasColumnas = p.cotas;
    lp.limiteIteraciones = pedido.limiteIteraciones;
    for (const Material* m : p.materiales)
        lp.objetivo.push_back(*m->precio / 1000);
    for (int j : pedidos) {
        const auto i = static_cast<std::size_t>(j);
        std::vector<double> fila(n);
        double tope = 0;
        bool sinTope = false;
        // tope adds up the most kg of the nutrient from each bounded material that holds it; a
        // single unbounded holder makes the floor reachable. For example, 46 % urea capped at 200
        // kg/ha gives 92, short of a 100 kg/ha requirement. The 1e-12 factor forgives rounding.
        for (std::size_t k = 0; k < n; ++k) {
            fila[k] = p.materiales[k]->contenido[i] / 100;
            if (fila[k] == 0) continue;
            if (p.cotas[k].maximo)
                tope += *p.cotas[k].maximo * fila[k];
            else
                sinTope = true;
        }
        const double requerido = pedido.kgHa[i];
        if (!sinTope && tope < requerido * (1 - 1e-12)) {
            imposible.inalcanzables.push_back({j, requerido, tope, false});
            imposible.mensaje += "No se alcanza el " + nombreNutriente(j) + ": se piden " +
                                 numero(requerido) + " kg/ha y los materiales dan a lo más " +
                                 numero(tope) + " kg/ha.\n";
        }
        lp.filas.push_back(std::move(fila));
        // Only a floor is set, so supplying more of a nutrient than required is allowed.
        lp.cotasFilas.push_back({requerido, std::nullopt});
    }
    // All unreachable nutrients are reported together, before any solve.
    if (!imposible.mensaje.empty()) {
        imposible.mensaje.pop_back();
        return imposible;
    }
    const Solucion s = resolver(lp);
    if (s.salida == Salida::Fallo) return fallo(EstadoMezcla::FalloSolver, s.fallo, p.sinPrecio);
    // Every floor passed the check above, which counts all materials at their maximum together. An
    // infeasible answer is therefore reported as a solver failure rather than Imposible.
    if (s.salida == Salida::Imposible)
        return fallo(EstadoMezcla::FalloSolver,
                     "El solver no halló el aporte aunque cada nutriente se alcanza.", p.sinPrecio);
    ResultadoMezcla r;
    r.sinPrecio = p.sinPrecio;
    // A divisor of 100 gives kg of nutrient per ha. r.kg started at 0, so it ends as the total
    // kg/ha of materials used.
    llenar(r, p, s.x, 100);
    return r;
}
