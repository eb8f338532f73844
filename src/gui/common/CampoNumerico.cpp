/*
 * Numeric line edits of the main window, in two kinds chosen by the decimals count. An input
 * checks each typed key in keyPressEvent against EntradaNumerica::aceptable, while the validator
 * checks edits that bypass that path, such as pastes and deletions. An output ignores its text for
 * its value and keeps the number given to setResultado in valorSalida_. paintEvent draws the
 * display-formatted value in place of the text unless an input has the focus, so the focus
 * handlers repaint whenever the focus changes.
 */
#include "common/CampoNumerico.h"

#include "interpretation/EntradaNumerica.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

namespace {

// Maps "," to "." and refuses what is not a number, whatever way the text
// arrives (a paste, a deletion); the decimals of typed keys are checked as
// they are pressed.
class ValidadorNumerico : public QValidator {
public:
    using QValidator::QValidator;
    // Only Acceptable or Invalid is returned, so QLineEdit drops any edit that fails the check.
    // Negative numbers are refused even when they parse.
    State validate(QString& input, int&) const override {
        input.replace(QLatin1Char(','), QLatin1Char('.'));
        const std::string t = input.toStdString();
        return EntradaNumerica::esNumero(t) && !EntradaNumerica::esNegativo(t) ? Acceptable
                                                                               : Invalid;
    }
};

} // namespace

CampoNumerico::CampoNumerico(const QString& nombre, std::string formato, int decimales,
                             QWidget* parent)
    : QLineEdit(parent), formato_(std::move(formato)), decimales_(decimales) {
    setObjectName(nombre);
    if (esSalida()) {
        setReadOnly(true);
        setFocusPolicy(Qt::NoFocus);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Starts at "0" to match valorSalida_'s initial 0.
        setText(QStringLiteral("0"));
    } else {
        setValidator(new ValidadorNumerico(this));
        setAlignment(Qt::AlignCenter);
        QFont f = font();
        f.setBold(true);
        setFont(f);
    }
}

double CampoNumerico::valor() const {
    // An output's text is the evaluator's result text, so its value is never parsed from it.
    if (esSalida()) return valorSalida_;
    return EntradaNumerica::Valor(text().toStdString());
}

void CampoNumerico::setValor(double v) {
    if (esSalida()) {
        setResultado(NumberText::floatToText(v), v);
        return;
    }
    // Skipping an unchanged value avoids textChanged. Empty text reads as 0, so setValor(0) on an
    // empty field still writes "0".
    if (valor() == v && !text().isEmpty()) return; // not a change: no recalculation
    setText(QString::fromStdString(NumberText::floatToText(v)));
}

void CampoNumerico::setResultado(const std::string& texto, double valor) {
    valorSalida_ = valor;
    QString t = QString::fromStdString(texto);
    // Rewriting only on a difference avoids a needless textChanged.
    if (t != text()) setText(t);
}

QString CampoNumerico::textoMostrado() const {
    if (hasFocus() && !esSalida()) return text();
    return QString::fromStdString(DisplayFormat::formatFloat(formato_, valor()));
}

void CampoNumerico::keyPressEvent(QKeyEvent* e) {
    if (esSalida()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Swallowed: the focus moves to the next control, wrapping at the end.
        focusNextPrevChild(true);
        e->accept();
        return;
    }
    const QString t = e->text();
    // Only printable characters typed without Ctrl or Alt are checked; shortcuts and editing keys
    // pass to QLineEdit unchecked.
    const bool escribe = !t.isEmpty() && t.at(0).isPrint() &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (escribe) {
        QString candidato = text();
        // The candidate is the text as it would be after the key: the selection replaced, or an
        // insertion at the cursor.
        int desde = hasSelectedText() ? selectionStart() : cursorPosition();
        int cuantos = hasSelectedText() ? selectedText().size() : 0;
        candidato.replace(desde, cuantos, t);
        candidato.replace(QLatin1Char(','), QLatin1Char('.'));
        if (!EntradaNumerica::aceptable(candidato.toStdString(), decimales_,
                                        text().toStdString())) {
            QApplication::beep();
            emit rechazado();
            // Accepting the event keeps QLineEdit from inserting the refused character.
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void CampoNumerico::paintEvent(QPaintEvent* e) {
    if (hasFocus() && !esSalida()) {
        QLineEdit::paintEvent(e);
        return;
    }
    // The display format, drawn in the line edit's own frame and margins.
    QPainter p(this);
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
    const TextoAjustado t = textoAjustado();
    const QString ayuda = t.completo ? QString() : textoMostrado();
    // The tooltip is empty while the text fits and is set only on a change.
    if (toolTip() != ayuda) setToolTip(ayuda);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setFont(t.fuente);
    p.drawText(areaTexto(), static_cast<int>(alignment()), t.texto);
}

QRect CampoNumerico::areaTexto() const {
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    const QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
    // Starts from the style's contents rectangle, then removes the text margins and 2 pixels on
    // each side.
    return r.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
}

TextoAjustado CampoNumerico::textoAjustado() const {
    return ajustarTexto(textoMostrado(), font(), areaTexto().width());
}

TextoAjustado ajustarTexto(const QString& texto, const QFont& fuente, int ancho) {
    constexpr qreal kPuntosMinimos = 5.5;
    QFont f = fuente;
    auto cabe = [&](const QFont& x) { return QFontMetrics(x).horizontalAdvance(texto) <= ancho; };
    // A font sized in pixels reports a point size of -1 and is only elided, never shrunk.
    if (f.pointSizeF() > 0) {
        // A 9 pt font shrinks through 8.5, 8.0 and so on down to at most 5.5, where the next step
        // would fall below the floor.
        while (!cabe(f) && f.pointSizeF() - 0.5 >= kPuntosMinimos)
            f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    if (cabe(f)) return {f, texto, true};
    // Eliding at the left keeps the last digits and puts "…" before them.
    return {f, QFontMetrics(f).elidedText(texto, Qt::ElideLeft, ancho), false};
}

void CampoNumerico::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Repaints so the field switches between the raw text and the formatted value.
    update();
}

void CampoNumerico::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    update();
}
