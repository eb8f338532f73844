// The save-file dialog of the exports: the extension rule, the test hook and
// the folder the real dialog opens in.

#include "common/DialogoArchivo.h"

#include <QtTest>
#include <QtWidgets>

class TstDialogoArchivo : public QObject {
    Q_OBJECT
private slots:
    void conExtension_data() {
        QTest::addColumn<QString>("ruta");
        QTest::addColumn<QString>("resultado");
        // A path with no extension gets the requested one appended; a path that already has an
        // extension is returned unchanged.
        QTest::newRow("no extension")
            << QStringLiteral("/tmp/Interpretacion") << QStringLiteral("/tmp/Interpretacion.pdf");
        // The extension check ignores case: ".PDF" already counts as the requested "pdf".
        QTest::newRow("own extension kept")
            << QStringLiteral("/tmp/informe.PDF") << QStringLiteral("/tmp/informe.PDF");
        QTest::newRow("other extension kept")
            << QStringLiteral("/tmp/lista.txt") << QStringLiteral("/tmp/lista.txt");
        // Only the file name's own suffix counts: the dot in the folder "v1.2" does not stop
        // "informe" from getting ".pdf".
        QTest::newRow("dot in the folder only")
            << QStringLiteral("/tmp/v1.2/informe") << QStringLiteral("/tmp/v1.2/informe.pdf");
        // A cancelled choice is an empty path, and it stays empty rather than becoming ".pdf".
        QTest::newRow("cancelled") << QString() << QString();
    }
    void conExtension() {
        QFETCH(QString, ruta);
        QFETCH(QString, resultado);
        QCOMPARE(DialogoArchivo::conExtension(ruta, QStringLiteral("pdf")), resultado);
    }

    void elElectorContesta() {
        DialogoArchivo::Pedido visto;
        // instalarElector returns the elector it replaces; that elector is put back at the end of
        // the test, so later tests reach the real dialog again.
        auto anterior = DialogoArchivo::instalarElector([&](const DialogoArchivo::Pedido& p) {
            visto = p;
            return QStringLiteral("/tmp/Interpretacion");
        });
        const DialogoArchivo::Pedido pedido{
            QStringLiteral("Exportar"), QStringLiteral("Documento PDF (.pdf)|*.pdf"),
            QStringLiteral("Interpretacion"), QStringLiteral("pdf")};
        // The elector answers with a bare name, and the request's extension is still added, so the
        // extension rule also applies to an elector's answer.
        QCOMPARE(DialogoArchivo::elegirArchivoGuardar(nullptr, pedido),
                 QStringLiteral("/tmp/Interpretacion.pdf"));
        QCOMPARE(visto.nombrePropuesto, QStringLiteral("Interpretacion"));
        QCOMPARE(visto.filtro, pedido.filtro);
        DialogoArchivo::instalarElector(std::move(anterior));
    }

    // A proposed bare name opens the real dialog in the user's documents
    // folder, or in home when there is none; never where the program started.
    void abreEnDocumentos_data() {
        QTest::addColumn<bool>("hayDocumentos");
        QTest::newRow("documents folder") << true;
        QTest::newRow("no documents folder: home") << false;
    }
    void abreEnDocumentos() {
        QFETCH(bool, hayDocumentos);
        QTemporaryDir home;
        // Both variables are saved and then pointed into a temporary folder, so the documents
        // folder is looked up there and not in the real profile. They are restored before the
        // comparisons.
        const QByteArray homeAntes = qgetenv("HOME"), xdgAntes = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const QString documentos = home.filePath(QStringLiteral("Documents"));
        // In the "home" row no Documents folder is created, so the dialog must fall back to the
        // temporary home itself.
        if (hayDocumentos) QVERIFY(QDir().mkpath(documentos));

        QString carpeta, nombre;
        // elegirArchivoGuardar blocks in the dialog's own event loop, so this zero-delay timer
        // fires while the dialog is open. It reads the folder and the proposed name, then rejects
        // the dialog, so the call returns an empty path.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                carpeta = d->directory().absolutePath();
                // The file name field is found by the object name it has in Qt's widget-based file
                // dialog.
                nombre = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                d->reject();
            }
        });
        const QString ruta = DialogoArchivo::elegirArchivoGuardar(
            nullptr, {QStringLiteral("Exportar"), QStringLiteral("Documento PDF (.pdf)|*.pdf"),
                      QStringLiteral("Interpretacion"), QStringLiteral("pdf")});
        qputenv("HOME", homeAntes);
        qputenv("XDG_CONFIG_HOME", xdgAntes);
        QCOMPARE(ruta, QString());
        // The dialog must open in the Documents folder when it exists, and otherwise in the
        // temporary home.
        QCOMPARE(carpeta, hayDocumentos ? documentos : home.path());
        QCOMPARE(nombre, QStringLiteral("Interpretacion"));
    }
};

QTEST_MAIN(TstDialogoArchivo)
#include "tst_dialogoarchivo.moc"
