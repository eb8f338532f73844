/*
 * Turns each row the reader gives into its fate, its stored analysis, its summary line and its
 * report, and saves a lot under one transaction. decidir settles a row first; datosDe and
 * cambiosDe fill each value from the row, else the options, else the field's default. filaResumen
 * writes a row both as CSV text and as workbook cells, in the column order titulosResumen and
 * tablaResumen set. escribirReportes interprets and fills reports in parallel through enParalelo,
 * then either saves each PDF from its worker or paints all of them in order into one file.
 * Guardado moves from Cerrado to Abierto, then to Confirmado or Fallido, and rolls back if
 * destroyed while still open.
 */
#include "lote/ProcesoLote.h"

#include "interpretation/Aportes.h"
#include "interpretation/NivelesCriticos.h"
#include "numbers/NumberText.h"
#include "persistence/UDMCommon.h"
#include "reporting/DestinoArchivo.h"
#include "reporting/ErroresArchivo.h"
#include "reporting/UQRDictagro.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace Lote {

// The date check skips rows already refused, so a refused row gets no second note; refusal is
// tested before replacement, so a refused row reports Rechazada even when a later line replaces
// it.
Estado decidir(Fila& f, bool exigeFecha) {
    if (exigeFecha && !f.rechazada && !f.Fecha.isValid()) {
        f.rechazada = true;
        f.notas.append(
            {f.linea, QStringLiteral("Fecha"),
             QStringLiteral(
                 "falta la fecha de muestreo, que identifica el análisis al guardarlo")});
    }
    if (f.rechazada) return Estado::Rechazada;
    if (f.reemplazadaPor) {
        f.notas.append(
            {f.linea,
             {},
             QStringLiteral("la línea %1 tiene la misma fecha, propietario y lote y la reemplaza")
                 .arg(f.reemplazadaPor)});
        return Estado::Reemplazada;
    }
    return Estado::Aceptada;
}

IdentificacionAnalisis identificacionDe(const Fila& f) {
    IdentificacionAnalisis id;
    id.Fecha = f.Fecha;
    id.Propietario = f.Propietario;
    id.Lote = f.Lote;
    id.Finca = f.Finca;
    id.Provincia = f.Provincia;
    id.Canton = f.Canton;
    id.Distrito = f.Distrito;
    return id;
}

// Row first, then options, then 1: a row without a value and options holding 0 give false; both
// empty give true. Any nonzero value counts as urea.
bool conUrea(const Fila& f, const Opciones& o) {
    return f.conUrea.value_or(o.conUrea.value_or(1)) != 0;
}

void interpretarFila(const Fila& f, const Opciones& o, Recalculo& r) {
    const std::vector<Cambio> cambios = cambiosDe(f, o);
    interpretarUnaVez(r, cambios);
}

// Entrada cast to an index addresses both the row's and the options' valores, so both arrays
// follow Entrada order.
DatosAnalisis datosDe(const Fila& f, const Opciones& o) {
    return analisisDeEntradas(
        identificacionDe(f),
        [&](Entrada e) {
            const auto i = static_cast<size_t>(e);
            return f.valores[i].value_or(o.valores[i].value_or(Campos::de(e).defecto));
        },
        conUrea(f, o));
}

void interpretarAnalisis(const DatosAnalisis& d, Recalculo& r) {
    std::vector<Cambio> cambios;
    // Every value the analysis holds becomes one change, all gathered before the single call to
    // interpretar.
    trasladarAEntradas(d, [&](Entrada e, double v) { cambios.push_back({e, v}); });
    interpretar(r, cambios);
}

// Works on the UTF-8 bytes: ab"c becomes "ab""c", while text with only semicolons or spaces is
// written bare.
void agregarCsv(std::string& out, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    if (b.contains(',') || b.contains('"') || b.contains('\n') || b.contains('\r')) {
        out += '"';
        for (char c : b) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    } else {
        out.append(b.constData(), size_t(b.size()));
    }
}

// Order: eight identification columns, the inputs, the outputs, the derived values (indicators
// without an entrada), then one Nivel_ column per indicator; tablaResumen's index ranges and
// filaResumen's order both rely on it.
QStringList titulosResumen() {
    QStringList t{QStringLiteral("Linea"),     QStringLiteral("Propietario"),
                  QStringLiteral("Lote"),      QStringLiteral("Finca"),
                  QStringLiteral("Provincia"), QStringLiteral("Canton"),
                  QStringLiteral("Distrito"),  QStringLiteral("Fecha")};
    for (const CampoEntrada& e : Campos::entradas())
        t << QString::fromUtf8(e.nombre.data(), qsizetype(e.nombre.size()));
    for (const CampoSalida& s : Campos::salidas())
        t << QString::fromUtf8(s.nombre.data(), qsizetype(s.nombre.size()));
    // The derived values by their keys, then a rating for every value, named
    // as `interpretar` names its level lines.
    for (const DefinicionIndicador& d : NivelesSuelo::indicadores())
        if (!d.entrada) t << QString::fromUtf8(d.clave.data(), qsizetype(d.clave.size()));
    for (const DefinicionIndicador& d : NivelesSuelo::indicadores()) {
        const std::string_view n = d.entrada ? Campos::de(*d.entrada).nombre : d.clave;
        t << QStringLiteral("Nivel_") + QString::fromUtf8(n.data(), qsizetype(n.size()));
    }
    return t;
}

TablaExportable tablaResumen(const QStringList& titulos) {
    TablaExportable t;
    for (qsizetype i = 0; i < titulos.size(); ++i) {
        ColumnaTabla c;
        c.titulo = titulos[i];
        // Column 0 is the line as a whole number; columns 1 to 7 are text, Fecha (7) narrower at
        // 80 than the others at 110.
        if (i == 0) {
            c.formato = QStringLiteral("0");
        } else if (i < 8) {
            c.ancho = i == 7 ? 80 : 110;
        } else if (i < 8 + kNumEntradas) {
            c.formato = QString::fromUtf8(Campos::entradas()[size_t(i - 8)].formato);
        } else if (i < 8 + kNumEntradas + kNumSalidas) {
            c.formato = QString::fromUtf8(Campos::salidas()[size_t(i - 8 - kNumEntradas)].formato);
        } else if (!c.titulo.startsWith(QStringLiteral("Nivel_"))) {
            c.formato = QStringLiteral(",0.0#;-,0.0#"); // a derived value
        }
        // Wide enough for its caption, at 7 pixels a character.
        c.ancho = std::max<int>(c.ancho, int(c.titulo.size()) * 7 + 12);
        // The line number and numeric columns align right; identification text and the Nivel_
        // ratings keep the default.
        if ((i == 0 || i >= 8) && !c.titulo.startsWith(QStringLiteral("Nivel_")))
            c.alineacion = Qt::AlignRight;
        t.columnas.append(c);
    }
    return t;
}

void filaResumen(const Fila& f, const Recalculo& r, const Interpretacion& suelo, std::string& c,
                 QList<QVariant>& celdas) {
    // The CSV text and the cells are built side by side in the caption order; the cell for the
    // line goes in as a double.
    c += std::to_string(f.linea);
    celdas.reserve(8 + kNumEntradas + kNumSalidas + 2 * qsizetype(suelo.size()));
    celdas << double(f.linea);
    for (const QString* texto :
         {&f.Propietario, &f.Lote, &f.Finca, &f.Provincia, &f.Canton, &f.Distrito}) {
        c += ',';
        agregarCsv(c, *texto);
        celdas << *texto;
    }
    c += ',';
    // An invalid date leaves an empty CSV field and a null cell.
    if (f.Fecha.isValid()) c += f.Fecha.toString(Qt::ISODate).toStdString();
    celdas << (f.Fecha.isValid() ? QVariant(f.Fecha) : QVariant());
    for (const CampoEntrada& e : Campos::entradas()) {
        c += ',';
        NumberText::appendFloatText(c, r.entrada(e.id));
        celdas << r.entrada(e.id);
    }
    for (const CampoSalida& o : Campos::salidas()) {
        c += ',';
        NumberText::appendFloatText(c, r.valor(o.id));
        celdas << r.valor(o.id);
    }
    // The soil levels: each derived value, then each rating's text.
    for (const Calificacion& k : suelo) {
        // Skipping indicators that have an entrada matches titulosResumen, which only adds derived
        // columns for the others; a missing value leaves an empty field and a null cell.
        if (NivelesSuelo::de(k.id).entrada) continue;
        c += ',';
        if (k.valor) NumberText::appendFloatText(c, *k.valor);
        celdas << (k.valor ? QVariant(*k.valor) : QVariant());
    }
    // Every rating, derived or not, adds its text, quoted as needed.
    for (const Calificacion& k : suelo) {
        c += ',';
        const QString texto = QString::fromUtf8(k.texto().data(), qsizetype(k.texto().size()));
        agregarCsv(c, texto);
        celdas << texto;
    }
    c += "\r\n";
}

std::string lineaNota(const Nota& n) {
    std::string s = std::to_string(n.linea);
    s += ',';
    agregarCsv(s, n.columna);
    s += ',';
    agregarCsv(s, n.motivo);
    s += "\r\n";
    return s;
}

QString llenarInforme(TQRDictagro& informe, const Identificacion& identificacion,
                      const Recalculo& r, const Interpretacion& suelo) {
    // The identification, levels and contributions are set even when filling fails; the caller
    // sees the failure in the returned text.
    const QString fallo = LlenarReporte(informe, textosDe(r));
    informe.identificacion = identificacion;
    informe.suelo = suelo;
    informe.aportes = Aportes::de(r);
    return fallo;
}

namespace {

// A part of a file name that every file system takes: letters without their
// accents, digits, "-" and "_"; anything else becomes "_".
QString parteSegura(const QString& texto) {
    QString r;
    // Decomposition splits an accented letter into its base and a non-spacing mark, which is
    // dropped: "Peña" gives "Pena". Any run of other characters, "_" included, becomes one "_":
    // "La Finca #2" gives "La_Finca_2".
    for (QChar c : texto.normalized(QString::NormalizationForm_D)) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        const bool ascii = c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-'));
        if (ascii)
            r.append(c);
        else if (!r.endsWith(QLatin1Char('_')))
            r.append(QLatin1Char('_'));
    }
    while (r.startsWith(QLatin1Char('_')))
        r.remove(0, 1);
    while (r.endsWith(QLatin1Char('_')))
        r.chop(1);
    // Cut to 40 characters after trimming; a name left empty becomes "_".
    r.truncate(40);
    return r.isEmpty() ? QStringLiteral("_") : r;
}

} // namespace

QString nombrePdf(qint64 linea, const QString& propietario, const QString& lote) {
    return QStringLiteral("%1-%2-%3.pdf")
        .arg(linea, 4, 10, QLatin1Char('0'))
        .arg(parteSegura(propietario), parteSegura(lote));
}

QStringList escribirReportes(const QList<DatosAnalisis>& analisis, const NivelesCriticos& niveles,
                             const QString& ruta, bool unArchivo) {
    const auto n = size_t(analisis.size());
    // In one-file mode each report is kept in informes for painting later in order; otherwise a
    // worker fills a local report and saves it at once. Every worker writes only its own slot of
    // fallos, so no lock is needed.
    std::vector<TQRDictagro> informes(unArchivo ? n : 0);
    std::vector<QString> fallos(n);
    const QDir carpeta(ruta);
    enParalelo(n, [&](size_t i) {
        const DatosAnalisis& d = analisis[qsizetype(i)];
        Recalculo r;
        interpretarAnalisis(d, r);
        TQRDictagro propio;
        TQRDictagro& informe = unArchivo ? informes[i] : propio;
        fallos[i] = llenarInforme(informe, identificacionReporte(d), r,
                                  NivelesSuelo::interpretar(r, niveles));
        if (fallos[i].isEmpty() && !unArchivo)
            fallos[i] = informe.guardarPdf(
                carpeta.filePath(nombrePdf(qint64(i) + 1, d.Propietario, d.Lote)));
    });
    QStringList r;
    for (const QString& f : fallos)
        if (!f.isEmpty()) r << f;
    // Separate files end here; the single file is not written at all when any report failed or the
    // list is empty.
    if (!unArchivo || !r.isEmpty() || n == 0) return r;

    if (const QString e = errorDestino(ruta); !e.isEmpty())
        return {ErroresArchivo::noSeEscribio(ruta, e)};
    // QSaveFile only replaces ruta on commit; cancelWriting discards what was written.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly))
        return {ErroresArchivo::noSeEscribio(ruta, archivo.errorString())};
    bool pintado = false;
    {
        // The inner scope destroys the writer, finishing the PDF, before commit.
        QPdfWriter pdf(&archivo);
        pdf.setTitle(TQRDictagro::titulo());
        pdf.setCreator(QStringLiteral("Dictagro V8"));
        TQRDictagro::prepararPagina(pdf);
        QPainter p;
        if (p.begin(&pdf)) {
            const QDate hoy = QDate::currentDate();
            for (size_t i = 0; i < n; ++i) {
                if (i) pdf.newPage();
                p.save();
                // Scaling maps drawing at 96 dpi onto the writer's resolution; save and restore
                // keep each page's transform separate.
                p.scale(pdf.logicalDpiX() / 96.0, pdf.logicalDpiY() / 96.0);
                informes[i].dibujar(p, hoy);
                p.restore();
            }
            pintado = p.end();
        }
    }
    if (!pintado) {
        archivo.cancelWriting();
        return {ErroresArchivo::noSeEscribio(ruta, QStringLiteral("no se pudo generar el PDF"))};
    }
    if (!archivo.commit()) return {ErroresArchivo::noSeEscribio(ruta, archivo.errorString())};
    return {};
}

void enParalelo(size_t n, const std::function<void(size_t)>& trabajo) {
    // hardware_concurrency may report 0, which the clamp turns into one thread.
    const unsigned hilos = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<size_t> siguiente{0};
    auto trabajar = [&] {
        // fetch_add hands out each index exactly once across threads, so trabajo must be callable
        // concurrently for different indexes.
        for (size_t i; (i = siguiente.fetch_add(1)) < n;)
            trabajo(i);
    };
    std::vector<std::thread> otros;
    // The caller works too: with 8 threads and n = 3 only two more start; with n of 0 or 1 none
    // do.
    for (unsigned h = 1; h < std::min<size_t>(hilos, n); ++h)
        otros.emplace_back(trabajar);
    trabajar();
    for (std::thread& t : otros)
        t.join();
}

Guardado::Guardado(TDMCommon& dm) : dm_(dm) {}

Guardado::~Guardado() {
    // Only an open transaction is rolled back; a confirmed or failed one was already ended.
    if (estado_ == Abierto) dm_.DBDICTAGRO().rollback();
}

Resultado Guardado::empezar() {
    if (!dm_.DBDICTAGRO().transaction()) {
        // Fallido here makes later guardar and confirmar refuse.
        estado_ = Fallido;
        fallo_ = dm_.DBDICTAGRO().lastError().text();
        return Resultado::error(
            QStringLiteral("la base de datos no abrió la transacción: %1").arg(fallo_));
    }
    estado_ = Abierto;
    return Resultado::exito();
}

bool Guardado::guardar(const DatosAnalisis& datos, qint64 linea) {
    if (estado_ != Abierto) return false;
    const Resultado r = guardarAnalisis(dm_, datos);
    if (r.ok()) {
        ++guardados_;
        return true;
    }
    // The first refused save rolls back the whole lot and keeps its line in fallo_; guardados_ is
    // not reset, so it counts saves made before the failure.
    fallo_ = QStringLiteral("línea %1: %2").arg(linea).arg(r.mensaje);
    dm_.DBDICTAGRO().rollback();
    estado_ = Fallido;
    return false;
}

Resultado Guardado::confirmar() {
    // Not open means never started, failed or already confirmed; the stored failure is returned,
    // empty when there was none.
    if (estado_ != Abierto) return Resultado::error(fallo_);
    if (!dm_.DBDICTAGRO().commit()) {
        fallo_ = dm_.DBDICTAGRO().lastError().text();
        dm_.DBDICTAGRO().rollback();
        estado_ = Fallido;
        return Resultado::error(fallo_);
    }
    estado_ = Confirmado;
    return Resultado::exito();
}

void Guardado::deshacer() {
    if (estado_ == Abierto) dm_.DBDICTAGRO().rollback();
    // A committed save stays Confirmado, so fallido() stays false after commit.
    if (estado_ != Confirmado) estado_ = Fallido;
}

} // namespace Lote
