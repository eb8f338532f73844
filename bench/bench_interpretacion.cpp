// What the user waits for: the recalculation on its own (55 texts, the value
// texts, the 57 outputs), and one keystroke in the main window, from the key
// event to the 57 outputs and the soil panel written and painted.
//
// Both are checked before any timing (figures worked out here, a recalculation
// per keystroke, the changed outputs really painted), and the keystroke loop
// counts its recalculations, so broken wiring cannot look fast.

#include "ComunBench.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "mainwindow/UFormulador.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& why) {
    dieSetup("bench_interpretacion", why);
}

constexpr int kTextsPerRecalculation = 55;

std::string nombre(Salida s) {
    return std::string(Campos::de(s).nombre);
}

// ---- The recalculation -----------------------------------------------------

// Three outputs that depend on the production alone, worked out here in
// doubles rather than through the evaluator.
void checkRecalculo(const std::string& set, const Recalculo& r) {
    if (r.evaluaciones() != kTextsPerRecalculation)
        die(set + ": " + std::to_string(r.evaluaciones()) + " texts evaluated instead of " +
            std::to_string(kTextsPerRecalculation));
    const double faha = r.entrada(Entrada::Produccion_FaHa);
    const double boro = faha < 20 ? 4 : faha < 100 ? faha * 0.2 : 20;
    const std::pair<Salida, double> expected[] = {
        {Salida::EC_P2O5, faha * 258 * 0.32 * 0.0012 * 2.34},
        {Salida::NR_Nitrogeno, std::clamp(3 * faha + 90, 150.0, 350.0)},
        {Salida::NR_B2O3, boro * 0.31},
    };
    for (const auto& [s, want] : expected) {
        const double got = r.valor(s);
        if (!(std::fabs(got - want) <= 1e-12 * std::max(1.0, std::fabs(want))))
            die(set + ": " + nombre(s) + " is " + r.texto(s) + ", expected " +
                std::to_string(want));
    }
}

void Recalcular(benchmark::State& state, InputSet inputs) {
    Recalculo r;
    for (const auto& [e, v] : inputs)
        r.setEntrada(e, v);
    for (auto _ : state) {
        r.Recalcular();
        benchmark::DoNotOptimize(&r);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * r.evaluaciones());
}

// ---- One keystroke in the main window --------------------------------------

// Notes which widgets received a paint event.
class Pintados : public QObject {
public:
    std::vector<const QObject*> vistos;
    bool pintado(const QObject* o) const {
        return std::find(vistos.begin(), vistos.end(), o) != vistos.end();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !pintado(o)) vistos.push_back(o);
        return false;
    }
};

struct Teclado {
    TfrmFormulador* w = nullptr;
    CampoNumerico* produccion = nullptr;
    long recalculos = 0;
    bool digito = true; // the next key: the digit, then Backspace, and so on
};

// The production alternates between "4" and "45": both keystrokes change the
// text, and the value stays bounded however many iterations run.
void teclear(Teclado& t) {
    QTest::keyClick(t.produccion, t.digito ? Qt::Key_5 : Qt::Key_Backspace);
    QCoreApplication::processEvents();
    t.digito = !t.digito;
}

// One digit and one Backspace, untimed: each must recalculate once, leave the
// production as typed, write what the model holds into every output, change
// some outputs and get every changed output painted.
void checkTeclado(Teclado& t) {
    Pintados pintados;
    for (const CampoSalida& c : Campos::salidas())
        t.w->campo(c.id)->installEventFilter(&pintados);
    for (const char* esperado : {"45", "4"}) {
        std::array<QString, kNumSalidas> antes;
        for (const CampoSalida& c : Campos::salidas())
            antes[static_cast<int>(c.id)] = t.w->campo(c.id)->text();
        pintados.vistos.clear();
        const long recalculos = t.recalculos;
        teclear(t);
        const std::string paso = std::string("typing to \"") + esperado + "\": ";
        if (t.recalculos != recalculos + 1)
            die(paso + std::to_string(t.recalculos - recalculos) +
                " recalculations instead of one");
        if (t.produccion->text() != QLatin1String(esperado))
            die(paso + "the production reads \"" + t.produccion->text().toStdString() + "\"");
        if (t.w->recalculo().entrada(Entrada::Produccion_FaHa) != std::stod(esperado))
            die(paso + "the model did not take the production");
        int cambiadas = 0;
        for (const CampoSalida& c : Campos::salidas()) {
            const CampoNumerico* campo = t.w->campo(c.id);
            if (campo->text().toStdString() != t.w->recalculo().texto(c.id))
                die(paso + nombre(c.id) + " does not show the model's result");
            if (campo->text() == antes[static_cast<int>(c.id)]) continue;
            ++cambiadas;
            if (!pintados.pintado(campo)) die(paso + nombre(c.id) + " changed but was not painted");
        }
        if (cambiadas == 0) die(paso + "no output changed");
    }
    for (const CampoSalida& c : Campos::salidas())
        t.w->campo(c.id)->removeEventFilter(&pintados);
}

// The calcium alternates between "3" and "35": low and high, so each
// keystroke changes the soil panel's value, level and colour of Ca and of the
// ratios. Checked untimed like the production.
struct TecladoSuelo {
    TfrmFormulador* w = nullptr;
    CampoNumerico* calcio = nullptr;
    long* recalculos = nullptr;
    bool digito = true;
};

void teclear(TecladoSuelo& t) {
    QTest::keyClick(t.calcio, t.digito ? Qt::Key_5 : Qt::Key_Backspace);
    QCoreApplication::processEvents();
    t.digito = !t.digito;
}

void checkTecladoSuelo(TecladoSuelo& t) {
    Pintados pintados;
    std::vector<QLabel*> etiquetas;
    for (const char* clave : {"lblSuelo_Ca", "lblNivel_Ca", "lblNivel_Ca_Mg"}) {
        auto* l = t.w->findChild<QLabel*>(QLatin1String(clave));
        if (!l) die(std::string("no soil label ") + clave);
        l->installEventFilter(&pintados);
        etiquetas.push_back(l);
    }
    for (const auto& [esperado, nivel] : {std::pair{"35", "Alto"}, std::pair{"3", "Bajo"}}) {
        pintados.vistos.clear();
        const long recalculos = *t.recalculos;
        teclear(t);
        const std::string paso = std::string("typing Ca to \"") + esperado + "\": ";
        if (*t.recalculos != recalculos + 1) die(paso + "not one recalculation");
        if (t.calcio->text() != QLatin1String(esperado))
            die(paso + "Ca reads \"" + t.calcio->text().toStdString() + "\"");
        if (etiquetas[1]->text() != QString::fromUtf8(nivel))
            die(paso + "the panel rates Ca " + etiquetas[1]->text().toStdString());
        for (QLabel* l : etiquetas)
            if (!pintados.pintado(l))
                die(paso + l->objectName().toStdString() + " changed but was not painted");
    }
    for (QLabel* l : etiquetas)
        l->removeEventFilter(&pintados);
}

void TeclaSuelo(benchmark::State& state, TecladoSuelo* t) {
    const long recalculos = *t->recalculos;
    for (auto _ : state)
        teclear(*t);
    if (*t->recalculos - recalculos != static_cast<long>(state.iterations()))
        state.SkipWithError("a keystroke did not recalculate exactly once");
    state.SetItemsProcessed(state.iterations());
}

void Tecla(benchmark::State& state, Teclado* t) {
    const long recalculos = t->recalculos;
    for (auto _ : state)
        teclear(*t);
    if (t->recalculos - recalculos != static_cast<long>(state.iterations()))
        state.SkipWithError("a keystroke did not recalculate exactly once");
    state.SetItemsProcessed(state.iterations());
}

// The production keystroke with the chart of supplies shown instead of the
// soil levels: every bar moves, and the chart is repainted.
void TeclaConGrafico(benchmark::State& state, Teclado* t) {
    auto* paginas = t->w->findChild<QTabWidget*>(QStringLiteral("pgcInterpretacion"));
    if (!paginas) {
        state.SkipWithError("no chart page");
        return;
    }
    paginas->setCurrentIndex(1);
    QCoreApplication::processEvents();
    Tecla(state, t);
    paginas->setCurrentIndex(0);
    QCoreApplication::processEvents();
}

// ---- Summary -------------------------------------------------------------

void summarize(const SummaryReporter& rep) {
    std::printf("\nSummary\n");
    for (const char* set : {"defaults", "typical"}) {
        if (auto t = rep.times(std::string("Recalculo/Recalcular/") + set)) {
            std::printf("  %-8s Recalcular, CPU: %8.3f us\n", set, t->cpu / 1000);
            target(std::string(set) + ": Recalcular end to end", t->cpu < 15000, "< 15 us");
        }
    }
    // The keystroke is a wait the user sees: judged by the clock.
    if (auto t = rep.times("Formulador/Tecla")) {
        std::printf("  keystroke to outputs painted, real: %8.1f us (CPU %.1f us)\n",
                    t->real / 1000, t->cpu / 1000);
        target("keystroke to 57 outputs painted", t->real < 2e6, "< 2 ms");
    }
    if (auto t = rep.times("Formulador/TeclaConGrafico")) {
        std::printf("  keystroke with the chart shown, real: %8.1f us (CPU %.1f us)\n",
                    t->real / 1000, t->cpu / 1000);
        target("keystroke to outputs and chart painted", t->real < 2e6, "< 2 ms");
    }
    if (auto t = rep.times("Formulador/TeclaSuelo")) {
        std::printf(
            "  soil keystroke to outputs and levels painted, real: %8.1f us (CPU %.1f us)\n",
            t->real / 1000, t->cpu / 1000);
        target("soil keystroke to outputs and soil levels painted", t->real < 2e6, "< 2 ms");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
#ifndef NDEBUG
    std::printf("note: not an optimised build; configure with -DCMAKE_BUILD_TYPE=Release\n");
#endif

    for (const auto& [set, inputs] : {std::pair<const char*, InputSet>{"defaults", {}},
                                      std::pair<const char*, InputSet>{"typical", kTypical}}) {
        Recalculo r;
        for (const auto& [e, v] : inputs)
            r.setEntrada(e, v);
        r.Recalcular();
        checkRecalculo(set, r);
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    aplicarApariencia(app);

    Teclado teclado;
    {
        auto* w = new TfrmFormulador;
        teclado.w = w;
        QObject::connect(w, &TfrmFormulador::recalculado, [&teclado] { ++teclado.recalculos; });
        w->show();
        if (!QTest::qWaitForWindowExposed(w)) die("the main window was not exposed");
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w)) die("the main window did not become active");
        w->confirmarSalida = false; // no question when it is destroyed
        teclado.produccion = w->campo(Entrada::Produccion_FaHa);
        teclado.produccion->setFocus();
        if (!teclado.produccion->hasFocus()) die("the production input did not take the focus");
        teclado.produccion->setText(QStringLiteral("4"));
        teclado.produccion->end(false);
        QCoreApplication::processEvents();
        checkTeclado(teclado);
    }
    // Typed after the production's checks, in the same window.
    TecladoSuelo suelo{teclado.w, teclado.w->campo(Entrada::RA_Calcio), &teclado.recalculos};
    {
        teclado.w->campo(Entrada::RA_Magnesio)->setValor(1);
        teclado.w->campo(Entrada::RA_Potasio)->setValor(0.4);
        suelo.calcio->setFocus();
        if (!suelo.calcio->hasFocus()) die("the Ca input did not take the focus");
        suelo.calcio->setText(QStringLiteral("3"));
        suelo.calcio->end(false);
        QCoreApplication::processEvents();
        checkTecladoSuelo(suelo);
    }

    for (const auto& [set, inputs] : {std::pair<const char*, InputSet>{"defaults", {}},
                                      std::pair<const char*, InputSet>{"typical", kTypical}})
        benchmark::RegisterBenchmark((std::string("Recalculo/Recalcular/") + set).c_str(),
                                     Recalcular, inputs)
            ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Formulador/Tecla", Tecla, &teclado)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Formulador/TeclaConGrafico", TeclaConGrafico, &teclado)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Formulador/TeclaSuelo", TeclaSuelo, &suelo)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarize(reporter);
    benchmark::Shutdown();
    delete teclado.w;
    return 0;
}
