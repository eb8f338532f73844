#pragma once

#include <QFont>
#include <QLineEdit>
#include <QString>

#include <string>

// How a text is shown in a width: in the font made smaller (not below a
// floor) until it fits, and only then cut at the left with "…", so no digit is
// ever hidden without a sign of it.
struct TextoAjustado {
    QFont fuente;
    QString texto;
    bool completo; // the whole text is shown
};
TextoAjustado ajustarTexto(const QString& texto, const QFont& fuente, int ancho);

// A numeric field of the main window. As an input it takes "." or "," as the
// decimal separator (shown as "."), refuses with a beep a keystroke that would
// leave no number or too many decimals, and moves on with Enter. As an output
// it is read-only, takes no focus and holds the evaluator's result text. Both
// show their value through the field's display format except while the user
// is editing.
class CampoNumerico : public QLineEdit {
    Q_OBJECT
public:
    // decimales < 0 makes an output.
    CampoNumerico(const QString& nombre, std::string formato, int decimales, QWidget* parent);

    bool esSalida() const { return decimales_ < 0; }
    int decimales() const { return decimales_; }

    // The number the field reads as (0 when empty).
    double valor() const;
    // Writes a value with all its digits (up to 15 significant), whatever the
    // decimals allow. An input whose value changes emits textChanged.
    void setValor(double v);
    // Outputs: the result text and the number it holds.
    void setResultado(const std::string& texto, double valor);

    // What the field shows: the display format of the value, or the text
    // being typed while the input has the focus.
    QString textoMostrado() const;
    // And how it is drawn in the field's width when not being edited; a text
    // that does not fit whole also becomes the tooltip.
    TextoAjustado textoAjustado() const;

signals:
    // A keystroke was refused.
    void rechazado();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    QRect areaTexto() const;

    std::string formato_;
    int decimales_;
    double valorSalida_ = 0;
};
