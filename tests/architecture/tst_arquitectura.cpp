// The house's rules over the real #include lines of src/, and the checker
// itself on small trees that break one rule each.
#include "Planta.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Module folders of the Qt this was built with.
QStringList modulos(const QStringList& nombres) {
    QStringList r;
    const QDir raiz(QStringLiteral(DICTAGRO_QT_HEADERS));
    for (const QString& n : nombres)
        r << raiz.filePath(n);
    return r;
}

Planta plantaDeLaCasa() {
    const QDir raiz(QStringLiteral(DICTAGRO_QT_HEADERS));
    QStringList todos;
    for (const QString& m : raiz.entryList({QStringLiteral("Qt*")}, QDir::Dirs))
        todos << raiz.filePath(m);
    return Planta(Planta::Casa(),
                  modulos({QStringLiteral("QtWidgets"), QStringLiteral("QtPrintSupport")}), todos);
}

// files: "path=line|line" with "|" between the lines of the file.
void escribir(const QString& raiz, const QStringList& archivos) {
    for (const QString& a : archivos) {
        const QString ruta = raiz + QLatin1Char('/') + a.section(QLatin1Char('='), 0, 0);
        QDir().mkpath(QFileInfo(ruta).path());
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            a.section(QLatin1Char('='), 1).replace(QLatin1Char('|'), QLatin1Char('\n')).toUtf8());
    }
}

} // namespace

class TstArquitectura : public QObject {
    Q_OBJECT

private slots:
    void laCasaCumple() {
        const QString src = qEnvironmentVariable("DICTAGRO_SOURCE_DIR") + QStringLiteral("/src");
        QVERIFY2(QFileInfo::exists(src + QStringLiteral("/core")), qPrintable(src));
        const QStringList fallas = plantaDeLaCasa().revisar(src);
        QVERIFY2(fallas.isEmpty(), qPrintable(fallas.join(QLatin1Char('\n'))));
    }

    void revisar_data() {
        QTest::addColumn<QStringList>("archivos");
        QTest::addColumn<QStringList>("fallas");

        QStringList sano{
            QStringLiteral("base/numbers/N.h=#include <string>"),
            QStringLiteral("core/interpretation/C.h=#include \"numbers/N.h\"|#include <QString>"),
            QStringLiteral(
                "core/reporting/R.cpp=#include \"interpretation/C.h\"|#include <QPainter>"),
            QStringLiteral("gui/mainwindow/V.cpp=#include \"preview/P.h\"|#include <QWidget>"),
            QStringLiteral("gui/preview/P.h=#include \"reporting/R.h\""),
            QStringLiteral("app/main.cpp=#include \"app/A.h\"|#include \"mainwindow/V.h\""),
            QStringLiteral("cli/main.cpp=#include \"cli/C.h\"|#include \"reporting/R.h\""),
        };
        QTest::newRow("each floor on the ones below") << sano << QStringList{};
        QTest::newRow("core includes a window")
            << (QStringList(sano) << QStringLiteral("core/reporting/Q.cpp=#include \"search/S.h\"")
                                  << QStringLiteral("gui/search/S.h="))
            << QStringList{QStringLiteral(
                   "core/reporting/Q.cpp: \"search/S.h\" is on a higher floor (gui over core)")};
        QTest::newRow("ground includes the core")
            << (QStringList(sano) << QStringLiteral(
                                         "base/numbers/M.cpp=#include \"formulation/F.h\"")
                                  << QStringLiteral("core/formulation/F.h="))
            << QStringList{QStringLiteral("base/numbers/M.cpp: \"formulation/F.h\" is on a "
                                          "higher floor (core over base)")};
        QTest::newRow("window includes the program")
            << (QStringList(sano) << QStringLiteral("gui/help/H.cpp=#include \"app/A.h\""))
            << QStringList{QStringLiteral(
                   "gui/help/H.cpp: \"app/A.h\" is on a higher floor (app over gui)")};
        QTest::newRow("core includes a widget header")
            << (QStringList(sano) << QStringLiteral("core/reporting/W.cpp=#include <QTableView>")
                                  << QStringLiteral(
                                         "core/formulation/W.h=#include <QtWidgets/QDialog>"))
            << QStringList{
                   QStringLiteral("core/formulation/W.h: <QtWidgets/QDialog> is a widget header"),
                   QStringLiteral("core/reporting/W.cpp: <QTableView> is a widget header")};
        QTest::newRow("the cli prints without widgets")
            << (QStringList(sano) << QStringLiteral("cli/D.cpp=#include <QPrintDialog>"))
            << QStringList{QStringLiteral("cli/D.cpp: <QPrintDialog> is a widget header")};
        QTest::newRow("Qt on the plain C++ floor")
            << (QStringList(sano) << QStringLiteral("base/evaluator/E.cpp=#include <QString>"))
            << QStringList{
                   QStringLiteral("base/evaluator/E.cpp: <QString> is Qt on a plain C++ floor")};
        QTest::newRow("include without its area")
            << (QStringList(sano) << QStringLiteral("core/reporting/U.cpp=#include \"C.h\""))
            << QStringList{QStringLiteral("core/reporting/U.cpp: \"C.h\" names no area")};
        QTest::newRow("two windows include each other")
            << (QStringList(sano) << QStringLiteral(
                    "gui/preview/Q.cpp=#include \"mainwindow/V.h\""))
            << QStringList{QStringLiteral("include cycle: mainwindow -> preview -> mainwindow")};
        QTest::newRow("a circle of three core areas")
            << (QStringList(sano)
                << QStringLiteral("core/interpretation/X.cpp=#include \"formulation/F.h\"")
                << QStringLiteral("core/formulation/F.cpp=#include \"reporting/R.h\""))
            << QStringList{QStringLiteral(
                   "include cycle: formulation -> reporting -> interpretation -> formulation")};
    }

    void revisar() {
        QFETCH(QStringList, archivos);
        QFETCH(QStringList, fallas);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        escribir(dir.path(), archivos);
        QCOMPARE(plantaDeLaCasa().revisar(dir.path()), fallas);
    }
};

QTEST_GUILESS_MAIN(TstArquitectura)
#include "tst_arquitectura.moc"
