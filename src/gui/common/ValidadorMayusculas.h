#pragma once

#include <QValidator>

// Turns what is typed or pasted into capitals, as the identification and
// filter texts store their names.
class ValidadorMayusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};
