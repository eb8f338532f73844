#include "reporting/ExportarExcel.h"

#include "reporting/BandasTabla.h"
#include "reporting/DestinoArchivo.h"
#include "reporting/ErroresArchivo.h"

#include <QDate>
#include <QFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ExportarExcel {

namespace {

// Excel's own first day for its serial numbers is 1900; earlier dates are
// kept as their text.
const QDate primerDiaExcel(1900, 1, 1);

bool esComilla(char c) {
    return c == '\'' || c == '"';
}

// Literal text in an Excel number format: the characters Excel shows as they
// are stay bare, everything else goes in double quotes ("%" bare would
// multiply by 100, "E" would start an exponent).
class Literales {
public:
    explicit Literales(std::string& salida) : out(salida) {}
    ~Literales() { cerrar(); }
    Literales(const Literales&) = delete;
    Literales& operator=(const Literales&) = delete;

    void agregar(char c) {
        static constexpr std::string_view desnudos = "$-+/():!^&~{}<>= ";
        if (c == '"') {
            cerrar();
            out += "\\\"";
        } else if (pendiente.empty() && desnudos.find(c) != std::string_view::npos) {
            out += c;
        } else {
            pendiente += c;
        }
    }
    void cerrar() {
        if (pendiente.empty()) return;
        out += '"';
        out += pendiente;
        out += '"';
        pendiente.clear();
    }

private:
    std::string& out;
    std::string pendiente;
};

// One section of a display pattern in Excel's notation. Both notations share
// "0", "#", "." and the meaning of the sections; the display pattern's ","
// anywhere in the integer part groups thousands, while Excel needs it between
// two digit places (a trailing one would divide by 1000).
std::string seccionExcel(std::string_view sec) {
    int enteros = 0;
    bool agrupar = false;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (esComilla(c)) {
            const size_t cierre = sec.find(c, i + 1);
            if (cierre == std::string_view::npos) break;
            i = cierre;
        } else if (c == '.') {
            break;
        } else if (c == '0' || c == '#') {
            ++enteros;
        } else if (c == ',') {
            agrupar = true;
        }
    }

    std::string out;
    Literales literal(out);
    bool decimales = false;
    int enterosVistos = 0;
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (esComilla(c)) {
            size_t cierre = sec.find(c, i + 1);
            if (cierre == std::string_view::npos) cierre = sec.size();
            for (char t : sec.substr(i + 1, cierre - i - 1))
                literal.agregar(t);
            i = cierre;
        } else if (c == '.' && !decimales) {
            literal.cerrar();
            if (enteros == 0 && agrupar) out += "#,###";
            out += '.';
            decimales = true;
        } else if ((c == '0' || c == '#') && !decimales) {
            literal.cerrar();
            if (agrupar && enterosVistos == 0 && enteros == 1) out += "#,##";
            out += c;
            if (agrupar && enterosVistos == 0 && enteros >= 2) out += ',';
            ++enterosVistos;
        } else if (c == '0' || c == '#') {
            literal.cerrar();
            out += c;
        } else if (c == ',' && !decimales) {
            // grouping, placed with the digits above
        } else {
            literal.agregar(c);
        }
    }
    literal.cerrar();
    return out;
}

// The display pattern of a column (",0.0#;-,0.0#") as an Excel number format
// ("#,##0.0#;-#,##0.0#"); the pattern is not empty.
std::string formatoNumero(const QString& patron) {
    const QByteArray bytes = patron.toUtf8();
    const std::string_view p(bytes.constData(), bytes.size());

    // Up to three sections, split on ";" outside quotes, as the display pattern does.
    std::vector<std::string_view> secciones;
    size_t inicio = 0;
    for (size_t i = 0; i < p.size() && secciones.size() < 3; ++i) {
        if (esComilla(p[i])) {
            const size_t cierre = p.find(p[i], i + 1);
            if (cierre == std::string_view::npos) break;
            i = cierre;
        } else if (p[i] == ';') {
            secciones.push_back(p.substr(inicio, i - inicio));
            inicio = i + 1;
        }
    }
    if (secciones.size() < 3) secciones.push_back(p.substr(inicio));

    const std::string positivo = seccionExcel(secciones[0]);
    std::string out = positivo;
    if (secciones.size() >= 2) {
        // An empty section means "as the first" in a display pattern but
        // "show nothing" in Excel.
        out += ';';
        out += secciones[1].empty() ? "-" + positivo : seccionExcel(secciones[1]);
    }
    if (secciones.size() == 3) {
        out += ';';
        out += secciones[2].empty() ? positivo : seccionExcel(secciones[2]);
    }
    return out;
}

uint8_t alineacionXlsx(Qt::Alignment a) {
    if (a & Qt::AlignRight) return LXW_ALIGN_RIGHT;
    if (a & Qt::AlignHCenter) return LXW_ALIGN_CENTER;
    return LXW_ALIGN_LEFT;
}

// Excel keeps a column's width in characters of its default font: 7 pixels a
// digit plus 5 of padding, and 12 pixels a character below one character.
double anchoExcel(int pixeles) {
    return pixeles <= 12 ? pixeles / 12.0 : (pixeles - 5) / 7.0;
}

// The writer prints numbers with the C library, which follows the user's
// decimal separator; Excel reads only ".". Switching this thread alone leaves
// the rest of the program as it was.
class LocaleC {
public:
    LocaleC() : c(newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        if (c) anterior = uselocale(c);
    }
    ~LocaleC() {
        if (!c) return;
        uselocale(anterior);
        freelocale(c);
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    locale_t c;
    locale_t anterior = locale_t(nullptr);
};

struct FormatosColumna {
    lxw_format* numero;
    lxw_format* fecha;
    lxw_format* texto;
};

lxw_format* formatoEncabezado(lxw_workbook* libro, const QColor& color) {
    lxw_format* f = workbook_add_format(libro);
    format_set_bold(f);
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(f);
    format_set_border(f, LXW_BORDER_THIN);
    if (color.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, color.rgb() & 0xFFFFFFu);
    }
    return f;
}

// The sheet being written and the first error met, which ends the writing.
struct Hoja {
    lxw_workbook* libro;
    lxw_worksheet* hoja;
    lxw_error error = LXW_NO_ERROR;

    void anotar(lxw_error e) {
        if (error == LXW_NO_ERROR) error = e;
    }
};

// The band row, when there are bands, and the captions below it: each band's
// colour runs down into the captions under it.
void escribirEncabezados(Hoja& h, const TablaExportable& tabla, const BandasTabla& bandas,
                         lxw_row_t filaBandas, lxw_row_t filaTitulos) {
    lxw_format* sinBanda = formatoEncabezado(h.libro, QColor());
    std::vector<lxw_format*> deBanda;
    for (const BandaTabla& b : bandas.bandas) {
        lxw_format* f = formatoEncabezado(h.libro, b.color);
        deBanda.push_back(f);
        const QByteArray titulo = b.titulo.toUtf8();
        const auto desde = static_cast<lxw_col_t>(b.primeraColumna);
        const auto hasta = static_cast<lxw_col_t>(b.primeraColumna + b.columnas - 1);
        // Excel refuses a merge of a single cell.
        h.anotar(desde == hasta
                     ? worksheet_write_string(h.hoja, filaBandas, desde, titulo.constData(), f)
                     : worksheet_merge_range(h.hoja, filaBandas, desde, filaBandas, hasta,
                                             titulo.constData(), f));
    }
    for (qsizetype c = 0; c < tabla.columnas.size(); ++c) {
        const ColumnaTabla& col = tabla.columnas[c];
        const auto columna = static_cast<lxw_col_t>(c);
        const int banda = bandas.deColumna[c];
        const QByteArray titulo = col.titulo.toUtf8();
        h.anotar(worksheet_write_string(h.hoja, filaTitulos, columna, titulo.constData(),
                                        banda >= 0 ? deBanda[banda] : sinBanda));
        if (col.ancho > 0)
            h.anotar(
                worksheet_set_column(h.hoja, columna, columna, anchoExcel(col.ancho), nullptr));
    }
}

// Each column's cell formats: its number pattern, dates, texts, all with its
// alignment.
std::vector<FormatosColumna> crearFormatos(lxw_workbook* libro, const TablaExportable& tabla) {
    // One format object for each kind: the writer looks a format up by a hash
    // of all its properties at every cell unless it is the first object of
    // its kind, which costs more than the cell itself on a wide grid.
    std::map<std::pair<std::string, uint8_t>, lxw_format*> hechos;
    auto formato = [&](const std::string& numero, uint8_t alineacion) {
        lxw_format*& f = hechos[{numero, alineacion}];
        if (!f) {
            f = workbook_add_format(libro);
            // Without a pattern the cell keeps Excel's general number format.
            if (!numero.empty()) format_set_num_format(f, numero.c_str());
            format_set_align(f, alineacion);
        }
        return f;
    };
    std::vector<FormatosColumna> formatos;
    for (const ColumnaTabla& col : tabla.columnas) {
        const uint8_t alineacion = alineacionXlsx(col.alineacion);
        formatos.push_back(
            {formato(col.formato.isEmpty() ? std::string() : formatoNumero(col.formato),
                     alineacion),
             formato("dd/mm/yyyy", alineacion), formato({}, alineacion)});
    }
    return formatos;
}

void escribirCelda(Hoja& h, lxw_row_t renglon, lxw_col_t columna, const QVariant& v,
                   const FormatosColumna& f) {
    switch (tipoDeCelda(v)) {
    case TipoCelda::Vacia:
        break;
    case TipoCelda::Numero: {
        const double x = v.toDouble();
        // A workbook has no NaN or infinity: such a value stays empty.
        if (std::isfinite(x))
            h.anotar(worksheet_write_number(h.hoja, renglon, columna, x, f.numero));
        break;
    }
    case TipoCelda::Fecha: {
        const QDate d = v.toDate();
        if (!d.isValid()) break;
        if (d < primerDiaExcel) {
            const QByteArray texto = d.toString(u"dd/MM/yyyy").toUtf8();
            h.anotar(worksheet_write_string(h.hoja, renglon, columna, texto.constData(), f.texto));
            break;
        }
        lxw_datetime fecha{d.year(), d.month(), d.day(), 0, 0, 0};
        h.anotar(worksheet_write_datetime(h.hoja, renglon, columna, &fecha, f.fecha));
        break;
    }
    case TipoCelda::Texto: {
        const QByteArray texto = v.toString().toUtf8();
        if (!texto.isEmpty())
            h.anotar(worksheet_write_string(h.hoja, renglon, columna, texto.constData(), f.texto));
    }
    }
}

void escribirFilas(Hoja& h, const TablaExportable& tabla,
                   const std::vector<FormatosColumna>& formatos, lxw_row_t primeraFila) {
    const qsizetype ncols = tabla.columnas.size();
    for (qsizetype r = 0; r < tabla.filas.size() && h.error == LXW_NO_ERROR; ++r) {
        const QList<QVariant>& fila = tabla.filas[r];
        const auto renglon = static_cast<lxw_row_t>(primeraFila + r);
        for (qsizetype c = 0; c < std::min(fila.size(), ncols); ++c)
            escribirCelda(h, renglon, static_cast<lxw_col_t>(c), fila[c], formatos[size_t(c)]);
    }
    if (!tabla.filas.isEmpty()) worksheet_freeze_panes(h.hoja, primeraFila, 0);
}

// The writer's failure for the user, with the path: the system's reason when
// the file itself could not be made.
QString falla(const QString& ruta, lxw_error e, int errorSistema = 0) {
    switch (e) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
        return ErroresArchivo::noSeEscribio(
            ruta, errorSistema ? QString::fromLocal8Bit(std::strerror(errorSistema)) : QString());
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return ErroresArchivo::noSeEscribio(ruta, QStringLiteral("falta memoria"));
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return ErroresArchivo::noSeEscribio(
            ruta,
            QStringLiteral("la lista tiene más filas o columnas de las que caben en una hoja"));
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return ErroresArchivo::noSeEscribio(
            ruta, QStringLiteral("un texto es más largo de lo que cabe en una celda"));
    default:
        return ErroresArchivo::noSeEscribio(ruta, QString::fromUtf8(lxw_strerror(e)));
    }
}

} // namespace

QString escribir(const TablaExportable& tabla, const QString& ruta) {
    const LocaleC localeC;
    const BandasTabla bandas(tabla);
    // The lines above the grid, then a blank row before it.
    const auto lineas = static_cast<lxw_row_t>(tabla.encabezado.size());
    const lxw_row_t filaBandas = lineas ? lineas + 1 : 0;
    const lxw_row_t filaTitulos = filaBandas + (bandas.bandas.isEmpty() ? 0 : 1);
    const lxw_row_t primeraFila = filaTitulos + 1;
    if (tabla.columnas.size() > LXW_COL_MAX || tabla.filas.size() + primeraFila > LXW_ROW_MAX)
        return falla(ruta, LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);

    if (const QString e = errorDestino(ruta); !e.isEmpty())
        return ErroresArchivo::noSeEscribio(ruta, e);
    lxw_workbook* libro = workbook_new(QFile::encodeName(ruta).constData());
    if (!libro) return falla(ruta, LXW_ERROR_MEMORY_MALLOC_FAILED);
    Hoja h{libro, workbook_add_worksheet(libro, "Hoja1")};
    if (!h.hoja) {
        lxw_workbook_free(libro);
        return falla(ruta, LXW_ERROR_MEMORY_MALLOC_FAILED);
    }

    lxw_format* negrita = workbook_add_format(libro);
    format_set_bold(negrita);
    for (lxw_row_t i = 0; i < lineas; ++i) {
        const QByteArray linea = tabla.encabezado[qsizetype(i)].toUtf8();
        h.anotar(worksheet_write_string(h.hoja, i, 0, linea.constData(), negrita));
    }
    escribirEncabezados(h, tabla, bandas, filaBandas, filaTitulos);
    escribirFilas(h, tabla, crearFormatos(libro, tabla), primeraFila);

    if (h.error != LXW_NO_ERROR) {
        // Nothing goes to disk: a half-written grid would pass for the whole.
        lxw_workbook_free(libro);
        return falla(ruta, h.error);
    }
    errno = 0;
    const lxw_error cierre = workbook_close(libro);
    return cierre == LXW_NO_ERROR ? QString() : falla(ruta, cierre, errno);
}

struct Escritor::Datos {
    QString ruta;
    lxw_workbook* libro = nullptr;
    Hoja h{nullptr, nullptr};
    std::vector<FormatosColumna> formatos;
    lxw_row_t siguiente = 0;
    qsizetype columnas = 0;
};

Escritor::Escritor(const TablaExportable& tabla, const QString& ruta)
    : d_(std::make_unique<Datos>()) {
    const LocaleC localeC;
    d_->ruta = ruta;
    d_->columnas = tabla.columnas.size();
    const BandasTabla bandas(tabla);
    const auto lineas = static_cast<lxw_row_t>(tabla.encabezado.size());
    const lxw_row_t filaBandas = lineas ? lineas + 1 : 0;
    const lxw_row_t filaTitulos = filaBandas + (bandas.bandas.isEmpty() ? 0 : 1);
    d_->siguiente = filaTitulos + 1;
    if (tabla.columnas.size() > LXW_COL_MAX) {
        d_->h.anotar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        return;
    }
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE;
    d_->libro = workbook_new_opt(QFile::encodeName(ruta).constData(), &opciones);
    if (!d_->libro) {
        d_->h.anotar(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return;
    }
    d_->h = Hoja{d_->libro, workbook_add_worksheet(d_->libro, "Hoja1")};
    if (!d_->h.hoja) {
        d_->h.anotar(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return;
    }
    lxw_format* negrita = workbook_add_format(d_->libro);
    format_set_bold(negrita);
    for (lxw_row_t i = 0; i < lineas; ++i) {
        const QByteArray linea = tabla.encabezado[qsizetype(i)].toUtf8();
        d_->h.anotar(worksheet_write_string(d_->h.hoja, i, 0, linea.constData(), negrita));
    }
    escribirEncabezados(d_->h, tabla, bandas, filaBandas, filaTitulos);
    d_->formatos = crearFormatos(d_->libro, tabla);
    worksheet_freeze_panes(d_->h.hoja, d_->siguiente, 0);
}

Escritor::~Escritor() {
    if (d_->libro) lxw_workbook_free(d_->libro);
}

void Escritor::agregar(const QList<QVariant>& fila) {
    if (!d_->h.hoja || d_->h.error != LXW_NO_ERROR) return;
    if (d_->siguiente >= LXW_ROW_MAX) {
        d_->h.anotar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        return;
    }
    const LocaleC localeC;
    for (qsizetype c = 0; c < std::min(fila.size(), d_->columnas); ++c)
        escribirCelda(d_->h, d_->siguiente, static_cast<lxw_col_t>(c), fila[c],
                      d_->formatos[size_t(c)]);
    ++d_->siguiente;
}

QString Escritor::cerrar() {
    if (!d_->libro || d_->h.error != LXW_NO_ERROR) {
        const lxw_error e = d_->h.error;
        if (d_->libro) lxw_workbook_free(d_->libro);
        d_->libro = nullptr;
        return falla(d_->ruta, e);
    }
    const LocaleC localeC;
    errno = 0;
    const lxw_error cierre = workbook_close(d_->libro);
    d_->libro = nullptr;
    return cierre == LXW_NO_ERROR ? QString() : falla(d_->ruta, cierre, errno);
}

} // namespace ExportarExcel
