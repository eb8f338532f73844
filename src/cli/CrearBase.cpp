#include "cli/CrearBase.h"

#include "cli/Rutas.h"

#include "persistence/EsquemaBase.h"

#include <QCoreApplication>

#include <cstdio>

int crearBase(int argc, char** argv) {
    // Qt SQL loads its driver as a plugin, which wants an application object.
    QCoreApplication app(argc, argv);
    const auto ruta = rutaDeArgumento(argv[2]);
    if (!ruta) return 2;
    const ResultadoCreacion r = crearBase(*ruta);
    if (r.estado == EstadoCreacion::Creada) return 0;
    std::fprintf(stderr, "crear-base: %s\n", r.mensaje.toLocal8Bit().constData());
    return r.estado == EstadoCreacion::YaExiste ? 2 : 1;
}
