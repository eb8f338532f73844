#include "cli/Reporte.h"

#include "cli/Cambios.h"
#include "interpretation/Recalculo.h"
#include "reporting/UQRDictagro.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <vector>

int reporte(int argc, char** argv) {
    std::vector<char*> entradas;
    const char* ruta = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdf") != 0) {
            entradas.push_back(argv[i]);
            continue;
        }
        if (ruta || i + 1 >= argc) {
            std::fputs("dictagro-cli: reporte lleva una sola vez --pdf RUTA\n", stderr);
            return 2;
        }
        ruta = argv[++i];
    }
    if (!ruta || !*ruta) {
        std::fputs("dictagro-cli: reporte necesita --pdf RUTA\n", stderr);
        return 2;
    }
    const auto cambios = leerCambios(entradas);
    if (!cambios) return 2;

    Recalculo r;
    interpretar(r, *cambios);

    // The fonts of the PDF need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    QGuiApplication app(qargc, argv);

    TQRDictagro informe;
    QString error = LlenarReporte(informe, textosDe(r));
    if (error.isEmpty()) error = informe.guardarPdf(QString::fromLocal8Bit(ruta));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "dictagro-cli: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    return 0;
}
