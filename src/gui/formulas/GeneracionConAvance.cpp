#include "formulas/GeneracionConAvance.h"

#include "formulation/TablaFormulas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>

#include <algorithm>

namespace {

// The rows gathered apart, so that a cancelled generation touches nothing.
struct Filas : DestinoFormulas {
    std::vector<FilaFormula> filas;
    void agregarFila(const FilaFormula& f) override { filas.push_back(f); }
};

constexpr int kPasos = 1000;     // the bar's range: the doses may exceed an int
constexpr qint64 kEspera = 400;  // ms before the dialog shows: short ones never see it
constexpr qint64 kAtencion = 50; // ms between two looks at the user's clicks

} // namespace

ResultadoGeneracion generarConAvance(const ParametrosGeneracion& p,
                                     const TextosRequeridos& requeridos,
                                     const TMatrizCoeficientes& urea,
                                     const TMatrizCoeficientes& nitrato, TTablaFormulas& tabla,
                                     QWidget* padre) {
    QProgressDialog avance(QStringLiteral("Generando fórmulas…"), QStringLiteral("Cancelar"), 0,
                           kPasos, padre);
    avance.setObjectName(QStringLiteral("dlgAvanceGeneracion"));
    avance.setWindowTitle(QStringLiteral("Generar Fórmulas"));
    avance.setWindowModality(Qt::WindowModal);
    avance.setAutoReset(false);
    avance.setAutoClose(false);
    QElapsedTimer reloj;
    reloj.start();
    qint64 atendido = 0;
    Filas nuevas;
    // Events are let in only once the dialog is up and blocks the window:
    // before that a click could start a second generation inside this one.
    // They are let in by time, not by the bar: a step of a huge range can
    // take seconds.
    const ResultadoGeneracion r = GenerarFormulas(
        p, requeridos, urea, nitrato, nuevas, [&](long long hechas, long long total) {
            if (avance.wasCanceled()) return false;
            if (!avance.isVisible()) {
                // Not for the last notice: it would only flash.
                if (reloj.elapsed() < kEspera || hechas >= total) return true;
                avance.show();
            }
            const int paso = static_cast<int>(hechas * kPasos / std::max(total, 1LL));
            if (paso != avance.value()) avance.setValue(paso);
            if (reloj.elapsed() - atendido >= kAtencion) {
                atendido = reloj.elapsed();
                QCoreApplication::processEvents();
            }
            return !avance.wasCanceled();
        });
    if (!r.cancelada) tabla.reemplazar(std::move(nuevas.filas));
    return r;
}

QString textoGeneracionCancelada() {
    return QStringLiteral(
        "Generación de fórmulas cancelada: la lista de fórmulas quedó como estaba.");
}
