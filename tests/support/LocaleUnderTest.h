#pragma once

#include <QtTest>

#include <clocale>

// The es_CR run only proves something if the C library really switched to it:
// a locale that was never generated leaves "C" in force and every test passes
// for the wrong reason. QCoreApplication has already called setlocale(LC_ALL, "").
inline void verifyLocaleUnderTest() {
    QByteArray name = qgetenv("LC_ALL");
    if (name.isEmpty()) name = "C";
    QCOMPARE(QByteArray(std::setlocale(LC_ALL, nullptr)), name);

    const QByteArray point(std::localeconv()->decimal_point);
    if (name == "C" || name == "POSIX")
        QCOMPARE(point, QByteArray("."));
    else if (name.startsWith("es_CR"))
        QCOMPARE(point, QByteArray(","));
    else
        QFAIL("no expected decimal separator for this LC_ALL");
}
