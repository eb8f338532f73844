#pragma once

#include "reporting/TablaExportable.h"

#include <algorithm>

// The bands as both outputs draw them: inside the columns, at least one column
// wide and clear of the bands before them. A band cut at the last column keeps
// the part that exists; one that cannot be drawn is left out rather than
// overlapping another, which would make the workbook unreadable.
struct BandasTabla {
    QList<BandaTabla> bandas;
    QList<int> deColumna; // per column: index into bandas, or -1

    explicit BandasTabla(const TablaExportable& tabla) : deColumna(tabla.columnas.size(), -1) {
        const int n = static_cast<int>(tabla.columnas.size());
        for (BandaTabla b : tabla.bandas) {
            if (b.primeraColumna < 0 || b.primeraColumna >= n || b.columnas < 1) continue;
            b.columnas = std::min(b.columnas, n - b.primeraColumna);
            const auto desde = deColumna.cbegin() + b.primeraColumna;
            if (std::any_of(desde, desde + b.columnas, [](int i) { return i >= 0; })) continue;
            std::fill_n(deColumna.begin() + b.primeraColumna, b.columnas,
                        static_cast<int>(bandas.size()));
            bandas.append(b);
        }
    }
};
