// Costs: the least-cost blend over 30 materials, and the two cost columns on
// the 100,000-dose generation (each row's cost per tonne and per hectare,
// computed and written as number text, as `dictagro-cli generar` does).
//
// Before timing, the blend is checked against the grade and the costs against
// a row worked out by hand, so a broken solver cannot look fast.

#include "CoeficientesFabrica.h"
#include "ComunBench.h"
#include "costs/CostoFormulas.h"
#include "costs/MezclaMenorCosto.h"
#include "formulation/GeneracionFormulas.h"
#include "numbers/NumberText.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// Hands the reason to dieSetup, which prints it under this program's name and exits with status 2.
[[noreturn]] void die(const std::string& why) {
    dieSetup("bench_costos", why);
}

// Thirty materials: the usual straight and compound ones, and the same
// grades again from other suppliers at other prices, and a filler.
std::vector<Material> treinta() {
    // One grade as bought from the first supplier. The other suppliers copy its name and content,
    // and their prices are derived from `precio`.
    struct Base {
        const char* nombre;
        Contenido c;
        double precio;
    };
    const Base bases[] = {
        {"Urea", {46}, 500},
        {"Nitrato de Amonio", {33.5}, 410},
        {"Sulfato de Amonio", {21, 0, 0, 0, 0, 24}, 300},
        {"DAP", {18, 46}, 600},
        {"MAP", {11, 52}, 650},
        {"TSP", {0, 46, 0, 0, 0, 0, 20}, 520},
        {"KCl", {0, 0, 60}, 450},
        {"Sulfato de Potasio", {0, 0, 50, 0, 0, 18}, 700},
        {"KMAG", {0, 0, 22, 18, 0, 22}, 520},
        {"Kieserita", {0, 0, 0, 27, 0, 22}, 380},
    };
    // Three passes over the ten bases would give 30 entries. The break at 29 stops the third pass
    // before Kieserita 3, so 29 entries come out.
    std::vector<Material> c;
    for (int proveedor = 0; proveedor < 3; ++proveedor) {
        for (const Base& b : bases) {
            if (c.size() == 29) break;
            // The factor below is 1 + 0.03·k, where k = (proveedor·7 + index) % 5 − 2 runs from −2
            // to 2, so prices range from 0.94 to 1.06 of the base. For example, Urea 1 (supplier
            // 0, index 0) gets k = −2 and costs 470. Nitrato de Amonio 2 (supplier 1, index 11)
            // gets 18 % 5 − 2 = 1 and costs 422.3.
            Material m;
            m.nombre = std::string(b.nombre) + " " + std::to_string(proveedor + 1);
            m.contenido = b.c;
            // Each supplier a few percent dearer or cheaper, material by material.
            m.precio = b.precio * (1 + 0.03 * ((proveedor * 7 + int(c.size())) % 5 - 2));
            c.push_back(m);
        }
    }
    Material boro;
    boro.nombre = "Fuente de Boro";
    boro.contenido[std::size_t(Componente::B2O3)] = 15;
    boro.precio = 1500;
    // Index 28 holds KMAG 3, the last entry of the third pass. Overwriting it makes that slot the
    // boron source, and the count stays at 29.
    c[28] = boro;
    Material relleno;
    relleno.nombre = "Relleno";
    relleno.relleno = true;
    relleno.contenido[std::size_t(Componente::CaO)] = 30;
    relleno.precio = 40;
    // The filler is the 30th material, which is the count main demands.
    c.push_back(relleno);
    return c;
}

// main expects the blend to reach each of these five values within 1e-6 and to weigh 1000 kg.
PedidoMezcla grado() {
    PedidoMezcla p;
    p.grado = {15, 10, 15, 3, 0.5};
    return p;
}

// The grade is built outside the loop, so only mezclaMenorCosto is timed. The catalog is taken by
// value, so the registered benchmark owns its copy.
void Mezcla(benchmark::State& state, std::vector<Material> c) {
    const PedidoMezcla p = grado();
    for (auto _ : state) {
        ResultadoMezcla r = mezclaMenorCosto(c, p);
        benchmark::DoNotOptimize(r.costo);
    }
}

// The two columns of every row, as number text.
void Columnas(benchmark::State& state, const std::vector<FilaFormula>* filas,
              PreciosComponentes precios) {
    // `clear` keeps the buffer's capacity, so after the first pass the timed loop mostly appends
    // without reallocating.
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (const FilaFormula& f : *filas) {
            const CostoFormula c = costoFormula(f, precios);
            // Every row yields ",ton,ha". A field is left empty where costoFormula returns no
            // value.
            out += ',';
            if (c.tonelada) NumberText::appendFloatText(out, *c.tonelada);
            out += ',';
            if (c.hectarea) NumberText::appendFloatText(out, *c.hectarea);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["filas"] = static_cast<double>(filas->size());
}

// Sink that keeps every generated row, so the rows can be checked and then timed.
struct Vector : DestinoFormulas {
    std::vector<FilaFormula> filas;
    void agregarFila(const FilaFormula& f) override { filas.push_back(f); }
};

// Times are CPU nanoseconds per iteration, so 1e6 is 1 ms and 50e6 is 50 ms. A target is printed
// only for a benchmark that actually ran.
void summarize(const SummaryReporter& rep) {
    std::printf("\nSummary\n");
    if (auto t = rep.times("Costos/Mezcla30"))
        target("least-cost blend over 30 materials", t->cpu < 1e6, "< 1 ms");
    if (auto t = rep.times("Costos/Columnas100000"))
        target("cost columns of 100,000 doses", t->cpu < 50e6, "< 50 ms");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // This comes before GenerarFormulas, which reads Coef_UREA and Coef_Nitrato.
    CargarCoeficientesFabrica();

    const std::vector<Material> c = treinta();
    // An empty message from errorCatalogo is taken to mean the catalog is accepted.
    if (c.size() != 30 || !errorCatalogo(c).empty()) die("the 30 materials are not valid");
    const ResultadoMezcla r = mezclaMenorCosto(c, grado());
    // The solver must find a blend, and it must total exactly 1000 kg.
    if (!r.resuelta() || std::abs(r.kg - 1000) > 1e-6) die("no blend of 15-10-15-3-0.5");
    for (std::size_t j = 0; j < r.obtenido.size(); ++j)
        if (std::abs(r.obtenido[j] - grado().grado[j]) > 1e-6) die("the blend misses its grade");

    // Doses 1 to 100,000 by 1, every one whose materials fit.
    ParametrosGeneracion p;
    p.dosisBaja = 1;
    p.dosisAlta = 100000;
    p.incremento = 1;
    p.porcentajeRelleno = 100;
    Vector v;
    GenerarFormulas(p, {"210", "40", "250", "67", "2.48"}, Coef_UREA, Coef_Nitrato, v);
    if (v.filas.size() < 90000) die("the wide generation gave too few rows");
    // Prices are keyed by idComponente and carry the same prices as the base list. The hand-worked
    // row below relies on these.
    std::vector<Material> precios = {};
    for (const auto& [id, nombre, precio] : {std::tuple{MateriaPrima::Relleno, "Relleno", 40.0},
                                             {MateriaPrima::Urea, "Urea", 500.0},
                                             {MateriaPrima::KCl, "KCl", 450.0},
                                             {MateriaPrima::KMAG, "KMAG", 520.0},
                                             {MateriaPrima::DAP, "DAP", 600.0},
                                             {MateriaPrima::Borato, "Boro", 1500.0},
                                             {MateriaPrima::Kieserita, "Kieserita", 380.0}}) {
        Material m;
        m.nombre = nombre;
        m.contenido[0] = 1;
        m.precio = precio;
        m.idComponente = id;
        precios.push_back(m);
    }
    const PreciosComponentes pc = preciosComponentes(precios);
    // 0.30·500 + 0.40·600 + 0.25·450 + 0.05·40 = 150 + 240 + 112.5 + 2 = 504.5 per tonne. At a
    // dose of 500 kg that is 504.5 · 0.5 = 252.25 per hectare.
    FilaFormula mano;
    mano.Dosis = 500, mano.Urea = 30, mano.DAP = 40, mano.KCL = 25, mano.Relleno = 5;
    const CostoFormula k = costoFormula(mano, pc);
    if (!k.tonelada || std::abs(*k.tonelada - 504.5) > 1e-9 ||
        std::abs(*k.hectarea - 252.25) > 1e-9)
        die("the cost of a row worked out by hand is wrong");
    // Every row must carry a hectare cost, so the timed loop writes both fields of every row.
    for (const FilaFormula& f : v.filas)
        if (!costoFormula(f, pc).hectarea) die("a generated row has no cost");

    benchmark::RegisterBenchmark("Costos/Mezcla30", Mezcla, c)->Unit(benchmark::kMicrosecond);
    // `v` stays alive in main until the runs finish, so this pointer holds for the whole
    // benchmark.
    benchmark::RegisterBenchmark("Costos/Columnas100000", Columnas, &v.filas, pc)
        ->Unit(benchmark::kMillisecond);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarize(reporter);
    benchmark::Shutdown();
    return 0;
}
