// dictagro-cli: the engine without windows, for scripting, batch work and tests.

#include "cli/Buscar.h"
#include "cli/Cambios.h"
#include "cli/Costos.h"
#include "cli/CrearBase.h"
#include "cli/Formulacion.h"
#include "cli/Lote.h"
#include "cli/Migrar.h"
#include "cli/Reporte.h"
#include "evaluator/formula.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "numbers/NumberText.h"
#include "reporting/DestinoArchivo.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Generous for any real text, but a stray LOOP(1,1) still ends.
constexpr uint64_t kInstructionBudget = 50'000'000;

// Asked for (--help), the usage goes to stdout and is no failure.
int usage(bool pedido = false) {
    std::fputs(
        "uso: dictagro-cli evaluar TEXTO\n"
        "     dictagro-cli traducir [--nombres] TEXTO\n"
        "     dictagro-cli interpretar [NOMBRE=VALOR ...]\n"
        "     dictagro-cli reporte [NOMBRE=VALOR ...] --pdf RUTA [--propietario T] [--lote T]\n"
        "                  [--finca T] [--provincia T] [--canton T] [--distrito T]\n"
        "                  [--fecha dd/mm/aaaa]\n"
        "     dictagro-cli generar [NOMBRE=VALOR ...] [--relleno X] [--incremento N]\n"
        "                  [--recomendacion 0|1] [--fuente 0|1] [--desde N] [--hasta N]\n"
        "                  [--base RUTA] [--sugerida]\n"
        "     dictagro-cli materias-primas [NOMBRE=VALOR ...] [--con-urea 0|1] [--base RUTA]\n"
        "     dictagro-cli mezcla GRADO [--kg 1000] [--tolerancia N] [--relleno NOMBRE@PRECIO]\n"
        "                  [--material NOMBRE=N-P2O5-K2O-MgO-B2O3@PRECIO ...]\n"
        "                  [--min NOMBRE=KG ...] [--max NOMBRE=KG ...] [--base RUTA]\n"
        "     dictagro-cli aporte [N=KG] [P2O5=KG] [K2O=KG] [MgO=KG] [B2O3=KG]\n"
        "                  [--material ...] [--min NOMBRE=KG ...] [--max NOMBRE=KG ...]\n"
        "                  [--base RUTA]\n"
        "     dictagro-cli crear-base RUTA\n"
        "     dictagro-cli migrar DESDE HASTA\n"
        "     dictagro-cli buscar [--propietario T] [--lote T] [--finca T] [--provincia T]\n"
        "                  [--canton T] [--distrito T] [--desde dd/mm/aaaa]\n"
        "                  [--hasta dd/mm/aaaa] [--base RUTA]\n"
        "     dictagro-cli lote RESULTADOS.csv --salida CARPETA [--formula N-P-K-Mg-B]\n"
        "                  [--con-urea 0|1] [--prnt N] [--saco-fc N] [--saco-na N]\n"
        "                  [--saco-caco3 N] [--produccion N] [--un-pdf | --sin-pdf]\n"
        "                  [--guardar [--base RUTA]] [--reemplazar]\n"
        "  evaluar      imprime el resultado del texto (\"0\" si falla)\n"
        "  traducir     imprime los bytes del código, en decimal separados por blancos;\n"
        "               con --nombres, una instrucción por línea con su nombre\n"
        "  interpretar  aplica cada entrada en orden, como al teclearla, e imprime las 57\n"
        "               salidas: nombre, número y texto mostrado, separados por tabuladores;\n"
        "               luego una línea \"nivel\" por valor del suelo calificado (nombre,\n"
        "               valor, calificación); toma \".\" o \",\" como separador decimal y\n"
        "               rechaza valores negativos\n"
        "  reporte      aplica las entradas como interpretar y escribe en RUTA el reporte\n"
        "               de interpretación de una página, en PDF, con la identificación\n"
        "               del análisis (propietario, lote, finca, lugar, fecha de muestreo)\n"
        "  generar      genera las fórmulas candidatas (CSV) o, con --sugerida, la sugerida\n"
        "  materias-primas  las materias primas de la fórmula tecleada (CSV)\n"
        "  mezcla       la mezcla de menor costo del grado con los materiales del\n"
        "               catálogo o los dados (CSV Material,Kg,Costo); sale con 1 si el\n"
        "               grado no se puede hacer\n"
        "  aporte       los materiales simples de menor costo que dan, por hectárea, al\n"
        "               menos los kg de cada nutriente (CSV Material,Kg,Costo)\n"
        "  crear-base   crea la base de datos en RUTA (nunca sobre un archivo existente);\n"
        "               RUTA puede ser postgresql://USUARIO@SERVIDOR:PUERTO/BASE o\n"
        "               postgresql://USUARIO@/BASE?host=/carpeta/del/socket, una base vacía\n"
        "  migrar       copia análisis, coeficientes y niveles críticos de una base a otra\n"
        "               (archivo o servidor) en una sola transacción e imprime qué copió\n"
        "  buscar       los análisis guardados que lista la búsqueda, en CSV\n"
        "  lote         interpreta cada fila del archivo de resultados de un laboratorio\n"
        "               y escribe en CARPETA resumen.csv, resumen.xlsx, errores.csv y los\n"
        "               reportes; con --guardar guarda las filas aceptadas en una sola\n"
        "               transacción; sale con 1 si rechazó alguna fila\n",
        pedido ? stdout : stderr);
    // A usage printed for a wrong call returns 2, the same code the subcommands here use for a
    // wrong call.
    return pedido ? 0 : 2;
}

int evaluar(const char* text) {
    TKalkoFormula f;
    // The cap is set before EvaluateText, the only call that runs the text.
    f.setInstructionBudget(kInstructionBudget);
    std::string result;
    // Whatever EvaluateText leaves in result is printed with a newline, and evaluar exits 0 in
    // every case; the usage text says a failure prints "0".
    f.EvaluateText(text, 0, {}, {}, result);
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// With nombres, one instruction a line by name instead of the bytes.
int traducir(const char* text, bool nombres = false) {
    TKalkoFormula f;
    std::string code;
    try {
        // Text that cannot be translated throws FormulaException; the error is reported on stderr
        // and the command exits 1.
        code = f.TranslateText(text);
    } catch (const FormulaException& e) {
        // Nesting that is too deep gets a message naming MaxNesting and asking for simpler parts.
        // Any other error prints only what().
        if (f.nestingTooDeep())
            std::fprintf(stderr,
                         "%s: el texto anida más de %d niveles de paréntesis o llamadas; "
                         "divídalo en partes más simples\n",
                         e.what(), TKalkoFormula::MaxNesting);
        else
            std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (nombres) {
        // disassemble gives one instruction per line. It is written as is, with nothing added, not
        // even a trailing newline.
        const std::string listing = disassemble(code);
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        // With nombres, the decimal bytes are not printed.
        return 0;
    }
    std::string out;
    // Each byte is read as unsigned, so it prints as 0 to 255: code bytes 7 and 200 give "7 200",
    // and puts adds the newline.
    for (unsigned char b : code) {
        if (!out.empty()) out += ' ';
        out += std::to_string(b);
    }
    std::puts(out.c_str());
    return 0;
}

// Each input applied as the window applies a typed value (see Interpretar).
int interpretar(int argc, char** argv) {
    // argc and argv here start past the subcommand name, so every remaining argument is an input;
    // a refused list returns 2.
    const auto cambios = leerCambios({argv, static_cast<size_t>(argc)});
    if (!cambios) return 2;
    Recalculo r;
    interpretar(r, *cambios);
    std::string out;
    // Each output becomes one tab-separated line: the name, the number as NumberText writes it,
    // and the text the window would show.
    for (const CampoSalida& s : Campos::salidas()) {
        out.append(s.nombre).append(1, '\t');
        NumberText::appendFloatText(out, r.valor(s.id));
        out.append(1, '\t').append(r.textoMostrado(s.id)).append(1, '\n');
    }
    // The soil levels after the results, so a reader of the first 57 lines
    // is not disturbed.
    out += NivelesSuelo::lineas(NivelesSuelo::interpretar(r, NivelesCriticos::fabrica()));
    // The whole listing is built in memory and written with one fwrite; main checks afterwards
    // whether it reached stdout.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace

// Dispatches on the first argument. Subcommands that parse their own options get the whole argc
// and argv, while interpretar gets them shifted past its name.
int ejecutar(int argc, char** argv) {
    // The user's locale may say "," for decimals; no number here depends on it.
    std::setlocale(LC_ALL, "");
    // Help is recognised only as the sole argument, so a "--help" after a subcommand goes to that
    // subcommand.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return usage(true);
    if (argc >= 2 && std::strcmp(argv[1], "interpretar") == 0)
        return interpretar(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "reporte") == 0) return reporte(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "lote") == 0) return lote(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "generar") == 0) return generar(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "buscar") == 0) return buscar(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "migrar") == 0) return migrar(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "materias-primas") == 0)
        return materiasPrimas(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "mezcla") == 0) return mezcla(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "aporte") == 0) return aporte(argc, argv);
    // traducir with --nombres takes four arguments, so it is matched before the check below, which
    // lets only three through.
    if (argc == 4 && std::strcmp(argv[1], "traducir") == 0 &&
        std::strcmp(argv[2], "--nombres") == 0)
        return traducir(argv[3], true);
    // The remaining subcommands take exactly one argument. Any other count, or an unknown name,
    // prints the usage and returns 2.
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "evaluar") == 0) return evaluar(argv[2]);
    if (std::strcmp(argv[1], "traducir") == 0) return traducir(argv[2]);
    // crear-base gets argc and argv whole; argc is 3 here, so argv[2] is its path.
    if (std::strcmp(argv[1], "crear-base") == 0) return crearBase(argc, argv);
    return usage();
}

// What went to stdout reached it: a full disk or a closed pipe fails the
// command with the reason, whatever the subcommand answered.
int main(int argc, char** argv) {
    // The subcommand runs to completion first; only then is stdout flushed, closed and checked.
    const int codigo = ejecutar(argc, argv);
    // errno is cleared so the reason printed comes from the flush or close, not from some earlier
    // call.
    errno = 0;
    // fflush reports a write that fails now, ferror one that failed earlier in the buffered
    // output, and fclose its own failure; any of the three fails the command.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0) {
        // When none of them set errno, EIO is reported as the reason.
        const int numero = errno ? errno : EIO;
        std::fprintf(stderr, "dictagro-cli: no se pudo escribir la salida: %s.\n",
                     razonDelSistema(numero).toLocal8Bit().constData());
        // A subcommand that already failed keeps its own code; one that answered 0 becomes 1.
        return codigo != 0 ? codigo : 1;
    }
    return codigo;
}
