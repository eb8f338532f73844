// The typing rules of the numeric inputs, without a widget.

#include "LocaleUnderTest.h"
#include "interpretation/EntradaNumerica.h"

#include <QtTest>

#include <cmath>
#include <string>

class TstEntradaNumerica : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every row; the rows below, such as the comma rejected in "0,35", expect the
    // locale that verifyLocaleUnderTest checks.
    void initTestCase() { verifyLocaleUnderTest(); }

    // Each row gives the text after a keystroke, the decimals the field allows, the text before it
    // (a null QString when there is none) and the expected verdict. Partial texts such as "" and
    // "." pass as steps toward a number, and a lone "-" fails because no input takes a negative
    // value.
    void aceptable_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("decimales");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<bool>("acepta");
        QTest::newRow("empty") << QStringLiteral("") << 2 << QString() << true;
        QTest::newRow("lone sign: no input is negative")
            << QStringLiteral("-") << 2 << QString() << false;
        QTest::newRow("lone point") << QStringLiteral(".") << 2 << QString() << true;
        QTest::newRow("two decimals in K") << QStringLiteral("0.35") << 2 << QString() << true;
        QTest::newRow("third decimal in K") << QStringLiteral("0.355") << 2 << QString() << false;
        QTest::newRow("separator in production") << QStringLiteral("40.") << 0 << QString() << true;
        QTest::newRow("decimal digit in production")
            << QStringLiteral("40.5") << 0 << QString() << false;
        QTest::newRow("negative") << QStringLiteral("-3.5") << 1 << QString() << false;
        QTest::newRow("negative zero") << QStringLiteral("-0") << 0 << QString() << false;
        QTest::newRow("second point") << QStringLiteral("1.2.3") << 2 << QString() << false;
        QTest::newRow("sign inside") << QStringLiteral("1-2") << 2 << QString() << false;
        QTest::newRow("letter") << QStringLiteral("4a") << 2 << QString() << false;
        QTest::newRow("comma left over") << QStringLiteral("0,35") << 2 << QString() << false;
        QTest::newRow("blank") << QStringLiteral("1 2") << 2 << QString() << false;
        QTest::newRow("exponent typed") << QStringLiteral("1e5") << 2 << QString() << false;
        // A typed "1e5" fails while "1.25E-5" passes with only 2 decimals allowed, because this is
        // the exponent form the program writes itself.
        QTest::newRow("program's exponent form")
            << QStringLiteral("1.25E-5") << 2 << QString() << true;
        // The previous text "0.123456789" has 9 decimals, so a text with those same 9 decimals
        // passes though decimales is 1, and a tenth decimal fails.
        QTest::newRow("program's digits: a digit before the point")
            << QStringLiteral("10.123456789") << 1 << QStringLiteral("0.123456789") << true;
        QTest::newRow("program's digits: one more decimal")
            << QStringLiteral("0.1234567891") << 1 << QStringLiteral("0.123456789") << false;
        // Four hundred nines lie beyond the largest double, about 1.8e308, so the text fails even
        // though it has no decimals.
        QTest::newRow("too many digits for a double")
            << QString(400, QLatin1Char('9')) << 0 << QString() << false;
    }
    void aceptable() {
        QFETCH(QString, texto);
        QFETCH(int, decimales);
        QFETCH(QString, anterior);
        QFETCH(bool, acepta);
        QCOMPARE(EntradaNumerica::aceptable(texto.toStdString(), decimales, anterior.toStdString()),
                 acepta);
    }

    // Valor reads a partial text as the number it stands for so far: "", "-" and "." give 0, "5."
    // gives 5, "-.5" gives -0.5, and text that is no number gives 0 rather than an error.
    void valor_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("valor");
        QTest::newRow("empty reads as 0") << QStringLiteral("") << 0.0;
        QTest::newRow("lone sign") << QStringLiteral("-") << 0.0;
        QTest::newRow("lone point") << QStringLiteral(".") << 0.0;
        QTest::newRow("trailing point") << QStringLiteral("5.") << 5.0;
        QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
        QTest::newRow("negative leading point") << QStringLiteral("-.5") << -0.5;
        QTest::newRow("decimal") << QStringLiteral("0.35") << 0.35;
        QTest::newRow("exponent form") << QStringLiteral("1.25E-5") << 1.25e-5;
        QTest::newRow("not a number") << QStringLiteral("abc") << 0.0;
    }
    void valor() {
        QFETCH(QString, texto);
        QFETCH(double, valor);
        QCOMPARE(EntradaNumerica::Valor(texto.toStdString()), valor);
    }

    // normalizar turns the decimal comma into a point; text without a comma comes back unchanged.
    void normalizar() {
        QCOMPARE(EntradaNumerica::normalizar("0,35"), std::string("0.35"));
        QCOMPARE(EntradaNumerica::normalizar("12"), std::string("12"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no widgets; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstEntradaNumerica)
#include "tst_entradanumerica.moc"
