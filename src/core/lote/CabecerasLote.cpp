/*
 * Maps a results-file column header to the analysis field it fills and checks the unit given with
 * it. A header is normalised by cutting off its trailing parenthesised unit and folding the rest.
 * buscar() compares the folded name with each table entry in turn. unidadRechazada() then checks
 * the separated unit against the lists of volumetric and gravimetric spellings for that entry's
 * Medida.
 */
#include "lote/CabecerasLote.h"

#include "persistence/ComparacionSinAcentos.h"

namespace CabecerasLote {

namespace {

using enum Destino;
using enum Medida;
constexpr Entrada kSin = Entrada::Produccion_FaHa; // unused where the field is no input

// Keep in step with the table in the README.
constexpr Nombre kTabla[] = {
    {"propietario", Propietario, kSin, Ninguna},
    {"productor", Propietario, kSin, Ninguna},
    {"cliente", Propietario, kSin, Ninguna},
    {"lote", Lote, kSin, Ninguna},
    {"muestra", Lote, kSin, Ninguna},
    {"finca", Finca, kSin, Ninguna},
    {"provincia", Provincia, kSin, Ninguna},
    {"canton", Canton, kSin, Ninguna},
    {"distrito", Distrito, kSin, Ninguna},
    {"fecha", Fecha, kSin, Ninguna},
    {"fechademuestreo", Fecha, kSin, Ninguna},
    {"acidez", Numero, Entrada::RA_Acidez, CmolL},
    {"al+h", Numero, Entrada::RA_Acidez, CmolL},
    {"ca", Numero, Entrada::RA_Calcio, CmolL},
    {"mg", Numero, Entrada::RA_Magnesio, CmolL},
    {"k", Numero, Entrada::RA_Potasio, CmolL},
    {"p", Numero, Entrada::RA_Fosforo, MgL},
    {"ph", Numero, Entrada::RA_pH, Ninguna},
    {"cu", Numero, Entrada::RA_Cu, MgL},
    {"zn", Numero, Entrada::RA_Zn, MgL},
    {"mn", Numero, Entrada::RA_Mn, MgL},
    {"fe", Numero, Entrada::RA_Fe, MgL},
    {"produccion", Numero, Entrada::Produccion_FaHa, Ninguna},
    {"fa/ha", Numero, Entrada::Produccion_FaHa, Ninguna},
    {"formula", Formula, kSin, Ninguna},
    {"%n", Numero, Entrada::FC_Nitrogeno, Ninguna},
    {"%p2o5", Numero, Entrada::FC_P2O5, Ninguna},
    {"%k2o", Numero, Entrada::FC_K2O, Ninguna},
    {"%mgo", Numero, Entrada::FC_MgO, Ninguna},
    {"%b", Numero, Entrada::FC_B2O3, Ninguna},
    {"%b2o3", Numero, Entrada::FC_B2O3, Ninguna},
    {"prnt", Numero, Entrada::PRNT, Ninguna},
    {"sacofc", Numero, Entrada::FC_Sc_Kg, Ninguna},
    {"sacona", Numero, Entrada::NA_Sc_Kg, Ninguna},
    {"sacocaco3", Numero, Entrada::CaCO3_Sc_Kg, Ninguna},
    {"conurea", ConUrea, kSin, Ninguna},
};

// Units written the ways laboratories write them, normalised.
constexpr std::string_view kCmolL[] = {"cmol(+)/l", "cmol/l",    "cmolc/l",
                                       "meq/100ml", "meq/100cc", "cmol(+)l-1"};
// Units are held as normalizar() leaves them: lower case and without blanks, but not
// accent-folded, so the micro sign appears as written.
constexpr std::string_view kMgL[] = {"mg/l", "ug/ml", "µg/ml", "mgl-1"};
constexpr std::string_view kGravimetricas[] = {
    "cmol(+)/kg", "cmol/kg", "cmolc/kg", "meq/100g", "mg/kg", "ppm", "ug/g", "µg/g", "mg/100g"};

// Converts each listed spelling to QString and compares it exactly; the first match ends the scan.
template <size_t N> bool esUna(const std::string_view (&lista)[N], const QString& u) {
    for (std::string_view s : lista)
        if (u == QString::fromUtf8(s.data(), qsizetype(s.size()))) return true;
    return false;
}

// Drops every whitespace character, inner ones included, so after lowering "meq / 100 mL" and
// "meq/100mL" compare equal.
QString sinBlancos(const QString& t) {
    QString r;
    r.reserve(t.size());
    for (QChar c : t)
        if (!c.isSpace()) r.append(c);
    return r;
}

} // namespace

std::span<const Nombre> tabla() {
    return kTabla;
}

QString normalizar(const QString& cabecera, QString* unidad) {
    QString t = cabecera.trimmed();
    QString u;
    // The unit is the parenthesised text at the end, itself perhaps holding
    // parentheses: "Ca (cmol(+)/L)".
    if (t.endsWith(QLatin1Char(')'))) {
        // Scans from the end and counts nesting; the '(' that brings the depth back to zero opens
        // the unit. Example: "Ca (cmol(+)/L)" gives unit "cmol(+)/l" and name "ca". When that '('
        // is the first character, the header is left whole. Unbalanced parentheses leave no unit.
        int nivel = 0;
        for (qsizetype i = t.size() - 1; i >= 0; --i) {
            if (t[i] == QLatin1Char(')')) ++nivel;
            if (t[i] == QLatin1Char('(') && --nivel == 0) {
                if (i > 0) {
                    u = t.mid(i + 1, t.size() - i - 2);
                    t.truncate(i);
                }
                break;
            }
        }
    }
    if (unidad) *unidad = sinBlancos(u.toLower());
    return sinBlancos(ComparacionSinAcentos::plegar(t));
}

std::optional<Nombre> buscar(const QString& cabecera) {
    const QString n = normalizar(cabecera);
    for (const Nombre& e : kTabla)
        if (n == QLatin1StringView(e.nombre.data(), qsizetype(e.nombre.size()))) return e;
    return std::nullopt;
}

// Example: a CmolL column headed "Ca (mg/kg)" gets the gravimetric reason. One headed "Ca (mg/L)"
// gets the unknown-unit reason, since mg/l is not among the cmol spellings.
std::optional<QString> unidadRechazada(Medida medida, const QString& unidad) {
    if (unidad.isEmpty() || medida == Ninguna) return std::nullopt;
    if (medida == CmolL && esUna(kCmolL, unidad)) return std::nullopt;
    if (medida == MgL && esUna(kMgL, unidad)) return std::nullopt;
    const QString esperada =
        medida == CmolL ? QStringLiteral("cmol(+)/L o meq/100 mL") : QStringLiteral("mg/L");
    if (esUna(kGravimetricas, unidad))
        return QStringLiteral("unidad gravimétrica (%1): se espera %2; no se convierte sin la "
                              "densidad del suelo")
            .arg(unidad, esperada);
    return QStringLiteral("unidad desconocida (%1): se espera %2").arg(unidad, esperada);
}

} // namespace CabecerasLote
