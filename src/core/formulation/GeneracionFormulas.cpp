#include "formulation/GeneracionFormulas.h"

#include "numbers/NumberText.h"

#include <cmath>
#include <optional>

const std::array<std::string_view, kCamposFormula> kNombresCamposFormula = {
    "Dosis", "N",   "P2O5", "K2O",  "MgO", "B",   "ExtraN", "ExtraNIA",  "Relleno",
    "Urea",  "NIA", "KCL",  "KMAG", "DAP", "MAP", "Borato", "Kieserita", "Total",
};

double Campo(const FilaFormula& f, int i) {
    const double FilaFormula::*campos[kCamposFormula] = {
        &FilaFormula::Dosis,     &FilaFormula::N,     &FilaFormula::P2O5,   &FilaFormula::K2O,
        &FilaFormula::MgO,       &FilaFormula::B,     &FilaFormula::ExtraN, &FilaFormula::ExtraNIA,
        &FilaFormula::Relleno,   &FilaFormula::Urea,  &FilaFormula::NIA,    &FilaFormula::KCL,
        &FilaFormula::KMAG,      &FilaFormula::DAP,   &FilaFormula::MAP,    &FilaFormula::Borato,
        &FilaFormula::Kieserita, &FilaFormula::Total,
    };
    return f.*campos[i];
}

namespace {

// A zero divisor or an overflow anywhere in a candidate ends the generation.
struct FalloAritmetico {};

double Div(double a, double b) {
    if (b == 0) throw FalloAritmetico{};
    const double r = a / b;
    if (!std::isfinite(r)) throw FalloAritmetico{};
    return r;
}

double Finito(double x) {
    if (!std::isfinite(x)) throw FalloAritmetico{};
    return x;
}

// Rounded to 15 significant digits through the number text, as every
// quantity is right after it is computed.
double R(double x) {
    return NumberText::RoundTo15(Finito(x));
}

std::optional<double> Leer(std::string_view texto) {
    auto v = NumberText::TextToFloat(texto);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

void AgregarFormula(const PedidoFormula& p, double suma, const FilaFormula& cantidades,
                    const TMatrizCoeficientes& nitrato, DestinoFormulas& destino) {
    FilaFormula f = cantidades;
    f.Dosis = p.dosis;
    f.N = p.N;
    f.P2O5 = p.P2O5;
    f.K2O = p.K2O;
    f.MgO = p.MgO;
    f.B = p.B;
    if (p.recomendacion == Recomendacion::ConExtraNitrogenada) {
        // An unreadable requirement text is a conversion fault like a zero
        // divisor: it ends the generation.
        auto requeridoN = Leer(p.textoRequeridoN);
        if (!requeridoN) throw FalloAritmetico{};
        f.ExtraN = Finito(*requeridoN * 0.34);
        // The nitrate table whatever the formula's own nitrogen source.
        f.ExtraNIA = R(Div(f.ExtraN, nitrato[11][1]));
    }
    f.Relleno = 100 - suma;
    f.Total = Finito(f.Relleno + f.Urea + f.NIA + f.KCL + f.Kieserita + f.KMAG + f.DAP + f.MAP +
                     f.Borato);
    destino.AgregarFila(f);
}

} // namespace

bool CalcularFormula(const PedidoFormula& p, const TMatrizCoeficientes& urea,
                     const TMatrizCoeficientes& nitrato, DestinoFormulas& destino) {
    const TMatrizCoeficientes& T = p.fuente == FuenteNitrogeno::Urea ? urea : nitrato;
    try {
        FilaFormula q;
        q.Borato = R(Div(p.B, T[9][8]));
        const double sulfatoZinc = R(Div(p.Zn, T[10][9]));
        q.DAP = R(Div(p.P2O5, T[7][2]));
        const double r = R(Div(T[6][4], T[6][3]));
        const double m = R(Div(p.MgO, p.K2O));
        if (m >= r) {
            q.KMAG = R(Div(p.K2O, T[6][3]));
            q.Kieserita = R(Div(p.MgO - q.KMAG * T[6][4], T[12][4]));
            q.KCL = 0;
        } else {
            q.KMAG = R(Div(p.MgO, T[6][4]));
            q.KCL = R(Div(p.K2O - q.KMAG * T[6][3], T[5][3]));
            q.Kieserita = 0;
        }
        double sulfatoAmonio = R(Div(p.S - q.KMAG * T[6][5], T[3][5]));
        if (sulfatoAmonio < 0) sulfatoAmonio = 0;
        const double nitrogeno = p.N - sulfatoAmonio * T[3][1] - q.DAP * T[7][1];
        if (p.fuente == FuenteNitrogeno::Urea) {
            q.Urea = R(Div(nitrogeno, T[2][1]));
            q.NIA = 0;
        } else {
            q.NIA = R(Div(nitrogeno, T[11][1]));
            q.Urea = 0;
        }
        q.MAP = 0;
        const double suma = Finito(q.Urea + sulfatoAmonio + q.NIA + q.KCL + q.KMAG + q.DAP + q.MAP +
                                   q.Borato + sulfatoZinc + q.Kieserita);
        const double relleno = 100 - suma;
        if (p.pruebaRelleno && !(relleno >= 0 && relleno <= p.maximoRelleno)) return true;
        AgregarFormula(p, suma, q, nitrato, destino);
        return true;
    } catch (const FalloAritmetico&) {
        return false;
    }
}

int GenerarFormulas(const ParametrosGeneracion& par, const TextosRequeridos& req,
                    const TMatrizCoeficientes& urea, const TMatrizCoeficientes& nitrato,
                    DestinoFormulas& destino) {
    auto entero = [](double v) {
        return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<long long>(std::trunc(v)) : 0LL;
    };
    const long long incremento = entero(par.incremento);
    const long long baja = entero(par.dosisBaja);
    long long alta = entero(par.dosisAlta);
    if (incremento < 1) return 0;
    if (alta < baja) alta = baja;

    const double f = par.recomendacion == Recomendacion::ConExtraNitrogenada ? 0.66 : 1;
    const std::string* textos[5] = {&req.N, &req.P2O5, &req.K2O, &req.MgO, &req.B};
    int probadas = 0;
    for (long long dosis = baja; dosis <= alta; dosis += incremento) {
        ++probadas;
        // A text that cannot be read or a division that fails leaves that
        // grade and the later ones at 0; the candidate is still computed.
        double grados[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < 5; ++i) {
            auto requerido = Leer(*textos[i]);
            if (!requerido) break;
            const double divisor = static_cast<double>(dosis) / 100;
            const double numerador = i == 0 ? *requerido * f : *requerido;
            if (divisor == 0) break;
            const double g = numerador / divisor;
            if (!std::isfinite(g)) break;
            grados[i] = g;
        }
        PedidoFormula p;
        p.dosis = static_cast<int>(dosis);
        p.fuente = par.fuente;
        p.N = grados[0];
        p.P2O5 = grados[1];
        p.K2O = grados[2];
        p.MgO = grados[3];
        p.B = grados[4];
        p.maximoRelleno = par.porcentajeRelleno;
        p.recomendacion = par.recomendacion;
        p.pruebaRelleno = true;
        p.textoRequeridoN = req.N;
        if (!CalcularFormula(p, urea, nitrato, destino)) break;
    }
    return probadas;
}

TextosRequeridos TextosRequeridosDe(const Recalculo& r) {
    return {r.textoValor(TextoValor::NR_Nitrogeno), r.textoValor(TextoValor::NR_P2O5),
            r.textoValor(TextoValor::NR_K2O), r.textoValor(TextoValor::NR_MgO),
            r.textoValor(TextoValor::NR_B2O3)};
}

std::array<double, 5> FormulaSugerida(const std::vector<FilaFormula>& filas) {
    if (filas.empty()) return {0, 0, 0, 0, 0};
    const FilaFormula* mejor = &filas.front();
    for (const FilaFormula& f : filas)
        if (f.Relleno < mejor->Relleno) mejor = &f;
    return {mejor->N, mejor->P2O5, mejor->K2O, mejor->MgO, mejor->B};
}
