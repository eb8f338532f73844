#include "persistence/Analisis.h"

#include "interpretation/Recalculo.h"
#include "persistence/BusquedaAnalisis.h"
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

// The save is that insert, and on the same date, owner and lot the other
// saved columns taken from it, in the table's order.
consteval bool guardarCoincide() {
    std::u16string t(Sentencias::Texto::InsertarAnalisis);
    t += u" on conflict (Fecha,Propietario,Lote) do update set ";
    bool primera = true;
    for (const ColumnaAnalisis& c : ColumnasAnalisis::guardadas()) {
        if (c.columna == u"Fecha" || c.columna == u"Propietario" || c.columna == u"Lote") continue;
        if (!primera) t += u',';
        primera = false;
        t += c.columna;
        t += u" = excluded.";
        t += c.columna;
    }
    return t == Sentencias::Texto::GuardarAnalisis;
}
static_assert(guardarCoincide());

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
    } else if constexpr (T == TipoColumna::Opcional) {
        if (v && !std::isfinite(*v))
            return Resultado::error(
                QStringLiteral("El valor de %1 no es un número.").arg(QString::fromUtf16(columna)));
    } else if constexpr (T == TipoColumna::Texto) {
        // Refused here, in Spanish and by name, rather than by the column's CHECK.
        // Characters as the database counts them, not UTF-16 units.
        if (const qsizetype n = v.toUcs4().size(); n > kLongitudTexto)
            return Resultado::error(
                QStringLiteral("El texto de %1 tiene %2 caracteres; caben %3 como máximo.")
                    .arg(QString::fromUtf16(columna))
                    .arg(n)
                    .arg(kLongitudTexto));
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
    else if constexpr (T == TipoColumna::Opcional)
        return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
    else
        return QVariant(v);
}

Resultado validar(const DatosAnalisis& d) {
    if (recortarBlancos(d.Propietario).isEmpty())
        return Resultado::error(QStringLiteral("Falta Nombre del Propietario."));
    if (recortarBlancos(d.Lote).isEmpty())
        return Resultado::error(QStringLiteral("Falta Nombre del Lote."));
#define DICTAGRO_VALIDAR(tipo, miembro, titulo, ...)                                               \
    if (Resultado r = validar<TipoColumna::tipo>(d.miembro, titulo); !r.ok()) return r;
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_VALIDAR)
#undef DICTAGRO_VALIDAR
    return Resultado::exito();
}

// The first stored row with the same date, owner and lot: the one a save updates.
Resultado buscarExistente(TDMCommon& dm, const DatosAnalisis& d,
                          std::optional<FilaAnalisis>& fila) {
    PosicionesAnalisis pos{};
    bool ubicadas = false, completas = true;
    Resultado r = dm.consultar(
        Sentencias::ExisteAnalisis,
        {{QString::fromUtf16(DICTAGRO_PARAMETRO(Fecha)), valorSql<TipoColumna::Fecha>(d.Fecha)},
         {QString::fromUtf16(DICTAGRO_PARAMETRO(Propietario)),
          valorSql<TipoColumna::Texto>(d.Propietario)},
         {QString::fromUtf16(DICTAGRO_PARAMETRO(Lote)), valorSql<TipoColumna::Texto>(d.Lote)}},
        [&](const QSqlQuery& q) {
            if (fila) return;
            if (!ubicadas) {
                completas = ubicarColumnas(q.record(), pos);
                ubicadas = true;
            }
            if (completas) fila = leerFilaAnalisis(q, pos);
        });
    if (r.ok() && !completas)
        r = Resultado::error(
            QStringLiteral("La tabla Analisis_Suelo no tiene las columnas esperadas."));
    return r;
}

// Whether saving the new value loses the stored one: a column that holds
// nothing (NULL, or a column an older version lacked) loses nothing.
bool pierde(const std::optional<QString>& guardado, const QString& nuevo) {
    return guardado && *guardado != (nuevo.isNull() ? QString(QStringLiteral("")) : nuevo);
}
bool pierde(const std::optional<QDate>& guardado, const QDate& nuevo) {
    return guardado && *guardado != nuevo;
}
bool pierde(const std::optional<qint64>& guardado, double nuevo) {
    return guardado && *guardado != qint64(std::round(nuevo));
}
bool pierde(const std::optional<double>& guardado, double nuevo) {
    return guardado && *guardado != nuevo;
}
bool pierde(const std::optional<double>& guardado, const std::optional<double>& nuevo) {
    return guardado && guardado != nuevo;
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
    // Only for the message: the save itself is one statement, whoever saves
    // the same analysis meanwhile.
    std::optional<FilaAnalisis> existente;
    if (Resultado r = buscarExistente(dm, d, existente); !r.ok()) return r;
    const Resultado r =
        dm.ejecutar(Sentencias::GuardarAnalisis, parametrosGuardado(d, std::nullopt));
    if (!r.ok()) return r;
    return Resultado::informacion(existente ? QStringLiteral("El Análisis ha sido actualizado.")
                                            : QStringLiteral("El Análisis ha sido guardado."));
}

Resultado analisisReemplazado(TDMCommon& dm, const DatosAnalisis& d,
                              std::optional<DatosAnalisis>& reemplazado) {
    reemplazado.reset();
    std::optional<FilaAnalisis> existente;
    if (Resultado r = buscarExistente(dm, d, existente); !r.ok()) return r;
    if (!existente) return Resultado::exito();
    bool cambia = false;
#define DICTAGRO_COMPARAR(tipo, miembro, ...)                                                      \
    cambia = cambia || pierde(existente->miembro, d.miembro);
    DICTAGRO_ANALISIS_GUARDADAS(DICTAGRO_COMPARAR)
#undef DICTAGRO_COMPARAR
    if (cambia) reemplazado = datosDeFila(*existente);
    return Resultado::exito();
}

QString preguntaReemplazo(const DatosAnalisis& r) {
    return QStringLiteral("Ya hay un análisis guardado de %1, lote %2, con fecha %3, con otros "
                          "valores.\n\n¿Desea reemplazarlo por el que está en pantalla?")
        .arg(r.Propietario, r.Lote, r.Fecha.toString(QStringLiteral("dd/MM/yyyy")));
}

// ---------------------------------------------------------------------------
// The main window's inputs.

DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id,
                                 const std::function<double(Entrada)>& entrada, bool conUrea) {
    DatosAnalisis d;
    static_cast<IdentificacionAnalisis&>(d) = id;
#define DICTAGRO_LEER(tipo, miembro, titulo, posicion, ancho, formato, visible, banda, e)          \
    d.miembro = entrada(Entrada::e);
    DICTAGRO_ANALISIS_VALORES(DICTAGRO_LEER)
    DICTAGRO_ANALISIS_FORMULA(DICTAGRO_LEER)
#undef DICTAGRO_LEER
    d.ConUrea = conUrea ? 1.0 : 0.0;
    return d;
}

DatosAnalisis analisisDeEntradas(const IdentificacionAnalisis& id, const Recalculo& r,
                                 bool conUrea) {
    return analisisDeEntradas(
        id, [&r](Entrada e) { return r.entrada(e); }, conUrea);
}

Identificacion identificacionReporte(const IdentificacionAnalisis& id) {
    return {id.Propietario, id.Lote, id.Finca, id.Provincia, id.Canton, id.Distrito, id.Fecha};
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
#define DICTAGRO_PONER_SI_HAY(tipo, miembro, titulo, posicion, ancho, formato, visible, banda, e)  \
    if (d.miembro) poner(Entrada::e, *d.miembro);
    DICTAGRO_ANALISIS_FORMULA(DICTAGRO_PONER_SI_HAY)
#undef DICTAGRO_PONER_SI_HAY
}

void trasladarAEntradas(const DatosAnalisis& d, Recalculo& r) {
    trasladarAEntradas(d, [&r](Entrada e, double v) { r.setEntrada(e, v); });
}
