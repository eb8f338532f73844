// The save-file dialog of the exports: the extension rule and the test hook.

#include "common/DialogoArchivo.h"

#include <QtTest>

class TstDialogoArchivo : public QObject {
    Q_OBJECT
private slots:
    void conExtension_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("resultado");
        QTest::newRow("no extension")
            << QStringLiteral("/tmp/Interpretacion") << QStringLiteral("/tmp/Interpretacion.pdf");
        QTest::newRow("own extension kept")
            << QStringLiteral("/tmp/informe.PDF") << QStringLiteral("/tmp/informe.PDF");
        QTest::newRow("other extension kept")
            << QStringLiteral("/tmp/lista.txt") << QStringLiteral("/tmp/lista.txt");
        QTest::newRow("dot in the folder only")
            << QStringLiteral("/tmp/v1.2/informe") << QStringLiteral("/tmp/v1.2/informe.pdf");
        QTest::newRow("cancelled") << QString() << QString();
    }
    void conExtension() {
        QFETCH(QString, ruta);
        QFETCH(QString, resultado);
        QCOMPARE(DialogoArchivo::conExtension(ruta, QStringLiteral("pdf")), resultado);
    }

    void elElectorContesta() {
        DialogoArchivo::Pedido visto;
        auto anterior = DialogoArchivo::instalarElector([&](const DialogoArchivo::Pedido& p) {
            visto = p;
            return QStringLiteral("/tmp/Interpretacion");
        });
        const DialogoArchivo::Pedido pedido{
            QStringLiteral("Exportar"), QStringLiteral("Documento PDF (.pdf)|*.pdf"),
            QStringLiteral("Interpretacion"), QStringLiteral("pdf")};
        QCOMPARE(DialogoArchivo::elegirArchivoGuardar(nullptr, pedido),
                 QStringLiteral("/tmp/Interpretacion.pdf"));
        QCOMPARE(visto.nombrePropuesto, QStringLiteral("Interpretacion"));
        QCOMPARE(visto.filtro, pedido.filtro);
        DialogoArchivo::instalarElector(std::move(anterior));
    }
};

QTEST_MAIN(TstDialogoArchivo)
#include "tst_dialogoarchivo.moc"
