/*
 * Implements the mezcla and aporte commands and the price lookup preciosDeBase. Each command
 * parses its options with leer, then checks the request. Next, materiales assembles the list from
 * --material or the database catalogue, applying --relleno and the --min/--max bounds. Finally
 * imprimir writes the least-cost result as CSV. Exit codes: 2 for refused input, 1 when the result
 * cannot be made, 0 on success.
 */
#include "cli/Costos.h"

#include "cli/Cambios.h"
#include "cli/Rutas.h"
#include "costs/MezclaMenorCosto.h"
#include "interpretation/EntradaNumerica.h"
#include "numbers/NumberText.h"
#include "persistence/CatalogoMateriales.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A bound from --min or --max: kg for the material named nombre, as a maximum when maximo is set,
// otherwise as a minimum.
struct Cota {
    std::string nombre;
    double kg = 0;
    bool maximo = false;
};

// Positionals are the arguments not starting with "--". The single-valued options stay as raw text
// until checked, and the repeatable ones are kept in the order given.
struct Opciones {
    std::vector<const char*> posicionales;
    std::optional<std::string> kg, tolerancia, relleno, base;
    std::vector<std::string> materiales;
    std::vector<Cota> cotas;
};

// Each line of a message on stderr, under the program's name.
void decir(const std::string& s) {
    std::size_t inicio = 0;
    // Using <= makes an empty message still print one line and a trailing newline print one empty
    // line: "a\n" prints "a" and then "".
    while (inicio <= s.size()) {
        std::size_t fin = s.find('\n', inicio);
        if (fin == std::string::npos) fin = s.size();
        std::fprintf(stderr, "dictagro-cli: %.*s\n", static_cast<int>(fin - inicio),
                     s.data() + inicio);
        inicio = fin + 1;
    }
}

// A quantity as the inputs take it: "." or "," as decimal separator, no sign.
bool cantidad(std::string_view que, std::string_view texto, double& valor) {
    const std::string normal = EntradaNumerica::normalizar(texto);
    const auto v = NumberText::textToFloat(normal);
    if (!v || !std::isfinite(*v)) {
        decir(std::string(que) + " no es un número: " + std::string(texto) + pistaNumero(texto));
        return false;
    }
    if (EntradaNumerica::esNegativo(normal)) {
        decir(std::string(que) + " no puede ser negativo: " + std::string(texto));
        return false;
    }
    valor = *v;
    return true;
}

bool leerCota(const char* texto, bool maximo, std::vector<Cota>& cotas) {
    const std::string_view t = texto;
    // The last '=' splits the argument, so a name may itself hold '=': "a=b=5" bounds material
    // "a=b" at 5. A leading '=' (an empty name) is refused.
    const std::size_t igual = t.rfind('=');
    const char* opcion = maximo ? "--max" : "--min";
    if (igual == std::string_view::npos || igual == 0) {
        decir(std::string(opcion) + " no tiene la forma NOMBRE=KG: " + std::string(t));
        return false;
    }
    Cota c{std::string(t.substr(0, igual)), 0, maximo};
    // Errors are labelled like "--max de NOMBRE".
    if (!cantidad(std::string(opcion) + " de " + c.nombre, t.substr(igual + 1), c.kg)) return false;
    cotas.push_back(std::move(c));
    return true;
}

// Options with a value; --material, --min and --max may be repeated.
bool leer(int argc, char** argv, bool conMezcla, Opciones& o) {
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (!a.starts_with("--")) {
            o.posicionales.push_back(argv[i]);
            continue;
        }
        const std::string nombre(a.substr(2));
        // A supply takes --relleno as a blend does, but no filler supplies a nutrient.
        const bool conocida = nombre == "material" || nombre == "min" || nombre == "max" ||
                              nombre == "base" || nombre == "relleno" ||
                              (conMezcla && (nombre == "kg" || nombre == "tolerancia"));
        if (!conocida) {
            decir("opción desconocida: " + std::string(a));
            return false;
        }
        // The known-option check comes first, so an unknown option is reported as unknown even
        // when it is last.
        if (i + 1 >= argc) {
            decir("falta el valor de " + std::string(a));
            return false;
        }
        const char* valor = argv[++i];
        // Points at the slot of a single-valued option, or is null for --material, --min and
        // --max, which may repeat.
        std::optional<std::string>* unica = nombre == "kg"           ? &o.kg
                                            : nombre == "tolerancia" ? &o.tolerancia
                                            : nombre == "relleno"    ? &o.relleno
                                            : nombre == "base"       ? &o.base
                                                                     : nullptr;
        if (unica) {
            if (*unica) {
                decir("opción repetida: " + std::string(a));
                return false;
            }
            *unica = valor;
        } else if (nombre == "material") {
            o.materiales.emplace_back(valor);
        } else if (!leerCota(valor, nombre == "max", o.cotas)) {
            return false;
        }
    }
    return true;
}

// The program's database (or --base), as generar opens it.
bool abrirBase(const std::optional<std::string>& base, TDMCommon& dm) {
    const auto ruta = baseElegida(base ? base->c_str() : nullptr);
    if (!ruta) return false;
    const Resultado r = dm.DataModuleCreate(*ruta);
    if (!r.ok() || !dm.BaseDisponible()) {
        decir(r.mensaje.toStdString());
        return false;
    }
    return true;
}

// The materials of the call: those given with --material (and --relleno), or
// else the database's catalogue, --relleno then taking its fillers' place;
// then the bounds applied by name.
bool materiales(const Opciones& o, bool conRelleno, bool cotasDelCatalogo,
                std::vector<Material>& catalogo) {
    catalogo.clear();
    if (o.materiales.empty()) {
        TDMCommon dm;
        if (!abrirBase(o.base, dm)) return false;
        if (const Resultado r = leerCatalogo(dm, catalogo); !r.ok()) {
            decir(r.mensaje.toStdString());
            return false;
        }
        // Unavailable materials are dropped. Catalogue fillers are also dropped when --relleno
        // supplies its own filler or when the caller takes no filler (aporte).
        std::erase_if(catalogo, [&](const Material& m) {
            return !m.disponible || (m.relleno && (o.relleno || !conRelleno));
        });
        // The catalogue's bounds are per tonne of blend: no bound on a hectare.
        if (!cotasDelCatalogo)
            for (Material& m : catalogo)
                m.minimoKg.reset(), m.maximoKg.reset();
    } else {
        // With --material given, the database is not opened here, so --base is not consulted.
        for (const std::string& t : o.materiales) {
            Material m;
            if (const std::string e = leerMaterial(t, m); !e.empty()) {
                decir(e);
                return false;
            }
            catalogo.push_back(std::move(m));
        }
    }
    // The --relleno filler is appended in both branches, before the bounds, so a --min or --max
    // can name it.
    if (o.relleno) {
        Material m;
        if (const std::string e = leerRelleno(*o.relleno, m); !e.empty()) {
            decir(e);
            return false;
        }
        catalogo.push_back(std::move(m));
    }
    // A bound goes to the first material with that exact name. A later bound on the same material
    // and side overrides an earlier one.
    for (const Cota& c : o.cotas) {
        auto it = std::find_if(catalogo.begin(), catalogo.end(),
                               [&](const Material& m) { return m.nombre == c.nombre; });
        if (it == catalogo.end()) {
            decir("--" + std::string(c.maximo ? "max" : "min") + ": no hay un material «" +
                  c.nombre + "»");
            return false;
        }
        (c.maximo ? it->maximoKg : it->minimoKg) = c.kg;
    }
    return true;
}

// A CSV field: quoted when it holds a delimiter, a quote or a line break.
std::string campo(const std::string& s) {
    // Same quoting rule as the search export: a"b becomes "a""b".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// The blend as CSV, or why there is none: 1 when it cannot be made or the
// solver failed, 2 for input it refused.
int imprimir(const ResultadoMezcla& r) {
    // Materials without a price are listed even when no blend results, except for refused input.
    if (!r.sinPrecio.empty() && r.estado != EstadoMezcla::DatosInvalidos) {
        std::string s = "sin precio, no entran:";
        for (std::size_t i = 0; i < r.sinPrecio.size(); ++i)
            s += (i ? ", " : " ") + r.sinPrecio[i];
        decir(s);
    }
    if (!r.resuelta()) {
        decir(r.mensaje);
        return r.estado == EstadoMezcla::DatosInvalidos ? 2 : 1;
    }
    // Lines end in LF here; there is no CR.
    std::string out = "Material,Kg,Costo\n";
    for (const LineaMezcla& l : r.lineas) {
        out += campo(l.material) + ',';
        NumberText::appendFloatText(out, l.kg);
        out += ',';
        NumberText::appendFloatText(out, l.costo);
        out += '\n';
    }
    // The Total row repeats the result's own kg and costo; it does not sum the lines.
    out += "Total,";
    NumberText::appendFloatText(out, r.kg);
    out += ',';
    NumberText::appendFloatText(out, r.costo);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

int mezcla(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Opciones o;
    if (!leer(argc, argv, true, o)) return 2;
    // Exactly one argument must not start with "--": the grade.
    if (o.posicionales.size() != 1) {
        decir("mezcla necesita un grado (N-P2O5-K2O-MgO-B2O3, por ejemplo 19-19-19)");
        return 2;
    }
    PedidoMezcla p;
    if (const std::string e = leerGrado(o.posicionales[0], p.grado); !e.empty()) {
        decir(e);
        return 2;
    }
    if (o.kg && !cantidad("--kg", *o.kg, p.kg)) return 2;
    if (o.tolerancia) {
        Nutrientes t;
        if (const std::string e = leerGrado(*o.tolerancia, t); !e.empty()) {
            decir("--tolerancia: " + e);
            return 2;
        }
        // One number is the tolerance of every nutrient the grade asks for.
        if (o.tolerancia->find('-') == std::string::npos)
            for (std::size_t i = 0; i < t.size(); ++i)
                t[i] = p.grado[i] > 0 ? t[0] : 0;
        p.tolerancia = t;
    }
    if (const std::string e = errorPedido(p); !e.empty()) {
        decir(e);
        return 2;
    }
    std::vector<Material> catalogo;
    // mezcla keeps the catalogue's fillers and its per-tonne bounds.
    if (!materiales(o, true, true, catalogo)) return 2;
    return imprimir(mezclaMenorCosto(catalogo, p));
}

int aporte(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Opciones o;
    if (!leer(argc, argv, false, o)) return 2;
    PedidoAporte p;
    // Each positional is NUTRIENTE=KG. The name's position among the first kNutrientesMezcla names
    // indexes p.kgHa, and a repeated nutrient overwrites the earlier value.
    for (const char* a : o.posicionales) {
        const std::string_view t = a;
        const std::size_t igual = t.find('=');
        const std::string_view nombre = t.substr(0, igual);
        auto it = std::find(kNombresComponente.begin(),
                            kNombresComponente.begin() + kNutrientesMezcla, nombre);
        if (igual == std::string_view::npos ||
            it == kNombresComponente.begin() + kNutrientesMezcla) {
            decir("nutriente desconocido: " + std::string(nombre) + " (N, P2O5, K2O, MgO o B2O3)");
            return 2;
        }
        const auto i = static_cast<std::size_t>(it - kNombresComponente.begin());
        if (!cantidad(nombre, t.substr(igual + 1), p.kgHa[i])) return 2;
    }
    if (const std::string e = errorPedido(p); !e.empty()) {
        decir(e);
        return 2;
    }
    std::vector<Material> catalogo;
    // aporte takes no catalogue fillers and drops the catalogue bounds, which are per tonne of
    // blend.
    if (!materiales(o, false, false, catalogo)) return 2;
    return imprimir(aporteMenorCosto(catalogo, p));
}

// The whole catalogue is read with no availability or filler filtering, unlike materiales. A read
// error is reported on stderr and gives nullopt.
std::optional<PreciosComponentes> preciosDeBase(TDMCommon& dm) {
    std::vector<Material> catalogo;
    if (const Resultado r = leerCatalogo(dm, catalogo); !r.ok()) {
        decir(r.mensaje.toStdString());
        return std::nullopt;
    }
    return preciosComponentes(catalogo);
}
