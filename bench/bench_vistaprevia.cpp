// The list preview of a huge generation, as the user waits for it: doses 1 to
// 200,000 by 1 with any filler, then "&Vista Previa" in the formulas window.
// One run, not a Google Benchmark loop: the figures are the time from the
// click to the first page shown, the peak resident memory while the preview
// is open and the resident memory once it is closed.
//
// Run it alone on a quiet machine (`uptime`); it prints one line per figure.
// `--captura FILE.png` also saves the preview as it was first shown.

#include "CoeficientesFabrica.h"
#include "common/Apariencia.h"
#include "formulas/UFormulas.h"
#include "mainwindow/UFormulador.h"
#include "preview/VistaPreviaTabla.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// VmRSS or VmHWM of this process, in MB.
double memoria(const char* campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray clave = QByteArray(campo) + ':';
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith(clave))
            return linea.mid(clave.size()).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

QWidget* vistaAbierta() {
    for (QWidget* v : QApplication::topLevelWidgets())
        if (v->isVisible() && v->windowTitle() == QStringLiteral("Vista Previa")) return v;
    return nullptr;
}

[[noreturn]] void fallo(const char* por) {
    std::fprintf(stderr, "bench_vistaprevia: %s\n", por);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    aplicarApariencia(app);
    CargarCoeficientesFabrica();
    auto* w = new TfrmFormulador;
    w->confirmarSalida = false;
    w->show();
    QCoreApplication::processEvents();

    ParametrosGeneracion p;
    p.dosisBaja = 1;
    p.dosisAlta = 200000;
    p.incremento = 1;
    p.porcentajeRelleno = 100;
    QElapsedTimer reloj;
    reloj.start();
    w->GenerarFormulas(p);
    const double generacion = reloj.elapsed();
    auto* ventana = new TfrmFormulas(w->MTFormulas, w);
    ventana->show();
    if (!QTest::qWaitForWindowExposed(ventana)) fallo("the formulas window was not exposed");
    QCoreApplication::processEvents();
    const double antes = memoria("VmRSS");

    reloj.restart();
    ventana->findChild<QPushButton*>(QStringLiteral("btnVistaPrevia"))->click();
    QWidget* vista = vistaAbierta();
    if (!vista || !QTest::qWaitForWindowExposed(vista)) fallo("no preview was shown");
    QCoreApplication::processEvents();
    const double primeraPagina = reloj.elapsed();
    const double pico = memoria("VmHWM");
    auto* lista = qobject_cast<VistaPreviaTabla*>(vista);
    const int paginas = lista ? lista->paginas() : -1;
    const int pintadas = lista ? lista->paginasPintadas() : -1;
    const QStringList args = QCoreApplication::arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--captura")); i > 0 && i + 1 < args.size())
        vista->grab().save(args[i + 1]);

    vista->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (vistaAbierta()) fallo("the preview did not close");
    const double despues = memoria("VmRSS");

    std::printf("rows generated                 %d\n", w->MTFormulas->rowCount());
    std::printf("pages / painted for the screen %d / %d\n", paginas, pintadas);
    std::printf("generation (ms)                %.0f\n", generacion);
    std::printf("click to first page shown (ms) %.0f\n", primeraPagina);
    std::printf("RSS before the preview (MB)    %.0f\n", antes);
    std::printf("peak RSS (MB)                  %.0f\n", pico);
    std::printf("RSS after closing it (MB)      %.0f\n", despues);
    delete w;
    return 0;
}
