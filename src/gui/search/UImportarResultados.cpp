/*
 * Reviews a laboratory results file before any of it is saved, then saves the accepted rows as one
 * unit. leer, called before the dialog is shown, opens the file with Lote::Lector, lists its
 * columns and the field each fills, decides every row, and keeps one FilaRevision per row, with
 * data only for accepted ones. btnImportarClick then walks those rows through one Lote::Guardado,
 * which is either confirmed or undone. It closes the dialog with accept only after a confirmed
 * save, leaving the saved count in guardados_.
 */
#include "search/UImportarResultados.h"

#include "common/Mensajes.h"
#include "lote/ProcesoLote.h"
#include "persistence/UDMCommon.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds the QString from the view's explicit length, so no terminating null is needed.
QString u(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The field a column fills, as the main window captions it.
QString campoDe(const CabecerasLote::Nombre& n) {
    using D = CabecerasLote::Destino;
    // Numero columns take the caption of their entry field; a destination outside the switch gives
    // an empty caption.
    switch (n.destino) {
    case D::Propietario:
        return QStringLiteral("Propietario");
    case D::Lote:
        return QStringLiteral("Lote");
    case D::Finca:
        return QStringLiteral("Finca");
    case D::Provincia:
        return QStringLiteral("Provincia");
    case D::Canton:
        return QStringLiteral("Cantón");
    case D::Distrito:
        return QStringLiteral("Distrito");
    case D::Fecha:
        return QStringLiteral("Fecha de muestreo");
    case D::Numero:
        return u(Campos::de(n.entrada).etiqueta);
    case D::Formula:
        return QStringLiteral("Fórmula (N-P2O5-K2O-MgO-B2O3)");
    case D::ConUrea:
        return QStringLiteral("Fuente de nitrógeno (urea)");
    }
    return {};
}

// Every review table is read-only, selects whole rows, and sizes its rows from the font height
// plus six pixels.
QTableWidget* tabla(const char* nombre, const QStringList& titulos) {
    auto* t = new QTableWidget(0, int(titulos.size()));
    t->setObjectName(QLatin1String(nombre));
    t->setHorizontalHeaderLabels(titulos);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
    return t;
}

// Appends one row at the end, one item per text, in column order.
void agregarFila(QTableWidget* t, const QStringList& textos) {
    const int f = t->rowCount();
    t->insertRow(f);
    for (int c = 0; c < textos.size(); ++c)
        t->setItem(f, c, new QTableWidgetItem(textos[c]));
}

// Joins the notes with "; ", prefixing each with its column when it has one: notes (pH, fuera de
// rango) and (empty, sin fecha) give "pH: fuera de rango; sin fecha".
QString motivos(const QList<Lote::Nota>& notas) {
    QStringList r;
    for (const Lote::Nota& n : notas)
        r << (n.columna.isEmpty() ? n.motivo : n.columna + QStringLiteral(": ") + n.motivo);
    return r.join(QStringLiteral("; "));
}

} // namespace

TfrmImportarResultados::TfrmImportarResultados(TDMCommon& dm, QWidget* parent)
    : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("frmImportarResultados"));
    setWindowTitle(QStringLiteral("Importar Resultados"));
    resize(760, 520);

    lblArchivo = new QLabel;
    lblArchivo->setObjectName(QStringLiteral("lblArchivo"));
    lblArchivo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDialecto = new QLabel;
    lblDialecto->setObjectName(QStringLiteral("lblDialecto"));
    lblResumen = new QLabel;
    lblResumen->setObjectName(QStringLiteral("lblResumen"));

    cxgColumnas = tabla("cxgColumnas", {QStringLiteral("Columna del archivo"),
                                        QStringLiteral("Campo"), QStringLiteral("Observación")});
    cxgFilas = tabla("cxgFilas",
                     {QStringLiteral("Línea"), QStringLiteral("Propietario"),
                      QStringLiteral("Lote"), QStringLiteral("Fecha"), QStringLiteral("Estado")});

    auto* grupoColumnas = new QGroupBox(QStringLiteral("Columnas"));
    (new QVBoxLayout(grupoColumnas))->addWidget(cxgColumnas);
    auto* grupoFilas = new QGroupBox(QStringLiteral("Filas"));
    (new QVBoxLayout(grupoFilas))->addWidget(cxgFilas);
    auto* division = new QSplitter(Qt::Vertical);
    division->addWidget(grupoColumnas);
    division->addWidget(grupoFilas);
    division->setStretchFactor(1, 2);

    auto* botones = new QDialogButtonBox;
    btnImportar = botones->addButton(QStringLiteral("&Importar"), QDialogButtonBox::AcceptRole);
    btnImportar->setObjectName(QStringLiteral("btnImportar"));
    QPushButton* cancelar =
        botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole);
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    // Importing is a choice, never what Enter does by accident.
    btnImportar->setAutoDefault(false);
    cancelar->setDefault(true);
    connect(btnImportar, &QPushButton::clicked, this, &TfrmImportarResultados::btnImportarClick);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto* v = new QVBoxLayout(this);
    v->addWidget(lblArchivo);
    v->addWidget(lblDialecto);
    v->addWidget(division, 1);
    v->addWidget(lblResumen);
    v->addWidget(botones);
}

// Returns the reader's error message when the file can't be opened, leaving labels and tables
// empty; an empty string means the review was filled.
QString TfrmImportarResultados::leer(const QString& ruta) {
    Lote::Lector lector;
    if (const QString e = lector.abrir(ruta); !e.isEmpty()) return e;

    lblArchivo->setText(QStringLiteral("Archivo: %1").arg(QDir::toNativeSeparators(ruta)));
    // Shows the dialect the reader settled on; a tab delimiter is named in words because it would
    // show as blank space.
    lblDialecto->setText(
        QStringLiteral("Separador decimal: \"%1\"   Codificación: %2   Delimitador: %3")
            .arg(QString(QLatin1Char(lector.decimal())), Lote::nombre(lector.codificacion()),
                 lector.delimitador() == '\t'
                     ? QStringLiteral("tabulador")
                     : QStringLiteral("\"%1\"").arg(QLatin1Char(lector.delimitador()))));

    for (const Lote::Columna& c : lector.columnas()) {
        QStringList notas;
        for (const Lote::Nota& n : lector.notasCabecera())
            if (n.columna == c.titulo) notas << n.motivo;
        // Header notes naming this column are joined first; an unknown column, or a used one with
        // a unit, then replaces them with its own observation.
        QString observacion = notas.join(QStringLiteral("; "));
        if (!c.destino)
            observacion = QStringLiteral("ignorada: el programa no la conoce");
        else if (c.usada && !c.unidad.isEmpty())
            observacion = QStringLiteral("unidad %1").arg(c.unidad);
        agregarFila(cxgColumnas,
                    {c.titulo, c.destino ? campoDe(*c.destino) : QStringLiteral("—"), observacion});
    }
    // What the header lacks altogether (a required analyte) refuses every row.
    for (const Lote::Nota& n : lector.notasCabecera()) {
        // A note belongs to a column only when its column text equals a title in the file; any
        // other note gets its own row, with a dash for the file column and the note's column as
        // the field.
        bool deColumna = false;
        for (const Lote::Columna& c : lector.columnas())
            deColumna = deColumna || c.titulo == n.columna;
        if (!deColumna) agregarFila(cxgColumnas, {QStringLiteral("—"), n.columna, n.motivo});
    }

    // Rejections and replacements are counted only for this review, while aceptadas_ is a member
    // because btnImportarClick uses it as the progress maximum.
    qint64 rechazadas = 0, reemplazos = 0;
    const Lote::Opciones opciones;
    Lote::Fila f;
    while (lector.siguiente(f)) {
        FilaRevision r;
        r.linea = f.linea;
        QString estado;
        // Only accepted rows get datos; rejected and replaced rows still go into filas_ for
        // display, but saving skips them.
        switch (Lote::decidir(f, true)) {
        case Lote::Estado::Rechazada:
            ++rechazadas;
            estado = QStringLiteral("Rechazada: ") + motivos(f.notas);
            break;
        case Lote::Estado::Reemplazada:
            estado = QStringLiteral("No se importa: la línea %1 tiene la misma fecha, propietario "
                                    "y lote")
                         .arg(f.reemplazadaPor);
            break;
        case Lote::Estado::Aceptada: {
            ++aceptadas_;
            r.datos = Lote::datosDe(f, opciones);
            std::optional<DatosAnalisis> guardado;
            // A failed lookup doesn't reject the row: it stays accepted and the message is only
            // added to its state.
            const Resultado existe = analisisReemplazado(dm_, *r.datos, guardado);
            estado = QStringLiteral("Aceptada");
            if (!existe.ok()) {
                estado += QStringLiteral(" (no se pudo consultar la base: %1)").arg(existe.mensaje);
            } else if (guardado) {
                ++reemplazos;
                estado += QStringLiteral("; reemplaza un análisis guardado");
            }
            if (!f.notas.isEmpty()) estado += QStringLiteral(" (%1)").arg(motivos(f.notas));
            break;
        }
        }
        agregarFila(cxgFilas,
                    {QString::number(f.linea), f.Propietario, f.Lote,
                     f.Fecha.isValid() ? f.Fecha.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                     estado});
        filas_.push_back(std::move(r));
        // A fresh Fila for each read, so the notes and fields of one line never carry into the
        // next.
        f = Lote::Fila{};
    }
    cxgColumnas->resizeColumnsToContents();
    cxgFilas->resizeColumnsToContents();
    lblResumen->setText(
        QStringLiteral("%1 filas aceptadas, %2 rechazadas; %3 reemplazan análisis guardados.")
            .arg(aceptadas_)
            .arg(rechazadas)
            .arg(reemplazos));
    // With no accepted row there is nothing to save, so the import button stays disabled.
    btnImportar->setEnabled(aceptadas_ > 0);
    return {};
}

void TfrmImportarResultados::btnImportarClick() {
    Lote::Guardado guardado(dm_);
    // When the save can't begin, nothing has been written and the dialog stays open.
    if (const Resultado r = guardado.empezar(); !r.ok()) {
        MensajeError(r.mensaje);
        return;
    }
    // The maximum is the accepted count, which equals the rows with datos, so the bar reaches its
    // end right after the last save.
    QProgressDialog avance(QStringLiteral("Guardando los análisis…"), QStringLiteral("Cancelar"), 0,
                           int(aceptadas_), this);
    avance.setObjectName(QStringLiteral("dlgAvance"));
    avance.setWindowTitle(QStringLiteral("Importar Resultados"));
    avance.setWindowModality(Qt::WindowModal);
    // Window-modal and shown at once, so the cancel button is available from the first row.
    avance.setMinimumDuration(0);
    // A cancel at the last row still counts: nothing resets it.
    avance.setAutoReset(false);
    avance.setAutoClose(false);
    avance.setValue(0);
    int hechas = 0;
    for (const FilaRevision& f : filas_) {
        if (!f.datos) continue;
        // A failed save stops the loop; what follows depends on fallido, checked before and after
        // confirmar.
        if (!guardado.guardar(*f.datos, f.linea)) break;
        avance.setValue(++hechas);
        // The cancel button is heard after every row, the first included.
        QCoreApplication::processEvents();
        if (avance.wasCanceled()) {
            // Cancelling undoes every row saved so far, leaves guardados_ unset and keeps the
            // dialog open.
            guardado.deshacer();
            MensajeInformacion(QStringLiteral(
                "Importación cancelada: no se guardó ningún análisis; la base de datos quedó "
                "como estaba."));
            return;
        }
    }
    // fallido is read again after confirmar, so a failing commit reaches the same error message as
    // a failing row.
    if (!guardado.fallido()) guardado.confirmar();
    if (guardado.fallido()) {
        MensajeError(QStringLiteral("No se guardó ningún análisis; la base de datos quedó como "
                                    "estaba.\n\n%1")
                         .arg(guardado.fallo()));
        return;
    }
    // guardados_ is set only after a confirmed save, just before accept closes the dialog.
    guardados_ = guardado.guardados();
    accept();
}
