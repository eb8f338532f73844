#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

// The user manual, kept in the resources as HTML, in a window of its own.
class TfrmAyuda : public QWidget {
    Q_OBJECT

public:
    // The manual's table of contents.
    static QUrl contenido();

    explicit TfrmAyuda(QWidget* principal = nullptr);

    // Back to the table of contents.
    void mostrarContenido();

    QTextBrowser* txbManual = nullptr;
};

// "A&yuda" and F1: opens the manual at its table of contents, reusing the
// viewer when one is open.
void mostrarAyuda(QWidget* principal);
