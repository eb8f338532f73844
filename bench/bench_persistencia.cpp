// The database with 100,000 stored analyses: a filtered search and "Listar
// Todos" until the grid has its first page of rows, and one durable save.
//
// The file lives in a temporary folder on the disk that holds the system's
// temporary directory (DICTAGRO_BENCH_DIR overrides it): the save's figure
// is the cost of the fsyncs of a durable commit there. DICTAGRO_BENCH_BASE,
// the URL of an empty database on a PostgreSQL server, runs the same on it;
// DICTAGRO_BENCH_MIGRAR, another one, adds the copy of the 100,000 analyses
// of the file into it (dictagro-cli migrar's work), once.

#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"
#include "persistence/ColumnasAnalisis.h"
#include "persistence/CopiaBase.h"
#include "persistence/EsquemaBase.h"
#include "persistence/UDMCommon.h"

#include <benchmark/benchmark.h>

#include <chrono>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kAnalisis = 100'000;

[[noreturn]] void morir(const QString& por) {
    std::fprintf(stderr, "bench_persistencia: setup failed: %s\n", qPrintable(por));
    std::exit(2);
}

TDMCommon* gDM = nullptr;

const char* const kNombres[] = {"JUAN",  "ANA",  "LUIS",   "MARIA", "JOSE",  "CARMEN",
                                "PEDRO", "ROSA", "CARLOS", "ELENA", "JORGE", "LAURA"};
const char* const kApellidos[] = {"MORA",   "SOLANO",   "VARGAS", "JIMENEZ", "ROJAS",   "CASTRO",
                                  "ARAYA",  "QUESADA",  "SALAS",  "CHAVES",  "CORDERO", "PEÑA",
                                  "BRENES", "CALDERON", "UMAÑA",  "GAMBOA"};
const char* const kProvincias[] = {"SAN JOSE",   "ALAJUELA",   "CARTAGO", "HEREDIA",
                                   "GUANACASTE", "PUNTARENAS", "LIMON"};

// 100,000 analyses from 192 owners with 20 farms each, over five years,
// inserted in one transaction with the program's own insert statement.
void llenar(TDMCommon& dm) {
    QRandomGenerator azar(20240315);
    QSqlDatabase db = dm.DBDICTAGRO();
    QSqlQuery q(db);
    if (!db.transaction() || !q.prepare(Sentencias::InsertarAnalisis)) morir(q.lastError().text());
    const QDate inicio(2020, 1, 1);
    auto texto = [](const char* s) { return QString::fromUtf8(s); };
    for (int i = 0; i < kAnalisis; ++i) {
        const auto dueno = azar.bounded(int(std::size(kNombres) * std::size(kApellidos)));
        const QString propietario = texto(kNombres[dueno % std::size(kNombres)]) + u' ' +
                                    texto(kApellidos[dueno / std::size(kNombres)]);
        q.bindValue(QStringLiteral(":prmFecha"), inicio.addDays(azar.bounded(5 * 365)));
        q.bindValue(QStringLiteral(":prmPropietario"), propietario);
        // Unique lots: a date, owner and lot name one analysis.
        q.bindValue(QStringLiteral(":prmLote"), QStringLiteral("LOTE %1").arg(i));
        q.bindValue(QStringLiteral(":prmFinca"), QStringLiteral("FINCA %1").arg(azar.bounded(20)));
        q.bindValue(QStringLiteral(":prmProvincia"),
                    texto(kProvincias[azar.bounded(int(std::size(kProvincias)))]));
        q.bindValue(QStringLiteral(":prmCanton"),
                    QStringLiteral("CANTON %1").arg(azar.bounded(80)));
        q.bindValue(QStringLiteral(":prmDistrito"),
                    QStringLiteral("DISTRITO %1").arg(azar.bounded(400)));
        q.bindValue(QStringLiteral(":prmFanegasxHectarea"), qint64(20 + azar.bounded(60)));
        // Qt binds by exact spelling; the insert spells each as the table does.
        for (const ColumnaAnalisis& c : ColumnasAnalisis::guardadas()) {
            if (c.tipo == TipoColumna::Real)
                q.bindValue(u':' + QString::fromUtf16(c.parametro.data(), c.parametro.size()),
                            azar.generateDouble() * 20);
        }
        if (!q.exec()) morir(q.lastError().text());
    }
    if (!db.commit()) morir(db.lastError().text());
}

// Until the grid has its first page; the statement stays open for more. The
// previous search is closed before the clock starts: on a server, closing a
// statement that is still sending rows waits for the rest of them.
void Primeras(benchmark::State& state, const FiltroAnalisis* filtro, bool hayFilas) {
    TBusquedaAnalisis busqueda;
    qsizetype filas = 0;
    for (auto _ : state) {
        busqueda.cerrar();
        const auto inicio = std::chrono::steady_clock::now();
        const Resultado r = filtro ? busqueda.buscar(*gDM, *filtro) : busqueda.listarTodos(*gDM);
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - inicio;
        state.SetIterationTime(t.count());
        if (!r.ok() || busqueda.filas().isEmpty() == hayFilas)
            morir(QStringLiteral("wrong result"));
        benchmark::DoNotOptimize(busqueda.filas().data());
        filas = busqueda.filas().size();
    }
    busqueda.cerrar();
    state.counters["filas"] = double(filas);
}

FiltroAnalisis propietarioYFechas() {
    FiltroAnalisis f;
    f.Propietario = QStringLiteral("an");
    f.PorFecha = true;
    f.Desde = QDate(2022, 6, 1);
    f.Hasta = QDate(2022, 6, 30);
    return f;
}

void BM_BusquedaFiltrada_PropietarioYFechas(benchmark::State& state) {
    const FiltroAnalisis f = propietarioYFechas();
    Primeras(state, &f, true);
}
BENCHMARK(BM_BusquedaFiltrada_PropietarioYFechas)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_BusquedaFiltrada_Provincia(benchmark::State& state) {
    FiltroAnalisis f;
    f.Provincia = QStringLiteral("CARTAGO");
    Primeras(state, &f, true);
}
BENCHMARK(BM_BusquedaFiltrada_Provincia)->Unit(benchmark::kMillisecond)->UseManualTime();

// The worst case for the first rows: every row is read to find none.
void BM_BusquedaFiltrada_SinResultado(benchmark::State& state) {
    FiltroAnalisis f;
    f.Propietario = QStringLiteral("NADIE");
    Primeras(state, &f, false);
}
BENCHMARK(BM_BusquedaFiltrada_SinResultado)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ListarTodos(benchmark::State& state) {
    Primeras(state, nullptr, true);
}
BENCHMARK(BM_ListarTodos)->Unit(benchmark::kMillisecond)->UseManualTime();

// For comparison: every row in memory, as "Eliminar Todos" or an export needs.
void BM_ListarTodos_Completo(benchmark::State& state) {
    qsizetype filas = 0;
    for (auto _ : state) {
        const ResultadoBusqueda r = listarAnalisis(*gDM);
        filas = r.filas.size();
        if (filas < kAnalisis) morir(QStringLiteral("rows missing"));
        benchmark::DoNotOptimize(r.filas.data());
    }
    state.counters["filas"] = double(filas);
}
BENCHMARK(BM_ListarTodos_Completo)->Unit(benchmark::kMillisecond)->UseRealTime();

DatosAnalisis analisis(int lote) {
    DatosAnalisis d;
    d.Fecha = QDate(2025, 1, 10);
    d.Propietario = QStringLiteral("BENCH");
    d.Lote = QStringLiteral("NUEVO %1").arg(lote);
    d.FanegasxHectarea = 45;
    d.Ca = 4.2;
    return d;
}

// A new analysis per iteration: existence test, insert, durable commit.
void BM_Guardar_Nuevo(benchmark::State& state) {
    static int lote = 0;
    for (auto _ : state) {
        if (guardarAnalisis(*gDM, analisis(++lote)).mensaje !=
            QStringLiteral("El Análisis ha sido guardado."))
            morir(QStringLiteral("save failed"));
    }
}
BENCHMARK(BM_Guardar_Nuevo)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Guardar_Actualizar(benchmark::State& state) {
    DatosAnalisis d = analisis(0);
    guardarAnalisis(*gDM, d);
    for (auto _ : state) {
        d.Ca += 0.01;
        if (guardarAnalisis(*gDM, d).mensaje != QStringLiteral("El Análisis ha sido actualizado."))
            morir(QStringLiteral("update failed"));
    }
}
BENCHMARK(BM_Guardar_Actualizar)->Unit(benchmark::kMicrosecond)->UseRealTime();

// dictagro-cli migrar's copy of the whole database into an empty one.
void migrar(benchmark::State& state, const QString& url) {
    for (auto _ : state) {
        TDMCommon destino;
        if (const Resultado r = destino.DataModuleCreate(url); !r.ok()) morir(r.mensaje);
        ResumenCopia resumen;
        if (const Resultado r = copiarBase(*gDM, destino, resumen); !r.ok()) morir(r.mensaje);
        // The first run inserts; a repetition finds them and replaces each.
        const int copiados = resumen.analisisNuevos + resumen.analisisActualizados;
        if (copiados < kAnalisis) morir(QStringLiteral("rows missing"));
        state.counters["filas"] = double(copiados);
        state.counters["nuevos"] = double(resumen.analisisNuevos);
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const QString raiz = qEnvironmentVariableIsSet("DICTAGRO_BENCH_DIR")
                             ? qEnvironmentVariable("DICTAGRO_BENCH_DIR")
                             : QDir::tempPath();
    QTemporaryDir carpeta(QDir(raiz).filePath(QStringLiteral("bench_persistencia-XXXXXX")));
    const QString ruta = qEnvironmentVariableIsSet("DICTAGRO_BENCH_BASE")
                             ? qEnvironmentVariable("DICTAGRO_BENCH_BASE")
                             : carpeta.filePath(QStringLiteral("DICTAGRO.sqlite"));
    if (const ResultadoCreacion c = crearBase(ruta); c.estado != EstadoCreacion::Creada)
        morir(c.mensaje);
    auto dm = std::make_unique<TDMCommon>();
    if (const Resultado r = dm->DataModuleCreate(ruta); !r.ok()) morir(r.mensaje);
    llenar(*dm);
    gDM = dm.get();
    if (qEnvironmentVariableIsSet("DICTAGRO_BENCH_MIGRAR"))
        benchmark::RegisterBenchmark("BM_Migrar", migrar,
                                     qEnvironmentVariable("DICTAGRO_BENCH_MIGRAR"))
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
