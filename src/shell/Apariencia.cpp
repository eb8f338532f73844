/*
 * Gives the whole application the Fusion style and a 9-point sans-serif font, preferring
 * Liberation Sans.
 */
#include "Apariencia.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

void AplicarApariencia(QApplication& app) {
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont f(QStringLiteral("Liberation Sans"), 9);
    f.setStyleHint(QFont::SansSerif);
    app.setFont(f);
}
