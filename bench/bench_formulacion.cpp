// Formula generation as the user waits for it: the default generation (111
// doses) as computation alone and from the generation to the filled grid of
// an open formulas window, and a wide one (doses 1 to 100,000 by 1) likewise.
//
// Before timing, the generation is checked against rows worked out by hand,
// so a broken generation cannot look fast.

#include "CoeficientesFabrica.h"
#include "ComunBench.h"
#include "common/Apariencia.h"
#include "formulas/UFormulas.h"
#include "formulation/GeneracionFormulas.h"
#include "mainwindow/UFormulador.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void die(const std::string& why) {
    dieSetup("bench_formulacion", why);
}

const TextosRequeridos kPorDefecto{"210", "40", "250", "67", "2.48"};

struct Vector : DestinoFormulas {
    std::vector<FilaFormula> filas;
    void agregarFila(const FilaFormula& f) override { filas.push_back(f); }
};

ParametrosGeneracion Amplia() {
    ParametrosGeneracion p;
    p.dosisBaja = 1;
    p.dosisAlta = 100000;
    p.incremento = 1;
    p.porcentajeRelleno = 100; // every dose whose materials fit: most of them
    return p;
}

void Computo(benchmark::State& state, ParametrosGeneracion p) {
    Vector v;
    for (auto _ : state) {
        v.filas.clear();
        GenerarFormulas(p, kPorDefecto, Coef_UREA, Coef_Nitrato, v);
        benchmark::DoNotOptimize(v.filas.data());
    }
    state.counters["filas"] = static_cast<double>(v.filas.size());
}

// From the generation to the grid of the open window painted.
void EnVentana(benchmark::State& state, TfrmFormulador* w, ParametrosGeneracion p) {
    for (auto _ : state) {
        w->GenerarFormulas(p);
        QCoreApplication::processEvents();
    }
    state.counters["filas"] = w->MTFormulas->rowCount();
}

void summarize(const SummaryReporter& rep) {
    std::printf("\nSummary\n");
    if (auto t = rep.times("Generacion/Defecto/Computo"))
        target("default generation, computation", t->cpu < 1e6, "< 1 ms");
    if (auto t = rep.times("Generacion/Amplia/Ventana"))
        target("doses 1 to 100,000 to the filled grid", t->real < 1e9, "< 1 s");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CargarCoeficientesFabrica();

    // The defaults give five candidates, doses 1030 to 1070, the first with
    // 0.66 kg of filler per 100 kg (worked out by hand for the tests).
    Vector v;
    if (GenerarFormulas({}, kPorDefecto, Coef_UREA, Coef_Nitrato, v) != 111 ||
        v.filas.size() != 5 || v.filas[0].Dosis != 1030 ||
        std::abs(v.filas[0].Relleno - 0.66260725460171) > 1e-12)
        die("the default generation does not give the known rows");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    aplicarApariencia(app);
    auto* w = new TfrmFormulador;
    w->show();
    w->confirmarSalida = false;
    QCoreApplication::processEvents();
    if (w->recalculo().textoValor(TextoValor::NR_K2O) != "250")
        die("the window did not recalculate");
    auto* ventana = new TfrmFormulas(w->MTFormulas, w);
    ventana->show();
    if (!QTest::qWaitForWindowExposed(ventana)) die("the formulas window was not exposed");

    benchmark::RegisterBenchmark("Generacion/Defecto/Computo", Computo, ParametrosGeneracion{})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Generacion/Defecto/Ventana", EnVentana, w, ParametrosGeneracion{})
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Generacion/Amplia/Computo", Computo, Amplia())
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Generacion/Amplia/Ventana", EnVentana, w, Amplia())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarize(reporter);
    benchmark::Shutdown();
    delete w;
    return 0;
}
