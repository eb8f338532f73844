#include "persistence/Analisis.h"

#include "persistence/UDMCommon.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <optional>

namespace {

struct CampoTexto {
    const char16_t* parametro;
    QString DatosAnalisis::*campo;
};

struct CampoNumero {
    const char16_t* parametro;
    double DatosAnalisis::*campo;
};

// The parameter names as the saving code binds them; prmCa meets ":prmCA" in
// the update statement.
constexpr CampoTexto kTextos[] = {
    {u"prmPropietario", &DatosAnalisis::Propietario},
    {u"prmLote", &DatosAnalisis::Lote},
    {u"prmFinca", &DatosAnalisis::Finca},
    {u"prmProvincia", &DatosAnalisis::Provincia},
    {u"prmCanton", &DatosAnalisis::Canton},
    {u"prmDistrito", &DatosAnalisis::Distrito},
};

constexpr CampoNumero kNumeros[] = {
    {u"prmAcidez", &DatosAnalisis::Acidez}, {u"prmCa", &DatosAnalisis::Ca},
    {u"prmP", &DatosAnalisis::P},           {u"prmK", &DatosAnalisis::K},
    {u"prmMg", &DatosAnalisis::Mg},         {u"prmZn", &DatosAnalisis::Zn},
    {u"prmpH", &DatosAnalisis::pH},         {u"prmCu", &DatosAnalisis::Cu},
    {u"prmMn", &DatosAnalisis::Mn},         {u"prmFe", &DatosAnalisis::Fe},
};

bool esBlanco(QChar c) {
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// Qt binds a null QString as NULL, and a NULL column escapes every filtered
// search; an empty input is stored as empty text.
QVariant texto(const QString& s) {
    return QVariant(s.isNull() ? QString(QStringLiteral("")) : s);
}

QString nombre(const char16_t* n) {
    return QString::fromUtf16(n);
}

} // namespace

QString RecortarBlancos(const QString& texto) {
    qsizetype inicio = 0, fin = texto.size();
    while (inicio < fin && esBlanco(texto[inicio]))
        ++inicio;
    while (fin > inicio && esBlanco(texto[fin - 1]))
        --fin;
    return texto.mid(inicio, fin - inicio);
}

Resultado GuardarAnalisis(TDMCommon& dm, const DatosAnalisis& d) {
    if (RecortarBlancos(d.Propietario).isEmpty())
        return Resultado::Error(QStringLiteral("Falta Nombre del Propietario."));
    if (RecortarBlancos(d.Lote).isEmpty())
        return Resultado::Error(QStringLiteral("Falta Nombre del Lote."));
    // Neither case arises from the window's inputs; a core caller gets a clear
    // refusal instead of a NULL date (a row no save could find again) or a
    // NaN that SQLite would store as NULL.
    if (!d.Fecha.isValid()) return Resultado::Error(QStringLiteral("Falta la Fecha de Muestreo."));
    const double fanegas = std::round(d.FanegasxHectarea); // half away from zero
    if (!(std::fabs(fanegas) < 9.0e15))
        return Resultado::Error(QStringLiteral("La producción no es un número válido."));
    for (const CampoNumero& c : kNumeros) {
        if (!std::isfinite(d.*c.campo))
            return Resultado::Error(
                QStringLiteral("El valor de %1 no es un número.").arg(nombre(c.parametro).mid(3)));
    }

    std::optional<qint64> id;
    int columnaId = -1;
    const Resultado existe =
        dm.Consultar(Sentencias::ExisteAnalisis,
                     {{QStringLiteral("prmFecha"), QVariant(d.Fecha)},
                      {QStringLiteral("prmPropietario"), texto(d.Propietario)},
                      {QStringLiteral("prmLote"), texto(d.Lote)}},
                     [&](const QSqlQuery& q) {
                         if (id) return; // the first row returned is the one updated
                         if (columnaId < 0)
                             columnaId = q.record().indexOf(QStringLiteral("IDAnalisisSuelos"));
                         id = q.value(columnaId).toLongLong();
                     });
    if (!existe.ok()) return existe;

    Parametros ps;
    ps.reserve(19);
    ps.append({QStringLiteral("prmFecha"), QVariant(d.Fecha)});
    for (const CampoTexto& c : kTextos)
        ps.append({nombre(c.parametro), texto(d.*c.campo)});
    ps.append({QStringLiteral("prmFanegasxHectarea"), QVariant(qint64(fanegas))});
    for (const CampoNumero& c : kNumeros)
        ps.append({nombre(c.parametro), QVariant(d.*c.campo)});
    if (id) ps.append({QStringLiteral("prmIDAnalisisSuelos"), QVariant(*id)});

    const Resultado r =
        dm.Ejecutar(id ? Sentencias::ActualizarAnalisis : Sentencias::InsertarAnalisis, ps);
    if (!r.ok()) return r;
    return Resultado::Informacion(id ? QStringLiteral("El Análisis ha sido actualizado.")
                                     : QStringLiteral("El Análisis ha sido guardado."));
}
