/*
 * Builds one owner's and lot's history from rows chosen in the search. historialLote takes its
 * owner and lot from the first row and refuses any selection that mixes them. It keeps only the
 * rows with a valid date, turning each row's optional laboratory values into an array indexed by
 * Indicador, and returns them sorted by date.
 */
#include "persistence/HistorialLote.h"

#include <algorithm>
#include <limits>

namespace {

double valorDe(const std::optional<double>& v) {
    return v ? *v : std::numeric_limits<double>::quiet_NaN();
}

// The stored column of each laboratory value, in the levels' order.
NivelesSuelo::ValoresLaboratorio valoresDe(const FilaAnalisis& f) {
    NivelesSuelo::ValoresLaboratorio v{};
    const auto poner = [&](Indicador i, const std::optional<double>& x) {
        v[static_cast<int>(i)] = valorDe(x);
    };
    poner(Indicador::pH, f.pH);
    poner(Indicador::Acidez, f.Acidez);
    poner(Indicador::Ca, f.Ca);
    poner(Indicador::Mg, f.Mg);
    poner(Indicador::K, f.K);
    poner(Indicador::P, f.P);
    poner(Indicador::Cu, f.Cu);
    poner(Indicador::Zn, f.Zn);
    poner(Indicador::Mn, f.Mn);
    poner(Indicador::Fe, f.Fe);
    return v;
}

} // namespace

std::variant<HistorialLote, QString> historialLote(const QList<const FilaAnalisis*>& elegidas) {
    if (elegidas.isEmpty())
        return QStringLiteral("Seleccione los análisis del lote cuya historia desea ver.");
    HistorialLote h;
    // A missing owner or lot counts as the empty string, so a row without an owner matches only
    // other rows without one.
    h.propietario = elegidas.first()->Propietario.value_or(QString());
    h.lote = elegidas.first()->Lote.value_or(QString());
    for (const FilaAnalisis* f : elegidas) {
        if (f->Propietario.value_or(QString()) != h.propietario ||
            f->Lote.value_or(QString()) != h.lote)
            return QStringLiteral("Los análisis seleccionados deben ser de un mismo propietario "
                                  "y lote.");
        // Undated rows still take part in the owner and lot check, but they add no point.
        if (f->Fecha && f->Fecha->isValid()) h.puntos.push_back({*f->Fecha, valoresDe(*f)});
    }
    if (h.puntos.empty())
        return QStringLiteral("Ninguno de los análisis seleccionados tiene fecha de muestreo.");
    // A stable sort: analyses with the same date keep the order in which they were chosen.
    std::ranges::stable_sort(h.puntos, {}, &PuntoHistorial::fecha);
    return h;
}
