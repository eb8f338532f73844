// A lot's history from the rows chosen in the search list.

#include "persistence/HistorialLote.h"

#include <QtTest>

#include <cmath>
#include <variant>

namespace {

// Every field but owner, lot, date and Ca keeps its default, and pH is fixed at 5.1, so porFecha
// can check one stored indicator (pH), one varied one (Ca) and one never set (Fe) on the same
// point.
FilaAnalisis fila(const char* propietario, const char* lote, std::optional<QDate> fecha,
                  std::optional<double> ca) {
    FilaAnalisis f;
    f.Propietario = QString::fromUtf8(propietario);
    f.Lote = QString::fromUtf8(lote);
    f.Fecha = fecha;
    f.Ca = ca;
    f.pH = 5.1;
    return f;
}

} // namespace

class TstHistorialLote : public QObject {
    Q_OBJECT
private slots:
    // The rows by date whatever order they were chosen in; a value not
    // stored is NaN; a row without a date is left out.
    void porFecha() {
        // The rows are passed in the order 2024-05-01, 2023-05-01, no date, 2023-11-20. The
        // history must come out as three points in ascending date order, with c dropped because it
        // has no date.
        const FilaAnalisis a = fila("PÉREZ", "L-2", QDate(2024, 5, 1), 4.5);
        const FilaAnalisis b = fila("PÉREZ", "L-2", QDate(2023, 5, 1), std::nullopt);
        const FilaAnalisis c = fila("PÉREZ", "L-2", std::nullopt, 9);
        const FilaAnalisis d = fila("PÉREZ", "L-2", QDate(2023, 11, 20), 3.25);
        const auto h = historialLote({&a, &b, &c, &d});
        QVERIFY(std::holds_alternative<HistorialLote>(h));
        const HistorialLote& l = std::get<HistorialLote>(h);
        QCOMPARE(l.propietario, QStringLiteral("PÉREZ"));
        QCOMPARE(l.lote, QStringLiteral("L-2"));
        QCOMPARE(l.puntos.size(), size_t(3));
        QCOMPARE(l.puntos[0].fecha, QDate(2023, 5, 1));
        QCOMPARE(l.puntos[1].fecha, QDate(2023, 11, 20));
        QCOMPARE(l.puntos[2].fecha, QDate(2024, 5, 1));
        const int ca = static_cast<int>(Indicador::Ca);
        // Row b was built with std::nullopt for Ca, so the earliest point carries NaN for it
        // rather than zero.
        QVERIFY(std::isnan(l.puntos[0].valores[ca]));
        QCOMPARE(l.puntos[1].valores[ca], 3.25);
        QCOMPARE(l.puntos[2].valores[ca], 4.5);
        QCOMPARE(l.puntos[2].valores[static_cast<int>(Indicador::pH)], 5.1);
        // Fe is never set by fila, so even a dated row with other values reports NaN for it.
        QVERIFY(std::isnan(l.puntos[2].valores[static_cast<int>(Indicador::Fe)]));
    }

    void rechazos_data() {
        QTest::addColumn<int>("caso");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("nothing chosen") << 0 << QStringLiteral("Seleccione los análisis");
        QTest::newRow("two lots") << 1 << QStringLiteral("un mismo propietario y lote");
        QTest::newRow("two owners") << 2 << QStringLiteral("un mismo propietario y lote");
        QTest::newRow("no date") << 3 << QStringLiteral("tiene fecha de muestreo");
    }
    void rechazos() {
        QFETCH(int, caso);
        QFETCH(QString, mensaje);
        const FilaAnalisis a = fila("PÉREZ", "L-2", QDate(2024, 5, 1), 4.5);
        const FilaAnalisis otroLote = fila("PÉREZ", "L-3", QDate(2024, 5, 2), 4);
        // This owner differs from a's only by the accent on the E. Rejecting it shows that owners
        // are compared exactly, not with accents folded.
        const FilaAnalisis otroDueno = fila("PEREZ", "L-2", QDate(2024, 5, 2), 4);
        const FilaAnalisis sinFecha = fila("PÉREZ", "L-2", std::nullopt, 4);
        // Case 0 assigns nothing and leaves the list empty, which is the nothing-chosen rejection.
        QList<const FilaAnalisis*> elegidas;
        if (caso == 1) elegidas = {&a, &otroLote};
        if (caso == 2) elegidas = {&a, &otroDueno};
        if (caso == 3) elegidas = {&sinFecha};
        const auto h = historialLote(elegidas);
        QVERIFY(std::holds_alternative<QString>(h));
        // Only a fragment of the error text is required, so the rest of the wording can change
        // without breaking the test.
        QVERIFY2(std::get<QString>(h).contains(mensaje), qPrintable(std::get<QString>(h)));
    }
};

QTEST_GUILESS_MAIN(TstHistorialLote)
#include "tst_historiallote.moc"
