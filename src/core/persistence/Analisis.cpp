#include "persistence/Analisis.h"

#include "interpretation/Recalculo.h"
#include "persistence/UDMCommon.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// The statements' fixed texts against the column table.

constexpr bool esParteNombre(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

constexpr bool igualesSinMayusculas(std::u16string_view a, std::u16string_view b) {
    auto minuscula = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (minuscula(a[i]) != minuscula(b[i])) return false;
    }
    return true;
}

// The insert lists the saved columns, then their parameters, both in the
// table's order and spelled as the table spells them.
consteval bool insertarCoincide() {
    std::u16string columnas, parametros;
    for (const ColumnaAnalisis& c : ColumnasAnalisis::guardadas()) {
        if (!columnas.empty()) {
            columnas += u',';
            parametros += u',';
        }
        columnas += c.columna;
        parametros += u':';
        parametros += c.parametro;
    }
    return u"Insert into Analisis_Suelo (" + columnas + u") Values (" + parametros + u")" ==
           Sentencias::Texto::InsertarAnalisis;
}
static_assert(insertarCoincide());

// "columna = :parametro" with the parameter matched without regard to case,
// as the binding matches it; from `desde` on. The position after it, or npos.
constexpr std::size_t asignacion(std::u16string_view t, std::size_t desde,
                                 std::u16string_view columna, std::u16string_view parametro) {
    std::u16string patron(columna);
    patron += u" = :";
    const std::size_t i = t.find(patron, desde);
    if (i == t.npos || i == 0 || esParteNombre(t[i - 1])) return t.npos;
    const std::size_t p = i + patron.size();
    const std::size_t fin = p + parametro.size();
    if (fin > t.size() || !igualesSinMayusculas(t.substr(p, parametro.size()), parametro))
        return t.npos;
    if (fin < t.size() && esParteNombre(t[fin])) return t.npos;
    return fin;
}

constexpr std::size_t cuenta(std::u16string_view t, std::u16string_view parte) {
    std::size_t n = 0;
    for (std::size_t i = t.find(parte); i != t.npos; i = t.find(parte, i + 1))
        ++n;
    return n;
}

// The update sets every saved column from its parameter, in the table's
// order, and nothing else, for the row with the given key.
consteval bool actualizarCoincide() {
    constexpr std::u16string_view t = Sentencias::Texto::ActualizarAnalisis;
    std::size_t p = t.find(u" Set ");
    for (const ColumnaAnalisis& c : ColumnasAnalisis::guardadas()) {
        p = asignacion(t, p, c.columna, c.parametro);
        if (p == t.npos) return false;
    }
    return asignacion(t, p, u"IDAnalisisSuelos", u"prmIDAnalisisSuelos") == t.size() &&
           cuenta(t, u" = :") == ColumnasAnalisis::guardadas().size() + 1;
}
static_assert(actualizarCoincide());

// The existence test compares the three columns that name an analysis.
consteval bool existeCoincide() {
    constexpr std::u16string_view t = Sentencias::Texto::ExisteAnalisis;
    std::size_t p = 0;
    for (std::u16string_view columna : {u"Fecha", u"Propietario", u"Lote"}) {
        // By value, not by address: a sanitized build cannot compare a
        // table's address with null in a constant expression.
        bool hallada = false;
        for (const ColumnaAnalisis& x : ColumnasAnalisis::guardadas()) {
            if (x.columna != columna) continue;
            if (hallada || x.entrada) return false;
            hallada = true;
            p = asignacion(t, p, x.columna, x.parametro);
            if (p == t.npos) return false;
        }
        if (!hallada) return false;
    }
    return p == t.size() && cuenta(t, u" = :") == 3;
}
static_assert(existeCoincide());

// ---------------------------------------------------------------------------
// Saving, column by column as the table's types say.

bool esBlanco(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Control;
}

template <TipoColumna T> using Dato = typename TiposColumna<T>::Dato;

// Neither refusal arises from the window's inputs; a core caller gets a clear
// refusal instead of a NULL date (a row no save could find again) or a NaN
// that SQLite would store as NULL.
template <TipoColumna T> Resultado validar(const Dato<T>& v, const char16_t* columna) {
    if constexpr (T == TipoColumna::Fecha) {
        if (!v.isValid()) return Resultado::error(QStringLiteral("Falta la Fecha de Muestreo."));
    } else if constexpr (T == TipoColumna::Entero) {
        if (!(std::fabs(std::round(v)) < 9.0e15))
            return Resultado::error(QStringLiteral("La producción no es un número válido."));
    } else if constexpr (T == TipoColumna::Real) {
        if (!std::isfinite(v))
            return Resultado::error(
                QStringLiteral("El valor de %1 no es un número.").arg(QString::fromUtf16(columna)));
    }
    return Resultado::exito();
}

// The value as the statement binds it. Qt binds a null QString as NULL, and a
// NULL column escapes every filtered search: an empty input is stored as
// empty text. The integer is rounded half away from zero.
template <TipoColumna T> QVariant valorSql(const Dato<T>& v) {
    if constexpr (T == TipoColumna::Texto)
        return QVariant(v.isNull() ? QString(QStringLiteral("")) : v);
    else if constexpr (T == TipoColumna::Entero)
        return QVariant(qint64(std::round(v)));
    else
        return QVariant(v);
}

Resultado validar(const DatosAnalisis& d) {
    if (recortarBlancos(d.Propietario).isEmpty())
        return Resultado::error(QStringLiteral("Falta Nombre del Propietario."));
    if (recortarBlancos(d.Lote).isEmpty())
        return Resultado::error(QStringLiteral("Falta Nombre del Lote."));
#define DICTAGRO_VALIDAR(tipo, miembro, ...)                                                       \
    if (Resultado r = validar<TipoColumna::tipo>(d.miembro, u"" #miembro); !r.ok()) return r;
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_VALIDAR)
#undef DICTAGRO_VALIDAR
    return Resultado::exito();
}

// The key of the first stored row with the same date, owner and lot.
Resultado buscarExistente(TDMCommon& dm, const DatosAnalisis& d, std::optional<qint64>& id) {
    int columnaId = -1;
    return dm.consultar(
        Sentencias::ExisteAnalisis,
        {{QString::fromUtf16(DICTAGRO_PARAMETRO(Fecha)), valorSql<TipoColumna::Fecha>(d.Fecha)},
         {QString::fromUtf16(DICTAGRO_PARAMETRO(Propietario)),
          valorSql<TipoColumna::Texto>(d.Propietario)},
         {QString::fromUtf16(DICTAGRO_PARAMETRO(Lote)), valorSql<TipoColumna::Texto>(d.Lote)}},
        [&](const QSqlQuery& q) {
            if (id) return; // the first row returned is the one updated
            if (columnaId < 0) columnaId = q.record().indexOf(QStringLiteral("IDAnalisisSuelos"));
            id = q.value(columnaId).toLongLong();
        });
}

Parametros parametrosGuardado(const DatosAnalisis& d, std::optional<qint64> id) {
    Parametros ps;
    ps.reserve(int(kNumColumnasGuardadas) + 1);
#define DICTAGRO_PARAMETRO_DE(tipo, miembro, ...)                                                  \
    ps.append({QString::fromUtf16(DICTAGRO_PARAMETRO(miembro)),                                    \
               valorSql<TipoColumna::tipo>(d.miembro)});
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_PARAMETRO_DE)
#undef DICTAGRO_PARAMETRO_DE
    if (id) ps.append({QStringLiteral("prmIDAnalisisSuelos"), QVariant(*id)});
    return ps;
}

void mayusculas(QString& texto) {
    texto = texto.toUpper();
}
void mayusculas(QDate&) {}

} // namespace

QString recortarBlancos(const QString& texto) {
    qsizetype inicio = 0, fin = texto.size();
    while (inicio < fin && esBlanco(texto[inicio]))
        ++inicio;
    while (fin > inicio && esBlanco(texto[fin - 1]))
        --fin;
    return texto.mid(inicio, fin - inicio);
}

Resultado guardarAnalisis(TDMCommon& dm, const DatosAnalisis& d) {
    if (Resultado r = validar(d); !r.ok()) return r;
    std::optional<qint64> id;
    if (Resultado r = buscarExistente(dm, d, id); !r.ok()) return r;
    const Resultado r =
        dm.ejecutar(id ? Sentencias::ActualizarAnalisis : Sentencias::InsertarAnalisis,
                    parametrosGuardado(d, id));
    if (!r.ok()) return r;
    return Resultado::informacion(id ? QStringLiteral("El Análisis ha sido actualizado.")
                                     : QStringLiteral("El Análisis ha sido guardado."));
}

// ---------------------------------------------------------------------------
// The main window's inputs.

DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id,
                                 const std::function<double(Entrada)>& entrada) {
    DatosAnalisis d;
    static_cast<IdentificacionAnalisis&>(d) = id;
#define DICTAGRO_LEER(tipo, miembro, titulo, posicion, ancho, formato, visible, banda, e)          \
    d.miembro = entrada(Entrada::e);
    DICTAGRO_ANALISIS_VALORES(DICTAGRO_LEER)
#undef DICTAGRO_LEER
    return d;
}

DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id, const Recalculo& r) {
    return analisisDeEntradas(id, [&r](Entrada e) { return r.entrada(e); });
}

IdentificacionAnalisis identificacionMostrada(const DatosAnalisis& d) {
    IdentificacionAnalisis id = d;
#define DICTAGRO_MAYUSCULAS(tipo, miembro, ...) mayusculas(id.miembro);
    DICTAGRO_ANALISIS_IDENTIFICACION(DICTAGRO_MAYUSCULAS)
#undef DICTAGRO_MAYUSCULAS
    return id;
}

void trasladarAEntradas(const DatosAnalisis& d, const std::function<void(Entrada, double)>& poner) {
#define DICTAGRO_PONER(tipo, miembro, titulo, posicion, ancho, formato, visible, banda, e)         \
    poner(Entrada::e, d.miembro);
    DICTAGRO_ANALISIS_VALORES(DICTAGRO_PONER)
#undef DICTAGRO_PONER
}

void trasladarAEntradas(const DatosAnalisis& d, Recalculo& r) {
    trasladarAEntradas(d, [&r](Entrada e, double v) { r.setEntrada(e, v); });
}
