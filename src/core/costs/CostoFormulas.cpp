#include "costs/CostoFormulas.h"

namespace {

struct Uso {
    double FilaFormula::*campo;
    int idComponente;
};

// The raw-material fields of a row and the raw material each one weighs.
constexpr std::array<Uso, 9> kUsos = {{
    {&FilaFormula::Relleno, MateriaPrima::Relleno},
    {&FilaFormula::Urea, MateriaPrima::Urea},
    {&FilaFormula::NIA, MateriaPrima::NitratoAmonio},
    {&FilaFormula::KCL, MateriaPrima::KCl},
    {&FilaFormula::KMAG, MateriaPrima::KMAG},
    {&FilaFormula::DAP, MateriaPrima::DAP},
    {&FilaFormula::MAP, MateriaPrima::MAP},
    {&FilaFormula::Borato, MateriaPrima::Borato},
    {&FilaFormula::Kieserita, MateriaPrima::Kieserita},
}};

} // namespace

bool PreciosComponentes::algunPrecio() const {
    for (const auto& p : precio)
        if (p) return true;
    return false;
}

PreciosComponentes preciosComponentes(std::span<const Material> catalogo) {
    PreciosComponentes p;
    for (const Material& m : catalogo) {
        if (m.idComponente < 1 || m.idComponente > kComponentes) continue;
        const auto i = static_cast<std::size_t>(m.idComponente);
        p.precio[i] = m.precio;
        p.nombre[i] = m.nombre;
    }
    return p;
}

CostoFormula costoFormula(const FilaFormula& fila, const PreciosComponentes& precios) {
    CostoFormula c;
    double suma = 0;
    for (const Uso& u : kUsos) {
        const double kg = fila.*u.campo; // per 100 kg of formula
        if (kg == 0) continue;
        // A negative quantity is a grade these materials cannot make: no price of it.
        if (kg < 0) return {};
        const auto i = static_cast<std::size_t>(u.idComponente);
        if (!precios.precio[i]) {
            if (!c.faltan.empty()) c.faltan += ", ";
            c.faltan += precios.nombre[i].empty() ? std::string(etiquetaComponente(u.idComponente))
                                                  : precios.nombre[i];
            continue;
        }
        suma += kg * 10 * *precios.precio[i] / 1000; // kg per tonne × price per kg
    }
    if (!c.faltan.empty()) return c;
    c.tonelada = suma;
    c.hectarea = costoHectarea(suma, fila.Dosis);
    return c;
}
