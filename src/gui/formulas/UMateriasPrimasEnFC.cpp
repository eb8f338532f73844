/*
 * Builds a fixed-size dialog that shows the raw-material relation columns of the MTMatPri table in
 * one read-only grid. A red sentence from motivoMateriasPrimas appears above the grid, and only
 * when it has text. The blend button is forwarded as mezclaPedida.
 */
#include "formulas/UMateriasPrimasEnFC.h"

#include "common/RejillaDatos.h"
#include "formulation/DisenoFormulas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMateriasPrimasFC::TfrmMateriasPrimasFC(TTablaFormulas* MTMatPri, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmMateriasPrimasFC"));
    // The title is carried by the label inside, not by the window bar.
    setWindowTitle(QString());

    auto* titulo = new QLabel(QStringLiteral("Materias Primas en Fórmula Completa"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    titulo->setFont(f);
    titulo->setAlignment(Qt::AlignCenter);
    titulo->setFixedHeight(30);
    QPalette p = titulo->palette();
    p.setColor(QPalette::WindowText, QColor(128, 0, 0));
    titulo->setPalette(p);

    auto* rejilla = new RejillaDatos(this);
    rejilla->setObjectName(QStringLiteral("cxgMatPri"));
    const auto columnas = DisenoFormulas::relacion();
    rejilla->setModel(new TVistaFormulas(MTMatPri, columnas, rejilla));
    for (int c = 0; c < static_cast<int>(columnas.size()); ++c) {
        rejilla->setColumnWidth(c, columnas[c].ancho);
        rejilla->setColumnHidden(c, columnas[c].oculta);
    }
    rejilla->horizontalHeader()->setDefaultAlignment(
        Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Three lines of wrapped caption plus 6 px.
    rejilla->horizontalHeader()->setMinimumHeight(3 * rejilla->fontMetrics().height() + 6);

    // A fault or a negative filler is said in words, not only as a red number.
    auto* motivo = new QLabel(QString::fromStdString(motivoMateriasPrimas(MTMatPri->filas())));
    motivo->setObjectName(QStringLiteral("lblMotivo"));
    motivo->setWordWrap(true);
    motivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The title's palette is reused with a brighter red.
    p.setColor(QPalette::WindowText, QColor(192, 0, 0));
    motivo->setPalette(p);
    motivo->setVisible(!motivo->text().isEmpty());

    auto* btnMezcla = new QPushButton(QStringLiteral("Mezcla de Menor &Costo"));
    btnMezcla->setObjectName(QStringLiteral("btnMezclaMenorCosto"));
    // Kept off autoDefault, so Enter does not request a blend.
    btnMezcla->setAutoDefault(false);
    connect(btnMezcla, &QPushButton::clicked, this, &TfrmMateriasPrimasFC::mezclaPedida);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(btnMezcla);

    auto* v = new QVBoxLayout(this);
    v->addWidget(titulo);
    v->addWidget(motivo);
    v->addWidget(rejilla, 1);
    v->addLayout(abajo);
    // Suppose the button's hint is 30 px: the base height is 200 + 30 + 6 = 236. The sentence's
    // wrapped height at 533 px, plus 6, is added only when the sentence is shown.
    const int alto = 200 + btnMezcla->sizeHint().height() + 6;
    setMinimumSize(557, alto);
    resize(557, motivo->isVisible() ? alto + motivo->heightForWidth(533) + 6 : alto);
}
