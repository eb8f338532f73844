/*
 * Implements the lote subcommand, which turns a file of results into reports in an output folder.
 * leerLlamada fills a Llamada, and lote checks every target name before writing anything.
 * Lote::Lector then yields rows, which collect in batches of kFilasPorTanda Trabajo. vaciar
 * interprets each batch in parallel with procesarTanda, then writes resumen.csv, errores.csv and
 * any single-PDF pages in file order on the calling thread, handing workbook cells to
 * LibroEnParalelo's thread. Outputs go through QSaveFile, so a failed file is not committed. With
 * --guardar the analyses are saved through Lote::Guardado and undone if any output fails. Exit 2
 * on failure, 1 when rows were rejected, 0 otherwise.
 */
#include "cli/Lote.h"

#include "cli/Rutas.h"
#include "interpretation/EntradaNumerica.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "lote/ProcesoLote.h"
#include "numbers/NumberText.h"
#include "persistence/Analisis.h"
#include "persistence/UDMCommon.h"
#include "persistence/UbicacionBase.h"
#include "reporting/DestinoArchivo.h"
#include "reporting/ErroresArchivo.h"
#include "reporting/ExportarExcel.h"
#include "reporting/UQRDictagro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Rows read, then interpreted (and their reports written) on every core, then
// written out in order, the workbook's cells a few batches behind on their own
// thread: the memory held is a few batches of rows, whatever the file.
constexpr size_t kFilasPorTanda = 256;

// Always returns 2, so a caller can write "return error(...)".
int error(const QString& texto) {
    std::fprintf(stderr, "dictagro-cli: %s\n", texto.toLocal8Bit().constData());
    return 2;
}

struct OpcionNumero {
    const char* nombre;
    Entrada entrada;
};
// Each numeric option writes into the opciones.valores slot of its Entrada.
const OpcionNumero kOpcionesNumero[] = {
    {"--prnt", Entrada::PRNT},
    {"--saco-fc", Entrada::FC_Sc_Kg},
    {"--saco-na", Entrada::NA_Sc_Kg},
    {"--saco-caco3", Entrada::CaCO3_Sc_Kg},
    {"--produccion", Entrada::Produccion_FaHa},
};

struct Llamada {
    QString entrada;
    QString salida;
    Lote::Opciones opciones;
    bool unPdf = false;
    bool sinPdf = false;
    bool guardar = false;
    QString base;
    bool reemplazar = false;
};

// A number given as an option: "." or "," as decimal separator, never negative.
std::optional<double> numeroOpcion(const char* texto) {
    // The text is normalized before the sign test, so the test sees the same text that is parsed.
    const std::string normal = EntradaNumerica::normalizar(texto);
    if (EntradaNumerica::esNegativo(normal)) return std::nullopt;
    const auto v = NumberText::textToFloat(normal);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Returns nothing on success, an empty text when rutaDeArgumento has already reported the problem,
// and otherwise the message to print.
std::optional<QString> leerLlamada(int argc, char** argv, Llamada& ll) {
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        auto valor = [&]() -> const char* {
            // Unlike leer in generar, a following "--" argument is not taken as a value, so
            // "--salida --base x" reports that --salida lacks its value.
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return nullptr;
            return argv[++i];
        };
        auto falta = [&] {
            return QStringLiteral("falta el valor de %1").arg(QString::fromLocal8Bit(a));
        };
        if (std::strncmp(a, "--", 2) != 0) {
            if (!ll.entrada.isEmpty())
                return QStringLiteral("lote lleva un solo archivo de resultados");
            const auto ruta = rutaDeArgumento(a);
            if (!ruta) return QString();
            ll.entrada = *ruta;
        } else if (std::strcmp(a, "--salida") == 0) {
            const char* v = valor();
            if (!v) return falta();
            const auto ruta = rutaDeArgumento(v);
            if (!ruta) return QString();
            ll.salida = *ruta;
        } else if (std::strcmp(a, "--base") == 0) {
            const char* v = valor();
            if (!v) return falta();
            const auto ruta = rutaDeArgumento(v);
            if (!ruta) return QString();
            ll.base = *ruta;
        } else if (std::strcmp(a, "--formula") == 0) {
            const char* v = valor();
            if (!v) return falta();
            const QString t = QString::fromLocal8Bit(v);
            // The formula is tried with "." and then "," as decimal separator; the first reading
            // that parses wins.
            auto f = Lote::leerFormula(t, '.');
            if (!f) f = Lote::leerFormula(t, ',');
            if (!f)
                return QStringLiteral("la fórmula no es válida (N-P2O5-K2O-MgO-B2O3): %1").arg(t);
            const Entrada grados[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                                      Entrada::FC_MgO, Entrada::FC_B2O3};
            // The five grades fill the formula entries in the order N, P2O5, K2O, MgO, B2O3.
            for (size_t g = 0; g < 5; ++g)
                ll.opciones.valores[size_t(grados[g])] = (*f)[g];
        } else if (std::strcmp(a, "--con-urea") == 0) {
            const char* v = valor();
            if (!v) return falta();
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
                return QStringLiteral("--con-urea debe ser 0 o 1: %1")
                    .arg(QString::fromLocal8Bit(v));
            // Kept as a double because opciones stores it as 1.0 or 0.0.
            ll.opciones.conUrea = v[0] == '1' ? 1.0 : 0.0;
        } else if (std::strcmp(a, "--un-pdf") == 0) {
            ll.unPdf = true;
        } else if (std::strcmp(a, "--sin-pdf") == 0) {
            ll.sinPdf = true;
        } else if (std::strcmp(a, "--guardar") == 0) {
            ll.guardar = true;
        } else if (std::strcmp(a, "--reemplazar") == 0) {
            ll.reemplazar = true;
        } else {
            bool conocida = false;
            // A numeric option given twice keeps its last value.
            for (const OpcionNumero& o : kOpcionesNumero) {
                if (std::strcmp(a, o.nombre) != 0) continue;
                conocida = true;
                const char* v = valor();
                if (!v) return falta();
                const auto n = numeroOpcion(v);
                if (!n)
                    return QStringLiteral("%1 no es un número no negativo: %2")
                        .arg(QString::fromLocal8Bit(a), QString::fromLocal8Bit(v));
                ll.opciones.valores[size_t(o.entrada)] = *n;
            }
            if (!conocida)
                return QStringLiteral("opción desconocida: %1").arg(QString::fromLocal8Bit(a));
        }
    }
    // These checks run after the loop, so arguments may come in any order.
    if (ll.entrada.isEmpty()) return QStringLiteral("lote necesita el archivo de resultados");
    if (ll.salida.isEmpty()) return QStringLiteral("lote necesita --salida CARPETA");
    if (ll.unPdf && ll.sinPdf) return QStringLiteral("--un-pdf y --sin-pdf se excluyen");
    if (!ll.base.isEmpty() && !ll.guardar) return QStringLiteral("--base va con --guardar");
    return std::nullopt;
}

// The same name is used for the existence check and for writing, so they refer to the same file.
QString nombrePdf(const Lote::Fila& f) {
    return Lote::nombrePdf(f.linea, f.Propietario, f.Lote);
}

// One accepted row's way through: what it writes and saves.
struct Trabajo {
    Lote::Fila fila;
    bool aceptada = false; // otherwise only its notes are written
    // The row's summary line, already in CSV, and its workbook cells.
    std::string csv;
    QList<QVariant> celdas;
    std::optional<DatosAnalisis> datos;
    std::optional<TQRDictagro> informe; // kept for the single PDF
    QString fallo;                      // a report that could not be written
};

// Read-only while rows are processed, so every worker thread shares one instance.
struct Destinos {
    const Llamada& ll;
    QDir carpeta;
    bool pdfs;
};

// Runs on a worker thread and writes only to its own Trabajo.
void procesar(Trabajo& t, const Destinos& s) {
    const Lote::Fila& f = t.fila;
    // One model a thread: a row's interpretation starts from the defaults
    // whatever the model held.
    thread_local Recalculo r;
    Lote::interpretarFila(f, s.ll.opciones, r);
    const Interpretacion suelo = NivelesSuelo::interpretar(r, NivelesCriticos::fabrica());
    Lote::filaResumen(f, r, suelo, t.csv, t.celdas);
    if (s.ll.guardar) t.datos = Lote::datosDe(f, s.ll.opciones);
    if (!s.pdfs) return;
    // An empty fallo means the report was filled.
    TQRDictagro informe;
    t.fallo =
        Lote::llenarInforme(informe, identificacionReporte(Lote::identificacionDe(f)), r, suelo);
    if (!t.fallo.isEmpty()) return;
    // For a single PDF the report is kept, so the calling thread can draw the pages in file order.
    // Otherwise each worker saves its own file.
    if (s.ll.unPdf)
        t.informe = std::move(informe);
    else
        t.fallo = informe.guardarPdf(s.carpeta.filePath(nombrePdf(f)));
}

// Each row of the batch on its own core: rows are independent.
void procesarTanda(std::vector<Trabajo>& tanda, const Destinos& s) {
    // Rejected and replaced rows are skipped here; vaciar still writes their notes.
    Lote::enParalelo(tanda.size(), [&](size_t i) {
        if (tanda[i].aceptada) procesar(tanda[i], s);
    });
}

// The workbook written on a thread of its own, so that its cells and its
// compression at the close overlap the reading and the interpreting. Only
// that thread touches the writer once built. At most kPendientes batches wait
// for it: the memory held stays bounded whatever the file.
class LibroEnParalelo {
public:
    // libro_ is built before hilo_ starts, which the member order guarantees.
    LibroEnParalelo(const TablaExportable& tabla, const QString& ruta)
        : libro_(std::in_place, tabla, ruta), hilo_([this] { trabajar(); }) {}
    // Without cerrar() nothing is written, as with the writer itself.
    ~LibroEnParalelo() { terminar(true); }
    LibroEnParalelo(const LibroEnParalelo&) = delete;
    LibroEnParalelo& operator=(const LibroEnParalelo&) = delete;

    void agregar(std::vector<QList<QVariant>>&& filas) {
        std::unique_lock l(m_);
        // Blocks the reader while kPendientes batches are already queued: at most 4 × 256 = 1024
        // rows of cells wait there.
        hayLugar_.wait(l, [this] { return cola_.size() < kPendientes; });
        cola_.push_back(std::move(filas));
        hayTrabajo_.notify_one();
    }
    // Waits for the last row and the close; as ExportarExcel::Escritor says it.
    QString cerrar() {
        terminar(false);
        return resultado_;
    }

private:
    static constexpr size_t kPendientes = 4;
    void terminar(bool descartar) {
        {
            std::lock_guard l(m_);
            fin_ = true;
            // The OR keeps a request to discard even if a later call asks to close.
            descartar_ = descartar_ || descartar;
        }
        hayTrabajo_.notify_one();
        if (hilo_.joinable()) hilo_.join();
    }
    void trabajar() {
        for (;;) {
            std::vector<QList<QVariant>> filas;
            {
                std::unique_lock l(m_);
                // Waking on fin_ alone is not enough to stop: the queue is drained first, and the
                // loop breaks only once it is empty.
                hayTrabajo_.wait(l, [this] { return fin_ || !cola_.empty(); });
                if (cola_.empty()) break;
                filas = std::move(cola_.front());
                cola_.pop_front();
            }
            // Signalled after the lock is released. Cells are written outside the lock, so agregar
            // can queue more meanwhile.
            hayLugar_.notify_one();
            for (const QList<QVariant>& f : filas)
                libro_->agregar(f);
        }
        // resultado_ is set under the lock; cerrar reads it only after join.
        std::lock_guard l(m_);
        if (descartar_)
            libro_.reset();
        else
            resultado_ = libro_->cerrar();
    }

    std::optional<ExportarExcel::Escritor> libro_;
    std::mutex m_;
    std::condition_variable hayTrabajo_, hayLugar_;
    std::deque<std::vector<QList<QVariant>>> cola_;
    bool fin_ = false;
    bool descartar_ = false;
    QString resultado_;
    std::thread hilo_; // last: it starts once the rest is built
};

// A CSV written whole or not at all; every write checked.
class Csv {
public:
    // QSaveFile writes to a temporary file, and commit puts it in place.
    explicit Csv(const QString& ruta) : archivo_(ruta) {}
    bool abrir() { return archivo_.open(QIODevice::WriteOnly); }
    void escribir(const std::string& s) {
        // After the first short write, ok_ stays false and the writes that follow are skipped.
        if (ok_ && archivo_.write(s.data(), qint64(s.size())) != qint64(s.size())) ok_ = false;
    }
    QString cerrar() {
        // When a write failed, commit is not tried, so the target is never replaced by a partial
        // file.
        if (!ok_ || !archivo_.commit())
            return QStringLiteral("no se pudo escribir el archivo %1: %2")
                .arg(QDir::toNativeSeparators(archivo_.fileName()), archivo_.errorString());
        return {};
    }
    QString error() const { return archivo_.errorString(); }

private:
    QSaveFile archivo_;
    bool ok_ = true;
};

// An explicit --base is used as given. Otherwise the default location is prepared, possibly
// created, and its message goes to aviso. An empty result means failure.
QString baseDe(const Llamada& ll, QString& aviso) {
    if (!ll.base.isEmpty()) return ll.base;
    UbicacionBase::nombrarAplicacion();
    const UbicacionBase::Ubicacion u = UbicacionBase::ubicarBase();
    const Resultado creada = UbicacionBase::prepararBase(u);
    aviso = creada.mensaje;
    return creada.ok() ? u.ruta : QString();
}

class Progreso {
public:
    // Shown only when there are rows and stderr is a terminal, so piped stderr gets no control
    // codes.
    explicit Progreso(qint64 total) : total_(total), activo_(total > 0 && isatty(2)) {}
    void avanzar(qint64 hechos) {
        if (!activo_) return;
        // For example, 300 of 1200 rows gives 25 %, drawn as 10 "#" of 40. The line is redrawn
        // only when the whole percent changes.
        const int pct = int(hechos * 100 / total_);
        if (pct == ultimo_) return;
        ultimo_ = pct;
        // The precision cuts the run of "#" to the filled length, and the width of 40 pads the
        // rest with spaces.
        std::fprintf(stderr, "\r[%-40.*s] %3d %%", pct * 40 / 100,
                     "########################################", pct);
        std::fflush(stderr);
    }
    void terminar() {
        // Clears the bar line, but only if a bar was drawn.
        if (activo_ && ultimo_ >= 0) std::fputs("\r\033[K", stderr);
    }

private:
    qint64 total_;
    bool activo_;
    int ultimo_ = -1;
};

} // namespace

int lote(int argc, char** argv) {
    Llamada ll;
    // An empty reason: rutaDeArgumento has said it.
    if (const auto e = leerLlamada(argc, argv, ll)) return e->isEmpty() ? 2 : error(*e);

    Lote::Lector lector;
    // The input is opened before the output folder is created, so an unreadable file leaves
    // nothing behind.
    if (const QString e = lector.abrir(ll.entrada); !e.isEmpty()) return error(e);

    if (!QDir().mkpath(ll.salida))
        return error(QStringLiteral("no se pudo crear la carpeta %1").arg(ll.salida));
    // PDFs are made unless --sin-pdf is given.
    const Destinos salida{ll, QDir(ll.salida), !ll.sinPdf};

    // Nothing is overwritten unless asked: every name this call would write,
    // checked before anything is written. Even when asked, only a regular file
    // is replaced: writing to a pipe would hang, and a device would be lost.
    QStringList nombres{QStringLiteral("resumen.csv"), QStringLiteral("resumen.xlsx"),
                        QStringLiteral("errores.csv")};
    if (ll.unPdf) nombres << QStringLiteral("reportes.pdf");
    for (const QString& n : nombres) {
        const QString ruta = salida.carpeta.filePath(n);
        if (const QString e = errorDestino(ruta); !e.isEmpty())
            return error(ErroresArchivo::noSeEscribio(ruta, e));
    }
    if (!ll.reemplazar) {
        for (const QString& n : nombres)
            if (QFileInfo::exists(salida.carpeta.filePath(n)))
                return error(QStringLiteral("ya existe %1; use --reemplazar para sobrescribirlo")
                                 .arg(QDir::toNativeSeparators(salida.carpeta.filePath(n))));
        // Per-row PDF names depend on row contents, so a second reader goes through the file to
        // check them. Rows marked rejected or replaced are skipped.
        if (salida.pdfs && !ll.unPdf) {
            Lote::Lector previo;
            previo.abrir(ll.entrada);
            Lote::Fila f;
            while (previo.siguiente(f)) {
                if (f.rechazada || f.reemplazadaPor) continue;
                const QString ruta = salida.carpeta.filePath(nombrePdf(f));
                if (QFileInfo::exists(ruta))
                    return error(
                        QStringLiteral("ya existe %1; use --reemplazar para sobrescribirlo")
                            .arg(QDir::toNativeSeparators(ruta)));
            }
        }
    }

    // The fonts of the PDF need a GUI application, never a display.
    std::unique_ptr<QGuiApplication> app;
    if (salida.pdfs) {
        // Forces the offscreen platform, so no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Static because QGuiApplication keeps a reference to argc, which must outlive the
        // application.
        static int qargc = 1;
        app = std::make_unique<QGuiApplication>(qargc, argv);
    }

    TDMCommon dm;
    // The database is opened only when saving is asked for.
    if (ll.guardar) {
        QString aviso;
        const QString ruta = baseDe(ll, aviso);
        if (!aviso.isEmpty())
            std::fprintf(stderr, "dictagro-cli: %s\n", aviso.toLocal8Bit().constData());
        // An empty path means baseDe failed, and its message has already been printed.
        if (ruta.isEmpty()) return 2;
        const Resultado r = dm.DataModuleCreate(ruta);
        if (!r.ok() || !dm.BaseDisponible()) return error(r.mensaje);
    }
    // Built in every case so the code below can call it unconditionally. empezar runs only with
    // --guardar.
    Lote::Guardado guardado(dm);
    if (ll.guardar)
        if (const Resultado r = guardado.empezar(); !r.ok()) return error(r.mensaje);
    auto deshacer = [&] { guardado.deshacer(); };

    const QStringList titulos = Lote::titulosResumen();
    Csv resumen(salida.carpeta.filePath(QStringLiteral("resumen.csv")));
    Csv errores(salida.carpeta.filePath(QStringLiteral("errores.csv")));
    if (!resumen.abrir() || !errores.abrir()) {
        deshacer();
        return error(QStringLiteral("no se pudo escribir en %1: %2")
                         .arg(QDir::toNativeSeparators(ll.salida), resumen.error()));
    }
    {
        // Header cells go through agregarCsv and lines end in CRLF, the same as the rows.
        std::string h;
        for (qsizetype i = 0; i < titulos.size(); ++i) {
            if (i) h += ',';
            Lote::agregarCsv(h, titulos[i]);
        }
        h += "\r\n";
        resumen.escribir(h);
    }
    errores.escribir("Linea,Columna,Motivo\r\n");
    // Notes about the header come before any row's notes.
    for (const Lote::Nota& n : lector.notasCabecera())
        errores.escribir(Lote::lineaNota(n));
    // The writer's thread starts here and runs alongside the reading.
    LibroEnParalelo libro(Lote::tablaResumen(titulos),
                          salida.carpeta.filePath(QStringLiteral("resumen.xlsx")));

    std::unique_ptr<QSaveFile> archivoPdf;
    std::unique_ptr<QPdfWriter> pdf;
    std::unique_ptr<QPainter> pintor;
    bool primeraPagina = true;
    QString falloPdf;
    if (ll.unPdf) {
        archivoPdf =
            std::make_unique<QSaveFile>(salida.carpeta.filePath(QStringLiteral("reportes.pdf")));
        if (!archivoPdf->open(QIODevice::WriteOnly)) {
            deshacer();
            return error(QStringLiteral("no se pudo escribir reportes.pdf: %1")
                             .arg(archivoPdf->errorString()));
        }
        // The PDF writer draws onto the QSaveFile device, so an unfinished PDF can be cancelled
        // rather than left behind.
        pdf = std::make_unique<QPdfWriter>(archivoPdf.get());
        pdf->setTitle(TQRDictagro::titulo());
        pdf->setCreator(QStringLiteral("Dictagro V8"));
        TQRDictagro::prepararPagina(*pdf);
    }

    qint64 aceptadas = 0, rechazadas = 0, leidas = 0;
    // The total is the reader's record count, which is the denominator of the percentage.
    Progreso progreso(lector.registros());
    std::vector<Trabajo> tanda;
    tanda.reserve(kFilasPorTanda);
    // Read once, so every page carries the same date.
    const QDate hoy = QDate::currentDate();

    auto vaciar = [&] {
        // The parallel step runs first. Everything after it is sequential, so the CSV lines, notes
        // and PDF pages follow the file's order.
        procesarTanda(tanda, salida);
        std::vector<QList<QVariant>> celdas;
        celdas.reserve(tanda.size());
        for (Trabajo& t : tanda) {
            for (const Lote::Nota& n : t.fila.notas)
                errores.escribir(Lote::lineaNota(n));
            if (!t.aceptada) continue;
            resumen.escribir(t.csv);
            celdas.push_back(std::move(t.celdas));
            // Only the first report failure is kept for the final message.
            if (!t.fallo.isEmpty() && falloPdf.isEmpty()) falloPdf = t.fallo;
            if (t.informe && pdf) {
                // Every page but the first starts with newPage. The painter begins on the first
                // page, so no painter exists if no report is drawn.
                if (!primeraPagina) pdf->newPage();
                if (primeraPagina) {
                    pintor = std::make_unique<QPainter>();
                    if (!pintor->begin(pdf.get()))
                        falloPdf = QStringLiteral("no se pudo generar reportes.pdf");
                }
                primeraPagina = false;
                // If begin failed, pages are skipped, but primeraPagina is already false, so the
                // file is cancelled through falloPdf.
                if (pintor->isActive()) {
                    pintor->save();
                    // Report drawing is in 96-dpi units; the scale maps them to the writer's
                    // resolution.
                    pintor->scale(pdf->logicalDpiX() / 96.0, pdf->logicalDpiY() / 96.0);
                    t.informe->dibujar(*pintor, hoy);
                    pintor->restore();
                }
            }
            if (t.datos) guardado.guardar(*t.datos, t.fila.linea);
        }
        // May block until the workbook thread catches up.
        libro.agregar(std::move(celdas));
        tanda.clear();
        // Counts every row read, rejected ones included, so the bar reaches 100 %.
        progreso.avanzar(leidas);
    };

    Lote::Fila f;
    // Every row enters the batch, even rejected ones, so its notes keep their place in
    // errores.csv.
    while (lector.siguiente(f)) {
        ++leidas;
        Trabajo t;
        switch (Lote::decidir(f, ll.guardar)) {
        case Lote::Estado::Rechazada:
            ++rechazadas;
            break;
        case Lote::Estado::Reemplazada:
            break;
        case Lote::Estado::Aceptada:
            ++aceptadas;
            t.aceptada = true;
            break;
        }
        t.fila = std::move(f);
        // Reset after the move, so the next read starts from a fresh Fila.
        f = Lote::Fila{};
        tanda.push_back(std::move(t));
        if (tanda.size() == kFilasPorTanda) vaciar();
    }
    // Flushes the last partial batch; with no rows it adds an empty batch.
    vaciar();
    progreso.terminar();

    QStringList fallos;
    if (pintor && !pintor->end() && falloPdf.isEmpty())
        falloPdf = QStringLiteral("no se pudo generar reportes.pdf");
    // The writer is destroyed before the file is committed or cancelled.
    pdf.reset();
    if (archivoPdf) {
        // A failure, or a single PDF with no page drawn, cancels the file rather than leaving it
        // empty.
        if (!falloPdf.isEmpty() || primeraPagina)
            archivoPdf->cancelWriting();
        else if (!archivoPdf->commit())
            falloPdf = QStringLiteral("no se pudo escribir reportes.pdf: %1")
                           .arg(archivoPdf->errorString());
    }
    if (!falloPdf.isEmpty()) fallos << falloPdf;
    // Each remaining file is closed even after an earlier failure, and every failure is collected.
    if (const QString e = resumen.cerrar(); !e.isEmpty()) fallos << e;
    if (const QString e = libro.cerrar(); !e.isEmpty()) fallos << e;
    if (const QString e = errores.cerrar(); !e.isEmpty()) fallos << e;

    // Any output failure undoes the saved analyses, so the database matches the written files.
    if (ll.guardar && !fallos.isEmpty()) deshacer();
    // The saved analyses are confirmed only when guardado reports no failure.
    if (ll.guardar && !guardado.fallido()) guardado.confirmar();
    const QString& falloGuardado = guardado.fallo();
    if (ll.guardar && guardado.fallido())
        fallos << QStringLiteral(
                      "no se guardó ningún análisis; la base de datos quedó como estaba%1")
                      .arg(falloGuardado.isEmpty() ? QString()
                                                   : QStringLiteral(" (%1)").arg(falloGuardado));

    QString resumenLinea =
        QStringLiteral("%1 lotes interpretados, %2 rechazados").arg(aceptadas).arg(rechazadas);
    resumenLinea += QStringLiteral("; decimal \"%1\", %2, delimitador %3")
                        .arg(QLatin1Char(lector.decimal()))
                        .arg(Lote::nombre(lector.codificacion()))
                        .arg(lector.delimitador() == '\t'
                                 ? QStringLiteral("tabulador")
                                 : QStringLiteral("\"%1\"").arg(QLatin1Char(lector.delimitador())));
    if (const QStringList d = lector.desconocidas(); !d.isEmpty())
        resumenLinea += QStringLiteral("; columnas ignoradas: ") + d.join(QStringLiteral(", "));
    // Every accepted row was saved, so the count of saved rows equals aceptadas.
    if (ll.guardar && !guardado.fallido())
        resumenLinea += QStringLiteral("; guardados %1").arg(aceptadas);
    std::fprintf(stderr, "%s\n", resumenLinea.toLocal8Bit().constData());
    for (const QString& e : fallos)
        error(e);
    // A failure of any output outranks rejected rows for the exit code.
    if (!fallos.isEmpty()) return 2;
    return rechazadas ? 1 : 0;
}
