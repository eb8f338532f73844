// Qt's standard dialogs and buttons speak Spanish once the program loads Qt's
// translations, whatever the user's locale.

#include "app/TraduccionesQt.h"

#include <QtTest>
#include <QtWidgets>

class TstTraduccionesQt : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // English before: the texts below are Qt's, not ours.
        QMessageBox caja;
        caja.setStandardButtons(QMessageBox::Cancel);
        QCOMPARE(caja.button(QMessageBox::Cancel)->text(), QStringLiteral("Cancel"));
        QVERIFY(cargarTraduccionesQt(*QCoreApplication::instance()));
    }

    void botonesEstandar_data() {
        QTest::addColumn<int>("boton");
        QTest::addColumn<QString>("texto");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("Cancelar");
        QTest::newRow("Open") << int(QMessageBox::Open) << QStringLiteral("Abrir");
        QTest::newRow("Save") << int(QMessageBox::Save) << QStringLiteral("Guardar");
        QTest::newRow("Close") << int(QMessageBox::Close) << QStringLiteral("Cerrar");
    }
    void botonesEstandar() {
        QFETCH(int, boton);
        QFETCH(QString, texto);
        QMessageBox caja;
        caja.setStandardButtons(QMessageBox::StandardButton(boton));
        QCOMPARE(caja.button(QMessageBox::StandardButton(boton))->text().remove(u'&'), texto);
    }

    // Qt's own file chooser, as the exports open it.
    void selectorDeArchivos() {
        QFileDialog dialogo;
        dialogo.setOption(QFileDialog::DontUseNativeDialog);
        dialogo.setAcceptMode(QFileDialog::AcceptSave);
        auto* etiqueta = dialogo.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
        QVERIFY(etiqueta);
        QVERIFY2(!etiqueta->text().contains(QLatin1String("Files of type")),
                 qPrintable(etiqueta->text()));
    }
};

QTEST_MAIN(TstTraduccionesQt)
#include "tst_traduccionesqt.moc"
