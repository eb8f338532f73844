#pragma once

#include <QDialog>

// The About box: product name, version and what the program is for.
class TfrmAcercaDe : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAcercaDe(QWidget* parent = nullptr);
};

// Shows the About box modally over parent and frees it when it closes.
void mostrarAcercaDe(QWidget* parent);
