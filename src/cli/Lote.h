#pragma once

// dictagro-cli lote RESULTADOS.csv --salida CARPETA [--formula N-P-K-Mg-B]
// [--con-urea 0|1] [--prnt N] [--saco-fc N] [--saco-na N] [--saco-caco3 N]
// [--produccion N] [--un-pdf | --sin-pdf] [--guardar [--base RUTA]]
// [--reemplazar]: every row of a laboratory's results file interpreted as
// `interpretar` does, and written to CARPETA as resumen.csv, resumen.xlsx,
// errores.csv and the reports; with --guardar, the accepted rows saved in one
// transaction. Takes the program's own argc and argv. Exit 0 when every row
// was accepted, 1 when some were refused, 2 for a wrong call, a file that
// cannot be read, an output that cannot be written or a failed save.
int lote(int argc, char** argv);
