/*
 * Prices candidate formulas. The catalogue is folded into one price and one name per raw-material
 * id. costoFormula then weighs each raw-material field of a row against those prices to give a
 * cost per tonne and, through the row's dose, per hectare. menorCostoHectarea and sinPrecio scan
 * rows through costoFormula. costosDosis builds the recipe of the typed grade with CalcularFormula
 * and prices it at three doses, and textoCostosDosis turns the result into the window's line.
 */
#include "costs/CostoFormulas.h"

#include "numbers/DisplayFormat.h"

#include <algorithm>
#include <cmath>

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
        // Ids outside 1..kComponentes are ignored, and index 0 of both arrays is never filled.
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
            // When the catalogue gives the raw material no name, etiquetaComponente's label is
            // used instead.
            c.faltan += precios.nombre[i].empty() ? std::string(etiquetaComponente(u.idComponente))
                                                  : precios.nombre[i];
            continue;
        }
        // For 25 kg in 100 kg of formula at price 400, this adds 25 × 10 × 400 / 1000 = 100.
        suma += kg * 10 * *precios.precio[i] / 1000; // kg per tonne × price per kg
    }
    // One missing price leaves both costs empty, even when the other materials were priced.
    if (!c.faltan.empty()) return c;
    c.tonelada = suma;
    // A cost of 100 per tonne at a dose of 500 gives 100 × 500 / 1000 = 50 per hectare.
    c.hectarea = costoHectarea(suma, fila.Dosis);
    return c;
}

std::optional<std::size_t> menorCostoHectarea(std::span<const FilaFormula> filas,
                                              const PreciosComponentes& precios) {
    std::optional<std::size_t> mejor;
    double menor = 0;
    for (std::size_t i = 0; i < filas.size(); ++i) {
        const CostoFormula c = costoFormula(filas[i], precios);
        // Rows without a per-hectare cost are skipped. The strict comparison keeps the earlier row
        // on a tie, and menor is read only once mejor is set.
        if (!c.hectarea || (mejor && *c.hectarea >= menor)) continue;
        mejor = i;
        menor = *c.hectarea;
    }
    return mejor;
}

std::vector<std::string> sinPrecio(std::span<const FilaFormula> filas,
                                   const PreciosComponentes& precios) {
    std::vector<std::string> nombres;
    for (const FilaFormula& f : filas) {
        const CostoFormula c = costoFormula(f, precios);
        std::string_view resto = c.faltan;
        // faltan is split at each ", ", so "Urea, KCl" gives "Urea" then "KCl". A name already
        // listed is not added again.
        while (!resto.empty()) {
            const std::size_t coma = resto.find(", ");
            std::string nombre(resto.substr(0, coma));
            if (std::find(nombres.begin(), nombres.end(), nombre) == nombres.end())
                nombres.push_back(std::move(nombre));
            resto = coma == std::string_view::npos ? std::string_view() : resto.substr(coma + 2);
        }
    }
    return nombres;
}

namespace {

struct UnaFila : DestinoFormulas {
    std::optional<FilaFormula> fila;
    // Keeps the last row CalcularFormula hands over, and none if it hands over none.
    void agregarFila(const FilaFormula& f) override { fila = f; }
};

} // namespace

std::optional<FilaFormula> recetaDe(const GradosFormula& grado, FuenteNitrogeno fuente,
                                    const TMatrizCoeficientes& urea,
                                    const TMatrizCoeficientes& nitrato) {
    PedidoFormula p;
    p.fuente = fuente;
    // grado holds N, P2O5, K2O, MgO and B in that order.
    p.N = grado[0], p.P2O5 = grado[1], p.K2O = grado[2], p.MgO = grado[3], p.B = grado[4];
    p.pruebaRelleno = false;
    p.recomendacion = Recomendacion::SoloFormulaCompleta;
    UnaFila destino;
    CalcularFormula(p, urea, nitrato, destino);
    return destino.fila;
}

CostosDosis costosDosis(const Recalculo& r, FuenteNitrogeno fuente, const TMatrizCoeficientes& urea,
                        const TMatrizCoeficientes& nitrato, const PreciosComponentes& precios) {
    CostosDosis c;
    const std::array<Salida, 3> salidas = {Salida::FRFC_KgHa_K2O, Salida::FRFC_KgHa_MgO,
                                           Salida::FRFC_KgHa_Promedio};
    for (std::size_t i = 0; i < salidas.size(); ++i) {
        const double d = r.valor(salidas[i]);
        // A non-finite dose stays empty, so it gets no per-hectare cost.
        if (std::isfinite(d)) c.dosis[i] = d;
    }
    const auto receta = recetaDe(formulaEscrita(r), fuente, urea, nitrato);
    if (!receta) return c;
    c.formula = costoFormula(*receta, precios);
    // Without a per-tonne cost, from a missing price or a negative quantity, no dose is priced,
    // although the doses stay filled.
    if (!c.formula.tonelada) return c;
    for (std::size_t i = 0; i < salidas.size(); ++i)
        if (c.dosis[i]) c.hectarea[i] = costoHectarea(*c.formula.tonelada, *c.dosis[i]);
    return c;
}

std::string textoMonto(double monto, std::string_view moneda) {
    return std::string(moneda) + " " + DisplayFormat::formatFloat(",0.00;-,0.00", monto);
}

std::string textoCostosDosis(const CostosDosis& c, const PreciosComponentes& precios,
                             std::string_view moneda) {
    // A catalogue with no price at all gives an empty line, before any missing-price message is
    // considered.
    if (!precios.algunPrecio()) return {};
    if (!c.formula.faltan.empty())
        return "Costo de la fórmula: falta el precio de " + c.formula.faltan + ".";
    if (!c.formula.tonelada)
        return "Costo de la fórmula: la receta no hace este grado con sus materias primas.";
    std::string s = "Costo de la fórmula: " + textoMonto(*c.formula.tonelada, moneda) + "/t";
    const char* nombres[] = {"dosis K2O", "dosis MgO", "promedio"};
    // Each dose with a per-hectare cost is added after " · " with its label; doses without one are
    // left out.
    for (std::size_t i = 0; i < c.hectarea.size(); ++i)
        if (c.hectarea[i])
            s += std::string(" · ") + nombres[i] + " " + textoMonto(*c.hectarea[i], moneda) + "/ha";
    return s;
}
