/*
 * Reads the raw-material catalogue from the database into Material values, saves one material's
 * price, price date, availability and per-tonne bounds by its identifier, and keeps the cost
 * currency symbol in the application's settings. Loading and saving go through the same TDMCommon,
 * and a save refuses bad values before it touches the database.
 */
#include "persistence/CatalogoMateriales.h"

#include "persistence/UDMCommon.h"

#include <QCoreApplication>
#include <QDate>
#include <QSettings>
#include <QSqlQuery>

namespace {

// A NULL becomes an empty optional rather than 0, so a missing price or bound stays distinct from
// a zero one.
std::optional<double> opcional(const QVariant& v) {
    if (v.isNull()) return std::nullopt;
    return v.toDouble();
}

// An empty optional is bound as a typed null double, which stores NULL in the column.
QVariant variante(const std::optional<double>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

} // namespace

Resultado leerCatalogo(TDMCommon& dm, std::vector<Material>& catalogo) {
    catalogo.clear();
    // Files older than version 4 give an empty catalogue and success.
    if (dm.versionArchivo() < 4) return Resultado::exito();
    return dm.consultar(Sentencias::LeerMateriasPrimas, {}, [&](const QSqlQuery& q) {
        Material m;
        m.idMaterial = q.value(0).toInt();
        m.nombre = q.value(1).toString().toStdString();
        // Columns are read by fixed position, so the statement's column order must match these
        // indexes: components from 2, then price at 9 through the component identifier at 15.
        for (int i = 0; i < kComponentesMaterial; ++i)
            m.contenido[static_cast<std::size_t>(i)] = q.value(2 + i).toDouble();
        m.precio = opcional(q.value(9));
        const QVariant fecha = q.value(10);
        // A NULL date leaves fechaPrecio empty; otherwise it holds ISO text, the same form
        // guardarMaterial parses back.
        if (!fecha.isNull())
            m.fechaPrecio = q.value(10).toDate().toString(Qt::ISODate).toStdString();
        m.disponible = q.value(11).toInt() != 0;
        m.minimoKg = opcional(q.value(12));
        m.maximoKg = opcional(q.value(13));
        m.relleno = q.value(14).toInt() != 0;
        m.idComponente = q.value(15).toInt();
        catalogo.push_back(std::move(m));
    });
}

Resultado guardarMaterial(TDMCommon& dm, const Material& m) {
    if (const std::string e = errorMaterial(m); !e.empty())
        return Resultado::error(QString::fromStdString(e));
    // The catalogue's bounds are per tonne of blend.
    for (const auto& [cota, cual] : {std::pair{m.minimoKg, "mínimo"}, {m.maximoKg, "máximo"}})
        if (cota && *cota > 1000)
            return Resultado::error(
                QStringLiteral("El %1 de «%2» pasa de 1000 kg por tonelada: %3 kg.")
                    .arg(QString::fromUtf8(cual), QString::fromStdString(m.nombre))
                    .arg(*cota));
    // It starts as a typed null date, so an empty fechaPrecio is stored as NULL.
    QVariant fecha(QMetaType::fromType<QDate>());
    if (!m.fechaPrecio.empty()) {
        const QDate d = QDate::fromString(QString::fromStdString(m.fechaPrecio), Qt::ISODate);
        if (!d.isValid())
            return Resultado::error(
                QStringLiteral("La fecha del precio de «%1» no es una fecha válida: %2.")
                    .arg(QString::fromStdString(m.nombre), QString::fromStdString(m.fechaPrecio)));
        fecha = d;
    }
    int filas = 0;
    const Resultado r = dm.ejecutar(Sentencias::ActualizarMateriaPrima,
                                    {{QStringLiteral("prmPrecio"), variante(m.precio)},
                                     {QStringLiteral("prmFechaPrecio"), fecha},
                                     {QStringLiteral("prmDisponible"), int(m.disponible)},
                                     {QStringLiteral("prmMinimoKgT"), variante(m.minimoKg)},
                                     {QStringLiteral("prmMaximoKgT"), variante(m.maximoKg)},
                                     {QStringLiteral("prmIdMaterial"), m.idMaterial}},
                                    &filas);
    if (!r.ok()) return r;
    // An update that matches no identifier is not a database error, so zero changed rows is
    // reported here instead.
    if (filas != 1)
        return Resultado::error(QStringLiteral("El material «%1» no está en el catálogo.")
                                    .arg(QString::fromStdString(m.nombre)));
    return Resultado::exito();
}

// Without the program's name (a test, a tool) there are no settings to read or write.
QString monedaCostos() {
    // Without an organization name, QSettings has nowhere to read from, so the default symbol is
    // used.
    if (QCoreApplication::organizationName().isEmpty()) return QStringLiteral("₡");
    const QString s = QSettings().value(QStringLiteral("Costos/Moneda")).toString().trimmed();
    return s.isEmpty() ? QStringLiteral("₡") : s;
}

void guardarMonedaCostos(const QString& simbolo) {
    if (QCoreApplication::organizationName().isEmpty()) return;
    // It is trimmed on write as on read, so a blank symbol falls back to the default.
    QSettings().setValue(QStringLiteral("Costos/Moneda"), simbolo.trimmed());
}
