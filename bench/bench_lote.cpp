// A laboratory's day through `dictagro-cli lote`, timed as the user waits for
// it (the whole process, wall clock): 10,000 rows interpreted with resumen.csv
// and resumen.xlsx; one-page reports a second; and the peak memory of a
// 100,000-row file without reports. Before timing, the summary of the 10,000
// rows is checked against every change replayed as the window would.

#include "ComunBench.h"
#include "interpretation/NivelesCriticos.h"
#include "lote/ProcesoLote.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// The spawned child is given this process's environment through this variable.
extern char** environ;

namespace {

// One run of the command line: exit status, wall-clock seconds and the child's peak memory; a
// failed spawn leaves the -1 and zeros.
struct Corrida {
    int salida = -1;
    double segundos = 0;
    double megas = 0; // the child's peak resident memory
};

// Spawns DICTAGRO_CLI with the given arguments, discards its stderr and waits for it; the time
// covers process start, the whole run and exit, as the user waits for it.
Corrida correr(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string cli = DICTAGRO_CLI;
    argv.push_back(cli.data());
    // argv needs non-const char*, so it points into this copy, which must outlive the spawn.
    std::vector<std::string> copia = args;
    for (std::string& a : copia)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    // In the child, descriptor 2 is opened on /dev/null, so lote's messages do not mix with the
    // benchmark output.
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
    const auto inicio = std::chrono::steady_clock::now();
    pid_t pid;
    Corrida c;
    if (posix_spawn(&pid, cli.c_str(), &acciones, nullptr, argv.data(), environ) != 0) return c;
    int estado = 0;
    rusage uso{};
    // wait4 rather than waitpid, because it also returns the child's resource usage, where the
    // peak memory comes from.
    wait4(pid, &estado, 0, &uso);
    c.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    posix_spawn_file_actions_destroy(&acciones);
    // A child killed by a signal counts as -1, like a failed spawn, so callers checking for 0
    // treat both as failure.
    c.salida = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    // ru_maxrss, in kilobytes on Linux, divided by 1024 gives megabytes.
    c.megas = uso.ru_maxrss / 1024.0;
    return c;
}

// Generated rows, varied as a laboratory's are: semicolon, decimal comma.
QString generar(const QDir& dir, int filas) {
    // The file name carries the row count, so each benchmark writes its own file in the shared
    // folder.
    const QString ruta = dir.filePath(QStringLiteral("lote%1.csv").arg(filas));
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) dieSetup("bench_lote", "cannot write the lot file");
    std::string texto = "Productor;Muestra;Finca;Fecha;Acidez (cmol(+)/L);Ca;Mg;K;P (mg/L);pH;"
                        "Zn;Cu;Mn;Fe;Formula;Fa/Ha\n";
    for (int i = 0; i < filas; ++i) {
        char linea[256];
        // Row 0, for example, reads "Productor 0;L-0;Finca
        // 0;01/01/2024;0,1;2,0;1,0;0,1;3;5,0;1,0;1;5;20;18-5-15-6-0,2;20"; the moduli make
        // neighbouring rows differ in every column.
        std::snprintf(linea, sizeof linea,
                      "Productor %d;L-%d;Finca %d;%02d/%02d/2024;0,%d;%d,%d;1,%d;0,%d;%d;5,%d;1,%d;"
                      "%d;%d;%d;18-5-15-6-0,2;%d\n",
                      i % 500, i, i % 70, 1 + i % 28, 1 + i % 12, 1 + i % 9, 2 + i % 15, i % 10,
                      i % 9, 1 + i % 8, 3 + i % 40, i % 10, i % 9, 1 + i % 12, 5 + i % 30,
                      20 + i % 200, 20 + i % 40);
        texto += linea;
        // The text is flushed about every megabyte, so generating 100,000 rows does not hold the
        // whole file in memory.
        if (texto.size() > (1 << 20)) {
            f.write(texto.data(), qint64(texto.size()));
            texto.clear();
        }
    }
    if (f.write(texto.data(), qint64(texto.size())) != qint64(texto.size()))
        dieSetup("bench_lote", "cannot write the lot file");
    return ruta;
}

// One temporary folder, created on the first call, shared by every benchmark and removed when the
// program ends.
QTemporaryDir* carpeta() {
    static QTemporaryDir d;
    return &d;
}

// The local 8-bit file-name encoding, as the child's argv expects.
std::string ruta(const QString& r) {
    return QFile::encodeName(r).toStdString();
}

// The summary as the window would make it: every row's changes replayed one
// recalculation each, then compared byte for byte with what lote wrote (which
// recalculates once with the final inputs).
void comprobarResumen(const QString& entrada, const QString& resumen) {
    Lote::Lector lector;
    if (!lector.abrir(entrada).isEmpty()) dieSetup("bench_lote", "cannot read the lot file");
    std::string esperado;
    const QStringList titulos = Lote::titulosResumen();
    for (qsizetype i = 0; i < titulos.size(); ++i) {
        if (i) esperado += ',';
        Lote::agregarCsv(esperado, titulos[i]);
    }
    esperado += "\r\n";
    Lote::Fila f;
    while (lector.siguiente(f)) {
        Recalculo r;
        // Each row is recalculated alone from its own changes, starting from a fresh model.
        interpretar(r, Lote::cambiosDe(f, {}));
        QList<QVariant> celdas;
        Lote::filaResumen(f, r, NivelesSuelo::interpretar(r, NivelesCriticos::fabrica()), esperado,
                          celdas);
        // The row is reset, so fields of one row cannot carry into the next.
        f = Lote::Fila{};
    }
    QFile escrito(resumen);
    if (!escrito.open(QIODevice::ReadOnly) || escrito.readAll().toStdString() != esperado)
        dieSetup("bench_lote", "resumen.csv differs from the replay of every change");
}

// Set inside the benchmarks and read by main afterwards; if a benchmark is filtered out its figure
// stays 0 and its target check is false.
double pdfsPorSegundo = 0;
double megas100k = 0;

void Lote10000(benchmark::State& state) {
    const QDir dir(carpeta()->path());
    const std::string entrada = ruta(generar(dir, 10000));
    const std::vector<std::string> args{"lote",      entrada,
                                        "--salida",  ruta(dir.filePath(QStringLiteral("s10k"))),
                                        "--sin-pdf", "--reemplazar"};
    // This untimed run also writes s10k/resumen.csv for the check; --reemplazar lets every timed
    // run overwrite the same folder.
    if (correr(args).salida != 0) dieSetup("bench_lote", "lote refused the generated rows");
    comprobarResumen(QFile::decodeName(entrada.c_str()),
                     dir.filePath(QStringLiteral("s10k/resumen.csv")));
    for (auto _ : state) {
        const Corrida c = correr(args);
        // Manual time: the figure is the child's wall clock, not this process's CPU.
        state.SetIterationTime(c.segundos);
    }
}
BENCHMARK(Lote10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void Reportes1000(benchmark::State& state) {
    const QDir dir(carpeta()->path());
    const std::string entrada = ruta(generar(dir, 1000));
    const std::vector<std::string> args{"lote", entrada, "--salida",
                                        ruta(dir.filePath(QStringLiteral("pdf"))), "--reemplazar"};
    for (auto _ : state) {
        const Corrida c = correr(args);
        if (c.salida != 0) dieSetup("bench_lote", "lote failed on the reports");
        state.SetIterationTime(c.segundos);
        // A thousand rows, each with its report: a 5-second run gives 200 PDF/s.
        pdfsPorSegundo = 1000 / c.segundos;
    }
    state.counters["pdf/s"] = pdfsPorSegundo;
}
BENCHMARK(Reportes1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void Memoria100000(benchmark::State& state) {
    const QDir dir(carpeta()->path());
    const std::string entrada = ruta(generar(dir, 100000));
    const std::vector<std::string> args{"lote",      entrada,
                                        "--salida",  ruta(dir.filePath(QStringLiteral("s100k"))),
                                        "--sin-pdf", "--reemplazar"};
    for (auto _ : state) {
        const Corrida c = correr(args);
        if (c.salida != 0) dieSetup("bench_lote", "lote failed on 100,000 rows");
        state.SetIterationTime(c.segundos);
        // The peak of the last iteration; with one iteration, of the only run.
        megas100k = c.megas;
    }
    state.counters["peak MB"] = megas100k;
}
BENCHMARK(Memoria100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nsummary\n");
    // Times are in nanoseconds, so 1e9 is the one-second target.
    if (const auto t = reporter.times("Lote10000"))
        target("10,000 rows, csv and xlsx: " + std::to_string(t->real / 1e9) + " s", t->real < 1e9,
               "< 1 s");
    target("reports: " + std::to_string(pdfsPorSegundo) + " PDF/s", pdfsPorSegundo >= 100,
           ">= 100 PDF/s");
    target("100,000 rows, peak: " + std::to_string(megas100k) + " MB", megas100k < 200, "< 200 MB");
    benchmark::Shutdown();
    return 0;
}
