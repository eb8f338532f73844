#include "cli/Lote.h"

#include "interpretation/EntradaNumerica.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "lote/CambiosLote.h"
#include "lote/LectorLote.h"
#include "numbers/NumberText.h"
#include "persistence/Analisis.h"
#include "persistence/UDMCommon.h"
#include "persistence/UbicacionBase.h"
#include "reporting/ExportarExcel.h"
#include "reporting/UQRDictagro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Rows read, then interpreted (and their reports written) on every core, then
// written out in order: the memory held is this many rows, whatever the file.
constexpr size_t kFilasPorTanda = 256;

int error(const QString& texto) {
    std::fprintf(stderr, "dictagro-cli: %s\n", texto.toLocal8Bit().constData());
    return 2;
}

struct OpcionNumero {
    const char* nombre;
    Entrada entrada;
};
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
    const std::string normal = EntradaNumerica::normalizar(texto);
    if (EntradaNumerica::esNegativo(normal)) return std::nullopt;
    const auto v = NumberText::textToFloat(normal);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<QString> leerLlamada(int argc, char** argv, Llamada& ll) {
    for (int i = 2; i < argc; ++i) {
        const char* a = argv[i];
        auto valor = [&]() -> const char* {
            if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return nullptr;
            return argv[++i];
        };
        auto falta = [&] {
            return QStringLiteral("falta el valor de %1").arg(QString::fromLocal8Bit(a));
        };
        if (std::strncmp(a, "--", 2) != 0) {
            if (!ll.entrada.isEmpty())
                return QStringLiteral("lote lleva un solo archivo de resultados");
            ll.entrada = QFile::decodeName(a);
        } else if (std::strcmp(a, "--salida") == 0) {
            const char* v = valor();
            if (!v) return falta();
            ll.salida = QFile::decodeName(v);
        } else if (std::strcmp(a, "--base") == 0) {
            const char* v = valor();
            if (!v) return falta();
            ll.base = QFile::decodeName(v);
        } else if (std::strcmp(a, "--formula") == 0) {
            const char* v = valor();
            if (!v) return falta();
            const QString t = QString::fromLocal8Bit(v);
            auto f = Lote::leerFormula(t, '.');
            if (!f) f = Lote::leerFormula(t, ',');
            if (!f)
                return QStringLiteral("la fórmula no es válida (N-P2O5-K2O-MgO-B2O3): %1").arg(t);
            const Entrada grados[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                                      Entrada::FC_MgO, Entrada::FC_B2O3};
            for (size_t g = 0; g < 5; ++g)
                ll.opciones.valores[size_t(grados[g])] = (*f)[g];
        } else if (std::strcmp(a, "--con-urea") == 0) {
            const char* v = valor();
            if (!v) return falta();
            if (std::strcmp(v, "0") != 0 && std::strcmp(v, "1") != 0)
                return QStringLiteral("--con-urea debe ser 0 o 1: %1")
                    .arg(QString::fromLocal8Bit(v));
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
    if (ll.entrada.isEmpty()) return QStringLiteral("lote necesita el archivo de resultados");
    if (ll.salida.isEmpty()) return QStringLiteral("lote necesita --salida CARPETA");
    if (ll.unPdf && ll.sinPdf) return QStringLiteral("--un-pdf y --sin-pdf se excluyen");
    if (!ll.base.isEmpty() && !ll.guardar) return QStringLiteral("--base va con --guardar");
    return std::nullopt;
}

// RFC 4180: a field with a delimiter, a quote or a line break goes in quotes,
// its quotes doubled.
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

// A part of a file name that every file system takes: letters without their
// accents, digits, "-" and "_"; anything else becomes "_".
QString parteSegura(const QString& texto) {
    QString r;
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
    r.truncate(40);
    return r.isEmpty() ? QStringLiteral("_") : r;
}

QString nombrePdf(const Lote::Fila& f) {
    return QStringLiteral("%1-%2-%3.pdf")
        .arg(f.linea, 4, 10, QLatin1Char('0'))
        .arg(parteSegura(f.Propietario), parteSegura(f.Lote));
}

Identificacion identificacionDe(const Lote::Fila& f) {
    Identificacion id;
    id.Propietario = f.Propietario;
    id.Lote = f.Lote;
    id.Finca = f.Finca;
    id.Provincia = f.Provincia;
    id.Canton = f.Canton;
    id.Distrito = f.Distrito;
    id.Fecha = f.Fecha;
    return id;
}

// One accepted row's way through: what it writes and saves.
struct Trabajo {
    Lote::Fila fila;
    bool aceptada = false; // otherwise only its notes are written
    std::string csv;
    QList<QVariant> celdas;
    std::optional<DatosAnalisis> datos;
    std::optional<TQRDictagro> informe; // kept for the single PDF
    QString fallo;                      // a report that could not be written
};

struct Destinos {
    const Llamada& ll;
    QDir carpeta;
    bool pdfs;
};

void procesar(Trabajo& t, const Destinos& s) {
    const Lote::Fila& f = t.fila;
    const std::vector<Cambio> cambios = Lote::cambiosDe(f, s.ll.opciones);
    Recalculo r;
    interpretar(r, cambios);

    std::string& c = t.csv;
    c += std::to_string(f.linea);
    t.celdas.reserve(8 + kNumEntradas + kNumSalidas);
    t.celdas << double(f.linea);
    for (const QString* texto :
         {&f.Propietario, &f.Lote, &f.Finca, &f.Provincia, &f.Canton, &f.Distrito}) {
        c += ',';
        agregarCsv(c, *texto);
        t.celdas << *texto;
    }
    c += ',';
    if (f.Fecha.isValid()) c += f.Fecha.toString(Qt::ISODate).toStdString();
    t.celdas << (f.Fecha.isValid() ? QVariant(f.Fecha) : QVariant());
    for (const CampoEntrada& e : Campos::entradas()) {
        c += ',';
        NumberText::appendFloatText(c, r.entrada(e.id));
        t.celdas << r.entrada(e.id);
    }
    for (const CampoSalida& o : Campos::salidas()) {
        c += ',';
        NumberText::appendFloatText(c, r.valor(o.id));
        t.celdas << r.valor(o.id);
    }
    // The soil levels: each derived value, then each rating's text.
    const Interpretacion suelo = NivelesSuelo::interpretar(r, NivelesCriticos::fabrica());
    for (const Calificacion& k : suelo) {
        if (NivelesSuelo::de(k.id).entrada) continue;
        c += ',';
        if (k.valor) NumberText::appendFloatText(c, *k.valor);
        t.celdas << (k.valor ? QVariant(*k.valor) : QVariant());
    }
    for (const Calificacion& k : suelo) {
        c += ',';
        const QString texto = QString::fromUtf8(k.texto().data(), qsizetype(k.texto().size()));
        agregarCsv(c, texto);
        t.celdas << texto;
    }
    c += "\r\n";

    if (s.ll.guardar) {
        IdentificacionAnalisis id;
        id.Fecha = f.Fecha;
        id.Propietario = f.Propietario;
        id.Lote = f.Lote;
        id.Finca = f.Finca;
        id.Provincia = f.Provincia;
        id.Canton = f.Canton;
        id.Distrito = f.Distrito;
        const double urea = f.conUrea.value_or(s.ll.opciones.conUrea.value_or(1));
        t.datos = analisisDeEntradas(id, r, urea != 0);
    }
    if (!s.pdfs) return;
    TQRDictagro informe;
    t.fallo = LlenarReporte(informe, textosDe(r));
    informe.identificacion = identificacionDe(f);
    // As `reporte` fills it: the soil levels and the chart of supplies.
    informe.suelo = suelo;
    informe.aportes = Aportes::de(r);
    if (!t.fallo.isEmpty()) return;
    if (s.ll.unPdf)
        t.informe = std::move(informe);
    else
        t.fallo = informe.guardarPdf(s.carpeta.filePath(nombrePdf(f)));
}

// Each row of the batch on its own core: rows are independent.
void procesarTanda(std::vector<Trabajo>& tanda, const Destinos& s) {
    const unsigned hilos = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::atomic<size_t> siguiente{0};
    auto trabajar = [&] {
        for (size_t i; (i = siguiente.fetch_add(1)) < tanda.size();)
            if (tanda[i].aceptada) procesar(tanda[i], s);
    };
    std::vector<std::thread> otros;
    for (unsigned h = 1; h < std::min<size_t>(hilos, tanda.size()); ++h)
        otros.emplace_back(trabajar);
    trabajar();
    for (std::thread& t : otros)
        t.join();
}

TablaExportable tablaResumen(const QStringList& titulos) {
    TablaExportable t;
    for (qsizetype i = 0; i < titulos.size(); ++i) {
        ColumnaTabla c;
        c.titulo = titulos[i];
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
        if ((i == 0 || i >= 8) && !c.titulo.startsWith(QStringLiteral("Nivel_")))
            c.alineacion = Qt::AlignRight;
        t.columnas.append(c);
    }
    return t;
}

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

// A CSV written whole or not at all; every write checked.
class Csv {
public:
    explicit Csv(const QString& ruta) : archivo_(ruta) {}
    bool abrir() { return archivo_.open(QIODevice::WriteOnly); }
    void escribir(const std::string& s) {
        if (ok_ && archivo_.write(s.data(), qint64(s.size())) != qint64(s.size())) ok_ = false;
    }
    QString cerrar() {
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

std::string lineaNota(const Lote::Nota& n) {
    std::string s = std::to_string(n.linea);
    s += ',';
    agregarCsv(s, n.columna);
    s += ',';
    agregarCsv(s, n.motivo);
    s += "\r\n";
    return s;
}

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
    explicit Progreso(qint64 total) : total_(total), activo_(total > 0 && isatty(2)) {}
    void avanzar(qint64 hechos) {
        if (!activo_) return;
        const int pct = int(hechos * 100 / total_);
        if (pct == ultimo_) return;
        ultimo_ = pct;
        std::fprintf(stderr, "\r[%-40.*s] %3d %%", pct * 40 / 100,
                     "########################################", pct);
        std::fflush(stderr);
    }
    void terminar() {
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
    if (const auto e = leerLlamada(argc, argv, ll)) return error(*e);

    Lote::Lector lector;
    if (const QString e = lector.abrir(ll.entrada); !e.isEmpty()) return error(e);

    if (!QDir().mkpath(ll.salida))
        return error(QStringLiteral("no se pudo crear la carpeta %1").arg(ll.salida));
    const Destinos salida{ll, QDir(ll.salida), !ll.sinPdf};

    // Nothing is overwritten unless asked: every name this call would write,
    // checked before anything is written.
    if (!ll.reemplazar) {
        QStringList nombres{QStringLiteral("resumen.csv"), QStringLiteral("resumen.xlsx"),
                            QStringLiteral("errores.csv")};
        if (ll.unPdf) nombres << QStringLiteral("reportes.pdf");
        for (const QString& n : nombres)
            if (QFileInfo::exists(salida.carpeta.filePath(n)))
                return error(QStringLiteral("ya existe %1; use --reemplazar para sobrescribirlo")
                                 .arg(QDir::toNativeSeparators(salida.carpeta.filePath(n))));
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
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qargc = 1;
        app = std::make_unique<QGuiApplication>(qargc, argv);
    }

    TDMCommon dm;
    if (ll.guardar) {
        QString aviso;
        const QString ruta = baseDe(ll, aviso);
        if (!aviso.isEmpty())
            std::fprintf(stderr, "dictagro-cli: %s\n", aviso.toLocal8Bit().constData());
        if (ruta.isEmpty()) return 2;
        const Resultado r = dm.DataModuleCreate(ruta);
        if (!r.ok() || !dm.BaseDisponible()) return error(r.mensaje);
        if (!dm.DBDICTAGRO().transaction())
            return error(QStringLiteral("la base de datos no abrió la transacción: %1")
                             .arg(dm.DBDICTAGRO().lastError().text()));
    }
    bool guardadoFallido = false;
    QString falloGuardado;
    auto deshacer = [&] {
        if (ll.guardar && !guardadoFallido) dm.DBDICTAGRO().rollback();
        guardadoFallido = true;
    };

    const QStringList titulos = titulosResumen();
    Csv resumen(salida.carpeta.filePath(QStringLiteral("resumen.csv")));
    Csv errores(salida.carpeta.filePath(QStringLiteral("errores.csv")));
    if (!resumen.abrir() || !errores.abrir()) {
        deshacer();
        return error(QStringLiteral("no se pudo escribir en %1: %2")
                         .arg(QDir::toNativeSeparators(ll.salida), resumen.error()));
    }
    {
        std::string h;
        for (qsizetype i = 0; i < titulos.size(); ++i) {
            if (i) h += ',';
            agregarCsv(h, titulos[i]);
        }
        h += "\r\n";
        resumen.escribir(h);
    }
    errores.escribir("Linea,Columna,Motivo\r\n");
    for (const Lote::Nota& n : lector.notasCabecera())
        errores.escribir(lineaNota(n));
    ExportarExcel::Escritor libro(tablaResumen(titulos),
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
        pdf = std::make_unique<QPdfWriter>(archivoPdf.get());
        pdf->setTitle(TQRDictagro::titulo());
        pdf->setCreator(QStringLiteral("Dictagro V8"));
        TQRDictagro::prepararPagina(*pdf);
    }

    qint64 aceptadas = 0, rechazadas = 0, leidas = 0;
    Progreso progreso(lector.registros());
    std::vector<Trabajo> tanda;
    tanda.reserve(kFilasPorTanda);
    const QDate hoy = QDate::currentDate();

    auto vaciar = [&] {
        procesarTanda(tanda, salida);
        for (Trabajo& t : tanda) {
            for (const Lote::Nota& n : t.fila.notas)
                errores.escribir(lineaNota(n));
            if (!t.aceptada) continue;
            resumen.escribir(t.csv);
            libro.agregar(t.celdas);
            if (!t.fallo.isEmpty() && falloPdf.isEmpty()) falloPdf = t.fallo;
            if (t.informe && pdf) {
                if (!primeraPagina) pdf->newPage();
                if (primeraPagina) {
                    pintor = std::make_unique<QPainter>();
                    if (!pintor->begin(pdf.get()))
                        falloPdf = QStringLiteral("no se pudo generar reportes.pdf");
                }
                primeraPagina = false;
                if (pintor->isActive()) {
                    pintor->save();
                    pintor->scale(pdf->logicalDpiX() / 96.0, pdf->logicalDpiY() / 96.0);
                    t.informe->dibujar(*pintor, hoy);
                    pintor->restore();
                }
            }
            if (t.datos && !guardadoFallido) {
                const Resultado r = guardarAnalisis(dm, *t.datos);
                if (!r.ok()) {
                    falloGuardado = QStringLiteral("línea %1: %2").arg(t.fila.linea).arg(r.mensaje);
                    deshacer();
                }
            }
        }
        tanda.clear();
        progreso.avanzar(leidas);
    };

    Lote::Fila f;
    while (lector.siguiente(f)) {
        ++leidas;
        if (ll.guardar && !f.rechazada && !f.Fecha.isValid()) {
            f.rechazada = true;
            f.notas.append(
                {f.linea, QStringLiteral("Fecha"),
                 QStringLiteral(
                     "falta la fecha de muestreo, que identifica el análisis al guardarlo")});
        }
        Trabajo t;
        if (f.rechazada) {
            ++rechazadas;
        } else if (f.reemplazadaPor) {
            f.notas.append({f.linea,
                            {},
                            QStringLiteral("la línea %1 tiene la misma fecha, propietario y lote y "
                                           "la reemplaza")
                                .arg(f.reemplazadaPor)});
        } else {
            ++aceptadas;
            t.aceptada = true;
        }
        t.fila = std::move(f);
        f = Lote::Fila{};
        tanda.push_back(std::move(t));
        if (tanda.size() == kFilasPorTanda) vaciar();
    }
    vaciar();
    progreso.terminar();

    QStringList fallos;
    if (pintor && !pintor->end() && falloPdf.isEmpty())
        falloPdf = QStringLiteral("no se pudo generar reportes.pdf");
    pdf.reset();
    if (archivoPdf) {
        if (!falloPdf.isEmpty() || primeraPagina)
            archivoPdf->cancelWriting();
        else if (!archivoPdf->commit())
            falloPdf = QStringLiteral("no se pudo escribir reportes.pdf: %1")
                           .arg(archivoPdf->errorString());
    }
    if (!falloPdf.isEmpty()) fallos << falloPdf;
    if (const QString e = resumen.cerrar(); !e.isEmpty()) fallos << e;
    if (const QString e = libro.cerrar(); !e.isEmpty()) fallos << e;
    if (const QString e = errores.cerrar(); !e.isEmpty()) fallos << e;

    if (ll.guardar && !guardadoFallido && !fallos.isEmpty()) deshacer();
    if (ll.guardar && !guardadoFallido && !dm.DBDICTAGRO().commit()) {
        falloGuardado = dm.DBDICTAGRO().lastError().text();
        deshacer();
    }
    if (guardadoFallido && ll.guardar)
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
    if (ll.guardar && !guardadoFallido)
        resumenLinea += QStringLiteral("; guardados %1").arg(aceptadas);
    std::fprintf(stderr, "%s\n", resumenLinea.toLocal8Bit().constData());
    for (const QString& e : fallos)
        error(e);
    if (!fallos.isEmpty()) return 2;
    return rechazadas ? 1 : 0;
}
