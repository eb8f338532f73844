/*
 * Runs the reporte subcommand. Arguments without a leading "--" are collected in order as inputs,
 * and options fill the report's identification or give the PDF path. The inputs are then
 * recalculated through a Recalculo, and the TQRDictagro filled from it is saved as a PDF. All
 * parsing and the --pdf check happen before any GUI application exists, and every refusal is
 * printed on stderr and returns 2.
 */
#include "cli/Reporte.h"

#include "cli/Cambios.h"
#include "cli/Rutas.h"
#include "interpretation/Recalculo.h"
#include "reporting/UQRDictagro.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The options that say whose analysis it is, each a text of the strip.
struct OpcionTexto {
    const char* nombre;
    // A pointer to the Identificacion field that receives the option's value, written through
    // id.*miembro.
    QString Identificacion::*miembro;
};
const OpcionTexto kOpcionesTexto[] = {
    {"--propietario", &Identificacion::Propietario},
    {"--lote", &Identificacion::Lote},
    {"--finca", &Identificacion::Finca},
    {"--provincia", &Identificacion::Provincia},
    {"--canton", &Identificacion::Canton},
    {"--distrito", &Identificacion::Distrito},
};

int error(const QString& texto) {
    std::fprintf(stderr, "dictagro-cli: %s\n", texto.toLocal8Bit().constData());
    return 2;
}

// An option's value: the next argument, unless there is none or it is
// another option.
const char* valorDe(int argc, char** argv, int& i) {
    // i moves past the value only when one is returned, so "--lote --finca X" leaves --lote
    // without a value and the call is refused.
    if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0) return nullptr;
    return argv[++i];
}

} // namespace

int reporte(int argc, char** argv) {
    std::vector<char*> entradas;
    const char* ruta = nullptr;
    Identificacion id;
    for (int i = 2; i < argc; ++i) {
        const char* opcion = argv[i];
        if (std::strncmp(opcion, "--", 2) != 0) {
            entradas.push_back(argv[i]);
            continue;
        }
        const char* valor = valorDe(argc, argv, i);
        if (!valor)
            return error(
                std::strcmp(opcion, "--pdf") == 0
                    ? QStringLiteral("falta la ruta del PDF después de --pdf")
                    : QStringLiteral("falta el valor de %1").arg(QString::fromLocal8Bit(opcion)));
        if (std::strcmp(opcion, "--pdf") == 0) {
            if (ruta) return error(QStringLiteral("reporte lleva una sola vez --pdf RUTA"));
            ruta = valor;
            continue;
        }
        if (std::strcmp(opcion, "--fecha") == 0) {
            // Text that does not parse as a real dd/MM/yyyy date leaves Fecha invalid, and that is
            // refused just below.
            id.Fecha =
                QDate::fromString(QString::fromLocal8Bit(valor), QStringLiteral("dd/MM/yyyy"));
            if (!id.Fecha.isValid())
                return error(QStringLiteral("la fecha no es válida (dd/mm/aaaa): %1")
                                 .arg(QString::fromLocal8Bit(valor)));
            continue;
        }
        bool conocida = false;
        // An option that is not --pdf, not --fecha and not in this table is unknown. A repeated
        // text option keeps its last value.
        for (const OpcionTexto& o : kOpcionesTexto) {
            if (std::strcmp(opcion, o.nombre) != 0) continue;
            id.*o.miembro = QString::fromLocal8Bit(valor);
            conocida = true;
        }
        if (!conocida)
            return error(
                QStringLiteral("opción desconocida: %1").arg(QString::fromLocal8Bit(opcion)));
    }
    // An empty --pdf value is refused the same way as a missing one.
    if (!ruta || !*ruta) return error(QStringLiteral("reporte necesita --pdf RUTA"));
    const auto cambios = leerCambios(entradas);
    if (!cambios) return 2;

    Recalculo r;
    interpretar(r, *cambios);

    // The fonts of the PDF need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qargc = 1;
    // Qt is given only the program name, so it sees none of the subcommand's options. The platform
    // variable above must already be set here, because the platform is chosen at this
    // construction.
    QGuiApplication app(qargc, argv);

    TQRDictagro informe;
    // LlenarReporte answers with failure text, which is empty on success. Identification, soil
    // levels and contributions are set on the report whatever it answered.
    QString fallo = LlenarReporte(informe, textosDe(r));
    informe.identificacion = id;
    informe.suelo = NivelesSuelo::interpretar(r, NivelesCriticos::fabrica());
    informe.aportes = Aportes::de(r);
    const auto destino = rutaDeArgumento(ruta);
    if (!destino) return 2;
    // The PDF is written only when filling succeeded, so the first failure is the one reported.
    if (fallo.isEmpty()) fallo = informe.guardarPdf(*destino);
    if (!fallo.isEmpty()) return error(fallo);
    return 0;
}
