/*
 * Reads a laboratory's delimited results file into analysis rows, in several passes over the same
 * seekable device. abrir() first scans the raw bytes to choose the encoding and delimiter, then
 * parses the header into columns matched through CabecerasLote. It then rereads the records to
 * pick the decimal separator and to note which rows a later row with the same date, owner and lot
 * replaces, and finally leaves the device just past the header. siguiente() then yields one Fila
 * per record: leerRegistro() splits quoted fields on the chosen delimiter, and leerFila() decodes
 * and checks each used column. The reader keeps its own buffer and position, so nothing else may
 * read the device between abrir() and the last siguiente().
 */
#include "lote/LectorLote.h"

#include "numbers/NumberText.h"
#include "persistence/ColumnasAnalisis.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace Lote {

namespace {

using CabecerasLote::Destino;

// The number of bytes read from the device at a time, both in the byte scan and in leerByte()'s
// buffer.
constexpr qint64 kBloque = 64 * 1024;

// Windows-1252's 0x80-0x9F; the five unassigned bytes keep their C1 code.
constexpr char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The columns every row must fill: who and which lot, and the five analytes
// the recommendation rests on.
struct Requerida {
    Destino destino;
    Entrada entrada;
    const char* nombre;
};
// Entries with a text destination carry Produccion_FaHa only to fill the field; mismoDestino()
// ignores the input for every destination but Numero.
constexpr Requerida kRequeridas[] = {
    {Destino::Propietario, Entrada::Produccion_FaHa, "Propietario"},
    {Destino::Lote, Entrada::Produccion_FaHa, "Lote"},
    {Destino::Numero, Entrada::RA_Acidez, "Acidez"},
    {Destino::Numero, Entrada::RA_Calcio, "Ca"},
    {Destino::Numero, Entrada::RA_Fosforo, "P"},
    {Destino::Numero, Entrada::RA_Potasio, "K"},
    {Destino::Numero, Entrada::RA_Magnesio, "Mg"},
};

// Two Numero columns match only for the same input; any other destination matches on the
// destination alone.
bool mismoDestino(const CabecerasLote::Nombre& a, Destino d, Entrada e) {
    return a.destino == d && (d != Destino::Numero || a.entrada == e);
}

bool requerida(const CabecerasLote::Nombre& n) {
    for (const Requerida& r : kRequeridas)
        if (mismoDestino(n, r.destino, r.entrada)) return true;
    return false;
}

// A UTF-8 check fed block by block: well-formed sequences only, no overlong
// forms, no surrogates.
class ValidadorUtf8 {
public:
    // Tracks how many continuation bytes the current sequence still needs and the range its next
    // byte must fall in. The narrowed ranges after E0, ED, F0 and F4 reject overlong forms,
    // surrogates and code points above U+10FFFF. State carries across calls, so a sequence split
    // between two blocks is checked as one. Once the input is invalid, the rest is skipped.
    void agregar(const char* p, qint64 n) {
        for (qint64 i = 0; i < n && valido_; ++i) {
            const auto b = static_cast<unsigned char>(p[i]);
            if (faltan_ == 0) {
                if (b < 0x80) continue;
                if (b >= 0xC2 && b <= 0xDF)
                    faltan_ = 1, min_ = 0x80, max_ = 0xBF;
                else if (b == 0xE0)
                    faltan_ = 2, min_ = 0xA0, max_ = 0xBF;
                else if (b == 0xED)
                    faltan_ = 2, min_ = 0x80, max_ = 0x9F;
                else if (b >= 0xE1 && b <= 0xEF)
                    faltan_ = 2, min_ = 0x80, max_ = 0xBF;
                else if (b == 0xF0)
                    faltan_ = 3, min_ = 0x90, max_ = 0xBF;
                else if (b >= 0xF1 && b <= 0xF3)
                    faltan_ = 3, min_ = 0x80, max_ = 0xBF;
                else if (b == 0xF4)
                    faltan_ = 3, min_ = 0x80, max_ = 0x8F;
                else
                    valido_ = false;
            } else {
                if (b < min_ || b > max_) valido_ = false;
                // Only the first continuation byte has a narrowed range; the bytes after it take
                // the ordinary 0x80 to 0xBF.
                min_ = 0x80, max_ = 0xBF;
                --faltan_;
            }
        }
    }
    // A file that ends in the middle of a sequence is not valid UTF-8.
    bool valido() const { return valido_ && faltan_ == 0; }

private:
    bool valido_ = true;
    int faltan_ = 0;
    unsigned char min_ = 0x80, max_ = 0xBF;
};

// Counts UTF-16 units but skips low surrogates, so a character outside the BMP, stored as a
// surrogate pair, counts once toward kLongitudTexto.
qsizetype caracteres(const QString& t) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!t[i].isLowSurrogate()) ++n;
    return n;
}

QString comoTexto(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

} // namespace

QString nombre(Codificacion c) {
    switch (c) {
    case Codificacion::Utf8:
        return QStringLiteral("UTF-8");
    case Codificacion::Utf8ConBom:
        return QStringLiteral("UTF-8 con BOM");
    case Codificacion::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return {};
}

// Classifies one cell. It sets vacio for a blank or a not-determined mark, limite for a leading
// '<', motivo when the text is no number, and numero otherwise. Only plain digits and the file's
// separator are accepted, so signs, exponents and thousands separators are refused. Example with
// decimal ',': "< 0,5" sets limite, then "0,5" becomes "0.5" and numero 0.5, while "1.000" is
// refused because it holds the other separator.
Valor leerValor(const QString& texto, char decimal) {
    Valor v;
    QString t = texto.trimmed();
    const QString upper = t.toUpper();
    if (t.isEmpty() || upper == QLatin1String("ND") || upper == QLatin1String("N.D.") ||
        upper == QLatin1String("N/D")) {
        v.vacio = true;
        return v;
    }
    if (t.startsWith(QLatin1Char('<'))) {
        v.limite = true;
        t = t.mid(1).trimmed();
    }
    const char otro = decimal == ',' ? '.' : ',';
    if (t.contains(QLatin1Char(otro))) {
        v.motivo =
            QStringLiteral("no es un número con el separador decimal del archivo (\"%1\"): %2")
                .arg(QString(QLatin1Char(decimal)), texto.trimmed());
        return v;
    }
    if (t.startsWith(QLatin1Char('-'))) {
        v.motivo = QStringLiteral("no puede ser negativo: %1").arg(texto.trimmed());
        return v;
    }
    std::string s = t.toStdString();
    for (char& c : s)
        if (c == decimal) c = '.';
    // A bare "5." or ".5" is a number to a laboratory too.
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (!s.empty() && s.front() == '.') s.insert(s.begin(), '0');
    // A text left empty after dropping the dot, as a lone "." is, or one holding anything but
    // digits and dots, never reaches the converter.
    const auto n = s.find_first_not_of("0123456789.") == std::string::npos && !s.empty()
                       ? NumberText::textToFloat(s)
                       : std::nullopt;
    if (!n || !std::isfinite(*n)) {
        v.motivo = QStringLiteral("no es un número: %1").arg(texto.trimmed());
        return v;
    }
    v.numero = *n;
    return v;
}

// Tries ISO yyyy-MM-dd first, then day/month/year with a one- or two-digit day and month. A
// two-digit year below 70 goes to the 2000s and any other to the 1900s, so 24 becomes 2024 and 85
// becomes 1985. Any other year width gives an invalid date, as does a day and month QDate rejects,
// such as 31/2.
QDate leerFecha(const QString& texto) {
    const QString t = texto.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (d.isValid()) return d;
    const QStringList partes = t.split(QLatin1Char('/'));
    if (partes.size() != 3) return {};
    bool okD = false, okM = false, okA = false;
    const int dia = partes[0].toInt(&okD);
    const int mes = partes[1].toInt(&okM);
    int anio = partes[2].toInt(&okA);
    if (!okD || !okM || !okA || partes[0].size() > 2 || partes[1].size() > 2) return {};
    if (partes[2].size() == 2)
        anio += anio < 70 ? 2000 : 1900;
    else if (partes[2].size() != 4)
        return {};
    return QDate(anio, mes, dia);
}

// Splits on '-' into exactly five grades, each read as leerValor() reads a cell. A blank part, a
// '<' or a bad number fails the whole formula. Example: "18-5-15-6-0.2" with decimal '.' gives 18,
// 5, 15, 6 and 0.2. Because '-' is the separator, a negative grade yields more than five parts and
// fails.
std::optional<std::array<double, 5>> leerFormula(const QString& texto, char decimal) {
    const QStringList partes = texto.trimmed().split(QLatin1Char('-'));
    if (partes.size() != 5) return std::nullopt;
    std::array<double, 5> r{};
    for (int i = 0; i < 5; ++i) {
        const Valor v = leerValor(partes[i], decimal);
        if (!v.numero || v.limite) return std::nullopt;
        r[size_t(i)] = *v.numero;
    }
    return r;
}

Lector::Lector() = default;
Lector::~Lector() = default;

// Returns the titles of header columns that no table name matched, each once, in header order;
// empty titles are left out.
QStringList Lector::desconocidas() const {
    QStringList r;
    for (const Columna& c : columnas_)
        if (!c.destino && !c.titulo.isEmpty() && !r.contains(c.titulo)) r.append(c.titulo);
    return r;
}

// The Lector owns the QFile it opens here and keeps it open for the later passes and for
// siguiente().
QString Lector::abrir(const QString& ruta) {
    const QFileInfo info(ruta);
    if (!info.exists()) return QStringLiteral("no existe el archivo %1").arg(ruta);
    // A FIFO or a device could not be read twice, or never end.
    if (!info.isFile()) return QStringLiteral("%1 no es un archivo regular").arg(ruta);
    archivo_ = std::make_unique<QFile>(ruta);
    if (!archivo_->open(QIODevice::ReadOnly))
        return QStringLiteral("no se pudo leer el archivo %1: %2")
            .arg(ruta, archivo_->errorString());
    return abrir(archivo_.get());
}

// Returns the next byte as 0 to 255, or -1 at the end; the cast to unsigned char keeps bytes from
// 0x80 up apart from -1. After the end it keeps returning -1 until rebobinar() clears
// finDeArchivo_. Callers peek one byte ahead and step pos_ back, which works because the peeked
// byte is always in the current buffer.
int Lector::leerByte() {
    if (pos_ >= buffer_.size()) {
        if (finDeArchivo_) return -1;
        buffer_.resize(kBloque);
        const qint64 n = dev_->read(buffer_.data(), kBloque);
        if (n <= 0) {
            buffer_.clear();
            pos_ = 0;
            finDeArchivo_ = true;
            return -1;
        }
        buffer_.resize(n);
        pos_ = 0;
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
}

// Reads one record starting at the current line, splitting on delimitador_ with CSV quoting. A
// field opens quotes only at its first byte, a doubled quote inside quotes stands for one, and
// line breaks inside quotes stay in the field as '\n' while advancing linea_. A record over
// kMaxRegistro bytes or kMaxColumnas fields is marked demasiadoLargo and its fields are dropped.
// Its bytes are still consumed to the line end, so the next record starts in place. Returns false
// only at the end of input with nothing read.
bool Lector::leerRegistro(Registro& r) {
    for (;;) {
        r.campos.clear();
        r.demasiadoLargo = false;
        r.comillasAbiertas = false;
        r.linea = linea_;
        QByteArray campo;
        bool enComillas = false;
        bool citado = false;
        bool algo = false;
        qint64 bytes = 0;
        auto agregar = [&](char c) {
            if (!r.demasiadoLargo) campo.append(c);
        };
        auto cerrarCampo = [&] {
            if (!r.demasiadoLargo) {
                r.campos.append(campo);
                // The field past kMaxColumnas marks the record too long; later fields are no
                // longer kept.
                if (r.campos.size() > kMaxColumnas) r.demasiadoLargo = true;
            }
            campo.clear();
            citado = false;
        };
        for (;;) {
            const int c = leerByte();
            if (c < 0) {
                if (!algo) return false;
                r.comillasAbiertas = enComillas;
                cerrarCampo();
                break;
            }
            algo = true;
            // Once over the byte limit, the record stops holding data, and squeeze() frees what
            // the field had grown to.
            if (++bytes > kMaxRegistro && !r.demasiadoLargo) {
                r.demasiadoLargo = true;
                r.campos.clear();
                campo.clear();
                campo.squeeze();
            }
            if (enComillas) {
                if (c == '"') {
                    const int s = leerByte();
                    if (s == '"') {
                        agregar('"');
                        // The escape took two bytes from the input, so both count toward the
                        // limit.
                        ++bytes;
                        continue;
                    }
                    enComillas = false;
                    // A byte after a closing quote is pushed back and read as unquoted. Text after
                    // the quote joins the same field, and citado keeps a second quote from
                    // reopening quotes.
                    if (s >= 0) --pos_;
                    continue;
                }
                // A lone LF inside quotes counts a line and is kept as it is by the agregar below.
                if (c == '\n')
                    ++linea_;
                else if (c == '\r') {
                    const int s = leerByte();
                    if (s != '\n' && s >= 0) --pos_;
                    ++linea_;
                    agregar('\n');
                    continue;
                }
                agregar(char(c));
                continue;
            }
            if (c == '"' && campo.isEmpty() && !citado) {
                enComillas = citado = true;
                continue;
            }
            if (c == delimitador_) {
                cerrarCampo();
                continue;
            }
            // CRLF, a lone CR and a lone LF each end a record and count one line.
            if (c == '\r' || c == '\n') {
                if (c == '\r') {
                    const int s = leerByte();
                    if (s != '\n' && s >= 0) --pos_;
                }
                ++linea_;
                cerrarCampo();
                break;
            }
            agregar(char(c));
        }
        // A blank line is no record.
        if (!r.demasiadoLargo && r.campos.size() == 1 && r.campos[0].trimmed().isEmpty() &&
            !r.comillasAbiertas)
            continue;
        return true;
    }
}

// For Windows-1252, each byte becomes one UTF-16 unit: 0x80 to 0x9F go through kCp1252, and every
// other byte becomes the code point of equal value. UTF-8, with or without BOM, goes through Qt's
// decoder; rebobinar() has already skipped any BOM.
QString Lector::decodificar(const QByteArray& b) const {
    if (codificacion_ != Codificacion::Windows1252) return QString::fromUtf8(b);
    QString s(b.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        s[i] = (c >= 0x80 && c < 0xA0) ? QChar(kCp1252[c - 0x80]) : QChar(char16_t(c));
    }
    return s;
}

// Resets all per-file state, so a Lector can be opened again. The device is not owned and must be
// seekable, since every pass seeks back. An empty return means success; any other text is the
// reason, in Spanish, for refusing the file. Problems that still let rows be read go into
// notasCabecera_ instead.
QString Lector::abrir(QIODevice* dispositivo) {
    dev_ = dispositivo;
    columnas_.clear();
    notasCabecera_.clear();
    reemplazos_.clear();
    registros_ = 0;

    // First pass: bytes only. A NUL is no text; valid UTF-8 throughout is
    // UTF-8, anything else is taken as Windows-1252.
    ValidadorUtf8 utf8;
    QByteArray primeraLinea;
    bool bom = false;
    {
        if (!dev_->seek(0)) return QStringLiteral("el archivo no se puede recorrer");
        QByteArray bloque(kBloque, Qt::Uninitialized);
        bool inicio = true;
        bool finPrimera = false;
        for (;;) {
            const qint64 n = dev_->read(bloque.data(), kBloque);
            if (n < 0)
                return QStringLiteral("no se pudo leer el archivo: %1").arg(dev_->errorString());
            if (n == 0) break;
            const char* p = bloque.constData();
            qint64 largo = n;
            // The BOM is looked for only at the very start, and it is kept out of both the UTF-8
            // check and the first line.
            if (inicio && n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') {
                bom = true;
                p += 3;
                largo -= 3;
            }
            inicio = false;
            if (std::memchr(p, 0, size_t(largo)))
                return QStringLiteral("el archivo no es de texto (tiene bytes nulos)");
            utf8.agregar(p, largo);
            // The first line is gathered from the raw bytes, up to kMaxRegistro, for the delimiter
            // count below. It ends at the first CR or LF, even inside quotes.
            if (!finPrimera) {
                for (qint64 i = 0; i < largo && !finPrimera; ++i) {
                    if (p[i] == '\n' || p[i] == '\r' || primeraLinea.size() >= kMaxRegistro)
                        finPrimera = true;
                    else
                        primeraLinea.append(p[i]);
                }
            }
        }
    }
    codificacion_ = !utf8.valido() ? Codificacion::Windows1252
                    : bom          ? Codificacion::Utf8ConBom
                                   : Codificacion::Utf8;

    // The delimiter the header uses most, outside quotes; a tie goes to the
    // rarer character in ordinary text.
    {
        int tab = 0, pyc = 0, coma = 0;
        bool q = false;
        for (char c : primeraLinea) {
            if (c == '"')
                q = !q;
            else if (!q)
                tab += c == '\t', pyc += c == ';', coma += c == ',';
        }
        // Example: a header "a;b,c" has one semicolon and one comma, so ';' wins the tie. With no
        // tab, semicolon or comma at all, the delimiter is ','.
        delimitador_ = tab >= pyc && tab >= coma && tab > 0 ? '\t'
                       : pyc >= coma && pyc > 0             ? ';'
                                                            : ',';
    }

    auto rebobinar = [this, bom] {
        dev_->seek(bom ? 3 : 0);
        buffer_.clear();
        pos_ = 0;
        linea_ = 1;
        finDeArchivo_ = false;
    };

    // The header.
    rebobinar();
    Registro cabecera;
    if (!leerRegistro(cabecera)) return QStringLiteral("el archivo está vacío");
    if (cabecera.demasiadoLargo || cabecera.comillasAbiertas)
        return QStringLiteral("la primera línea no es una cabecera legible");
    bool alguna = false;
    for (const QByteArray& b : cabecera.campos) {
        Columna c;
        c.titulo = decodificar(b).trimmed();
        c.destino = CabecerasLote::buscar(c.titulo);
        CabecerasLote::normalizar(c.titulo, &c.unidad);
        if (c.destino) {
            alguna = true;
            // A column repeats an earlier one only if that one is in use. So after a column
            // dropped for its unit, a later one with the same destination is still taken.
            bool repetida = false;
            for (const Columna& o : columnas_)
                if (o.usada && o.destino && o.destino->destino == c.destino->destino &&
                    (c.destino->destino != Destino::Numero ||
                     o.destino->entrada == c.destino->entrada))
                    repetida = true;
            const auto rechazo = CabecerasLote::unidadRechazada(c.destino->medida, c.unidad);
            if (rechazo)
                notasCabecera_.append({1, c.titulo, *rechazo});
            else if (repetida)
                notasCabecera_.append(
                    {1, c.titulo, QStringLiteral("columna repetida: se usa la primera")});
            // Columns dropped here keep their note and are skipped by leerFila() and by the
            // separator pass below.
            c.usada = !rechazo && !repetida;
        }
        columnas_.append(c);
    }
    if (!alguna) return QStringLiteral("ninguna columna de la cabecera es de un análisis de suelo");
    // Each missing required column is noted once here. leerFila() finds these notes by the exact
    // text "falta la columna" and rejects every row for them, so the two texts must match.
    for (const Requerida& r : kRequeridas) {
        bool esta = false;
        for (const Columna& c : columnas_)
            esta = esta || (c.usada && mismoDestino(*c.destino, r.destino, r.entrada));
        if (!esta)
            notasCabecera_.append(
                {1, QString::fromLatin1(r.nombre), QStringLiteral("falta la columna")});
    }

    // Second pass: the decimal separator the numbers use.
    qint64 puntos = 0, comas = 0;
    Registro r;
    // registros_ ends as the count of data records, blank lines excluded. Only used numeric and
    // nitrogen-source cells count toward the separator.
    while (leerRegistro(r)) {
        ++registros_;
        for (qsizetype i = 0; i < r.campos.size() && i < columnas_.size(); ++i) {
            const Columna& c = columnas_[i];
            if (!c.usada ||
                (c.destino->destino != Destino::Numero && c.destino->destino != Destino::ConUrea))
                continue;
            const QByteArray& v = r.campos[i];
            puntos += v.contains('.');
            comas += v.contains(',');
        }
    }
    // A tie, including no numbers at all, keeps '.'. Example: 12 cells holding ',' and 3 holding
    // '.' make ',' the decimal separator.
    decimal_ = comas > puntos ? ',' : '.';

    // Third pass: rows a later accepted row with the same date, owner and
    // lot replaces. Only a hash of the three is held per row.
    rebobinar();
    // This read skips the header.
    leerRegistro(r);
    QHash<size_t, qint64> ultima;
    Fila f;
    while (leerRegistro(r)) {
        leerFila(r, f);
        if (f.rechazada) continue;
        // The date part is empty when the date is invalid or absent, so rows without a date share
        // a key when owner and lot match. A separator character between the parts keeps owner and
        // lot texts from running into each other.
        const QString k = (f.Fecha.isValid() ? f.Fecha.toString(Qt::ISODate) : QString()) +
                          QChar(0x1F) + f.Propietario + QChar(0x1F) + f.Lote;
        const size_t h = qHash(k, size_t(0x5D1C7A90));
        auto it = ultima.find(h);
        if (it != ultima.end()) {
            reemplazos_.insert(*it, r.linea);
            *it = r.linea;
        } else {
            ultima.insert(h, r.linea);
        }
    }

    rebobinar();
    // Leaves the reader just past the header, where siguiente() reads the first row.
    leerRegistro(r);
    return {};
}

// Builds the row from scratch and keeps checking after a failure, so one row collects every reason
// it is rejected. Only an oversized record or an unclosed quote stops at once. A cell missing from
// a short record reads as empty text.
void Lector::leerFila(const Registro& r, Fila& f) const {
    f = Fila{};
    f.linea = r.linea;
    auto rechazar = [&f](const QString& columna, const QString& motivo) {
        f.rechazada = true;
        f.notas.append({f.linea, columna, motivo});
    };
    if (r.demasiadoLargo) {
        rechazar({}, QStringLiteral("la línea es demasiado larga (más de %1 bytes o %2 columnas)")
                         .arg(kMaxRegistro)
                         .arg(kMaxColumnas));
        return;
    }
    if (r.comillasAbiertas) {
        rechazar({}, QStringLiteral("comillas sin cerrar hasta el final del archivo"));
        return;
    }
    for (const Nota& n : notasCabecera_)
        if (n.motivo == QLatin1String("falta la columna")) rechazar(n.columna, n.motivo);
    std::optional<std::array<double, 5>> formula;
    for (qsizetype i = 0; i < columnas_.size(); ++i) {
        const Columna& c = columnas_[i];
        if (!c.usada) continue;
        const QString texto = i < r.campos.size() ? decodificar(r.campos[i]).trimmed() : QString();
        switch (c.destino->destino) {
        case Destino::Propietario:
        case Destino::Lote:
        case Destino::Finca:
        case Destino::Provincia:
        case Destino::Canton:
        case Destino::Distrito: {
            // Length is counted in characters, as caracteres() counts them.
            if (caracteres(texto) > kLongitudTexto) {
                rechazar(c.titulo,
                         QStringLiteral("el texto pasa de %1 caracteres").arg(kLongitudTexto));
                break;
            }
            // The array follows Destino's order, with Propietario through Distrito being 0 to 5,
            // so reordering that enum would fill the wrong field.
            QString* destino[] = {&f.Propietario, &f.Lote,   &f.Finca,
                                  &f.Provincia,   &f.Canton, &f.Distrito};
            *destino[int(c.destino->destino)] = texto;
            if (requerida(*c.destino) && texto.isEmpty())
                rechazar(c.titulo, QStringLiteral("vacío"));
            break;
        }
        case Destino::Fecha:
            if (texto.isEmpty()) break;
            f.Fecha = leerFecha(texto);
            if (!f.Fecha.isValid())
                rechazar(c.titulo,
                         QStringLiteral("fecha no válida (dd/mm/aaaa, d/m/aa o aaaa-mm-dd): %1")
                             .arg(texto));
            break;
        case Destino::Formula:
            if (texto.isEmpty()) break;
            formula = leerFormula(texto, decimal_);
            if (!formula)
                rechazar(c.titulo,
                         QStringLiteral("fórmula no válida (N-P2O5-K2O-MgO-B2O3): %1").arg(texto));
            break;
        case Destino::ConUrea: {
            if (texto.isEmpty()) break;
            const Valor v = leerValor(texto, decimal_);
            // Only exactly 0 or 1 is taken; a '<' value, another number or unreadable text rejects
            // the row.
            if (v.numero && !v.limite && (*v.numero == 0 || *v.numero == 1))
                f.conUrea = *v.numero;
            else
                rechazar(c.titulo, QStringLiteral("se espera 0 o 1: %1").arg(texto));
            break;
        }
        case Destino::Numero: {
            const Valor v = leerValor(texto, decimal_);
            // A blank or not-determined cell leaves the input unset. That rejects the row only for
            // a required analyte; an optional input falls back to the options or the default in
            // cambiosDe().
            if (v.vacio) {
                if (requerida(*c.destino))
                    rechazar(c.titulo, texto.isEmpty()
                                           ? QStringLiteral("falta el valor")
                                           : QStringLiteral("no determinado (%1)").arg(texto));
                break;
            }
            if (!v.numero) {
                rechazar(c.titulo, v.motivo);
                break;
            }
            f.valores[size_t(c.destino->entrada)] = *v.numero;
            // A value below the detection limit is taken as the limit itself and noted rather than
            // rejected: "<0.5" gives 0.5.
            if (v.limite)
                f.notas.append({f.linea, c.titulo,
                                QStringLiteral("bajo el límite de detección (%1): se toma %2")
                                    .arg(texto, comoTexto(NumberText::floatToText(*v.numero)))});
            break;
        }
        }
    }
    // A grade column of its own wins over the formula's.
    if (formula) {
        constexpr Entrada grados[] = {Entrada::FC_Nitrogeno, Entrada::FC_P2O5, Entrada::FC_K2O,
                                      Entrada::FC_MgO, Entrada::FC_B2O3};
        for (int i = 0; i < 5; ++i) {
            auto& v = f.valores[size_t(grados[i])];
            if (!v) v = (*formula)[size_t(i)];
        }
    }
}

// Returns false at the end of the file. reemplazadaPor is the line of the next accepted row with
// the same key, or 0 when no row replaces this one.
bool Lector::siguiente(Fila& fila) {
    Registro r;
    if (!leerRegistro(r)) return false;
    leerFila(r, fila);
    fila.reemplazadaPor = reemplazos_.value(r.linea, 0);
    return true;
}

} // namespace Lote
