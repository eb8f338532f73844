// A second process on the test's database, for what one process cannot show:
//   guardar RUTA PREFIJO  saves in a loop until killed. Before each save it
//                         prints "intento LOTE CA", after a confirmed one
//                         "confirmado LOTE CA"; even steps insert a new lot,
//                         odd steps update the lot just inserted.
//   bloquear RUTA MS      holds the write lock for MS milliseconds; prints
//                         "bloqueado" once it has it.
//   carga RUTA PREFIJO    1,000 saves: even steps on the lots COMUN-0..499
//                         that every process shares, odd ones on its own
//                         lots; "confirmado LOTE CA" after each, "error TEXTO"
//                         for each refused one (exit 1 if any).

#include "persistence/Analisis.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void decir(const QString& linea) {
    const QByteArray b = linea.toUtf8() + '\n';
    std::fwrite(b.constData(), 1, std::size_t(b.size()), stdout);
    std::fflush(stdout);
}

int guardar(TDMCommon& dm, const QString& prefijo) {
    decir(QStringLiteral("listo"));
    for (qint64 i = 0;; ++i) {
        DatosAnalisis d;
        d.Fecha = QDate(2024, 1, 1);
        d.Propietario = QStringLiteral("DURABLE");
        d.Lote = QStringLiteral("%1-%2").arg(prefijo).arg(i / 2);
        d.Ca = double(i);
        const QString cual = QStringLiteral("%1 %2").arg(d.Lote).arg(i);
        decir(QStringLiteral("intento ") + cual);
        const Resultado r = guardarAnalisis(dm, d);
        if (r.tipo != TipoMensaje::Informacion) {
            decir(QStringLiteral("error ") + r.mensaje);
            return 1;
        }
        decir(QStringLiteral("confirmado ") + cual);
    }
}

int carga(TDMCommon& dm, const QString& prefijo) {
    decir(QStringLiteral("listo"));
    int errores = 0;
    for (int i = 0; i < 1000; ++i) {
        DatosAnalisis d;
        d.Fecha = QDate(2024, 1, 1);
        d.Propietario = QStringLiteral("CARGA");
        d.Lote = i % 2 == 0 ? QStringLiteral("COMUN-%1").arg(i / 2)
                            : QStringLiteral("%1-%2").arg(prefijo).arg(i / 2);
        // Unique over all processes, so the stored value names its save.
        d.Ca = double(prefijo.mid(1).toInt() * 10000 + i);
        const Resultado r = guardarAnalisis(dm, d);
        if (r.tipo == TipoMensaje::Informacion) {
            decir(QStringLiteral("confirmado %1 %2").arg(d.Lote).arg(qint64(d.Ca)));
        } else {
            ++errores;
            decir(QStringLiteral("error ") + r.mensaje);
        }
    }
    return errores ? 1 : 0;
}

int bloquear(TDMCommon& dm, int ms) {
    QSqlQuery q(dm.DBDICTAGRO());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return 1;
    decir(QStringLiteral("bloqueado"));
    QThread::msleep(static_cast<unsigned long>(ms));
    return q.exec(QStringLiteral("COMMIT")) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    TDMCommon dm;
    const Resultado r = dm.DataModuleCreate(QFile::decodeName(argv[2]));
    if (!r.ok()) {
        decir(QStringLiteral("error ") + r.mensaje);
        return 1;
    }
    if (std::strcmp(argv[1], "guardar") == 0) return guardar(dm, QString::fromUtf8(argv[3]));
    if (std::strcmp(argv[1], "bloquear") == 0) return bloquear(dm, std::atoi(argv[3]));
    if (std::strcmp(argv[1], "carga") == 0) return carga(dm, QString::fromUtf8(argv[3]));
    return 2;
}
