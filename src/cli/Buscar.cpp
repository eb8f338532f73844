/*
 * Implements the buscar command, which writes stored analyses to stdout as CSV with CRLF line
 * ends. It reads option/value pairs into a FiltroAnalisis, opens the chosen database and runs a
 * TBusquedaAnalisis search. Each row has six texts, the date and one column per Campos::entradas
 * entry. Rows arrive in batches: each batch is written, then the buffer is cleared, the rows are
 * forgotten and leerMas asks for up to 4096 more, until puedeLeerMas says no more remain or a read
 * fails. It exits 2 on bad usage or no chosen base, 1 on database errors and 0 otherwise.
 */
#include "cli/Buscar.h"

#include "cli/Rutas.h"

#include "interpretation/Campos.h"
#include "numbers/NumberText.h"
#include "persistence/Analisis.h"
#include "persistence/BusquedaAnalisis.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// RFC 4180, as resumen.csv quotes its texts.
void agregarTexto(std::string& out, const QString& texto) {
    const std::string b = texto.toStdString();
    // A text with no comma, quote, CR or LF is written bare. Any other text is put in quotes with
    // each quote doubled, so a"b becomes "a""b".
    if (b.find_first_of(",\"\r\n") == std::string::npos) {
        out += b;
        return;
    }
    out += '"';
    for (char c : b)
        out.append(c == '"' ? 2 : 1, c);
    out += '"';
}

// Prints the message under "buscar:" and gives 2, the usage-error exit code, for the caller to
// return.
int malUso(const char* texto) {
    std::fprintf(stderr, "buscar: %s\n", texto);
    return 2;
}

} // namespace

int buscar(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FiltroAnalisis filtro;
    // Each text option sets its FiltroAnalisis member through a pointer to member. A repeated
    // option keeps its last value.
    const std::map<std::string, QString FiltroAnalisis::*> textos{
        {"--propietario", &FiltroAnalisis::Propietario},
        {"--lote", &FiltroAnalisis::Lote},
        {"--finca", &FiltroAnalisis::Finca},
        {"--provincia", &FiltroAnalisis::Provincia},
        {"--canton", &FiltroAnalisis::Canton},
        {"--distrito", &FiltroAnalisis::Distrito}};
    const char* base = nullptr;
    QDate desde, hasta;
    // Options start at argv[2], and every one consumes the next argument as its value. A last
    // option with no value is reported as a missing value, even when the option is unknown.
    for (int i = 2; i < argc; ++i) {
        const std::string opcion = argv[i];
        if (i + 1 >= argc) return malUso("falta el valor de una opción");
        const char* v = argv[++i];
        if (const auto it = textos.find(opcion); it != textos.end()) {
            filtro.*(it->second) = QString::fromUtf8(v);
        } else if (opcion == "--desde" || opcion == "--hasta") {
            // A day that does not exist fails isValid and ends with exit 2.
            const QDate d = QDate::fromString(QString::fromUtf8(v), QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid()) return malUso("la fecha no es dd/mm/aaaa");
            (opcion == "--desde" ? desde : hasta) = d;
        } else if (opcion == "--base") {
            base = v;
        } else {
            std::fprintf(stderr, "buscar: opción desconocida %s\n", opcion.c_str());
            return 2;
        }
    }
    // As the window's date check box: one end alone leaves the other open.
    if (desde.isValid() || hasta.isValid()) {
        filtro.PorFecha = true;
        filtro.Desde = desde.isValid() ? desde : QDate(1, 1, 1);
        filtro.Hasta = hasta.isValid() ? hasta : QDate(9999, 12, 30);
    }
    const auto ruta = baseElegida(base);
    if (!ruta) return 2;
    TDMCommon dm;
    if (const Resultado r = dm.DataModuleCreate(*ruta); !r.ok() || !dm.BaseDisponible()) {
        std::fprintf(stderr, "dictagro-cli: %s\n", r.mensaje.toLocal8Bit().constData());
        return 1;
    }

    // The header order must match the row loop below: the six texts, Fecha, then the entries in
    // Campos::entradas order.
    std::string out = "Propietario,Lote,Finca,Provincia,Canton,Distrito,Fecha";
    for (const CampoEntrada& e : Campos::entradas())
        out.append(1, ',').append(e.nombre);
    out += "\r\n";
    TBusquedaAnalisis b;
    Resultado r = b.buscar(dm, filtro);
    while (r.ok()) {
        for (const FilaAnalisis& f : b.filas()) {
            const DatosAnalisis d = datosDeFila(f);
            for (const QString* t :
                 {&d.Propietario, &d.Lote, &d.Finca, &d.Provincia, &d.Canton, &d.Distrito}) {
                agregarTexto(out, *t);
                out += ',';
            }
            if (d.Fecha.isValid()) out += d.Fecha.toString(Qt::ISODate).toStdString();
            // The inputs the row holds, as a transfer to the window gives them;
            // one it lacks (saved before it was kept) stays empty.
            std::map<Entrada, double> valores;
            // The values are keyed by Entrada so each column finds its own. If one entrada is
            // reported twice, the last value wins.
            trasladarAEntradas(d, [&](Entrada e, double v) { valores[e] = v; });
            for (const CampoEntrada& e : Campos::entradas()) {
                out += ',';
                if (const auto it = valores.find(e.id); it != valores.end())
                    NumberText::appendFloatText(out, it->second);
            }
            out += "\r\n";
        }
        // Writing and clearing per batch keeps only one batch of text in memory at a time.
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
        if (!b.puedeLeerMas()) break;
        b.olvidarFilas();
        r = b.leerMas(4096);
    }
    // Runs after the loop whether it ended by exhausting the rows or by a failed read.
    b.cerrar();
    // "No rows" is an answer, not a failure: the header alone.
    if (!r.ok()) {
        std::fprintf(stderr, "dictagro-cli: %s\n", r.mensaje.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
