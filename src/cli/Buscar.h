#pragma once

// dictagro-cli buscar: the stored analyses the search window would list, as CSV.
int buscar(int argc, char** argv);
