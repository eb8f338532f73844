#pragma once

#include "costs/CostoFormulas.h"
#include "formulation/GeneracionFormulas.h"
#include "formulation/TablaFormulas.h"
#include "interpretation/Campos.h"
#include "interpretation/NivelesSuelo.h"
#include "interpretation/Recalculo.h"
#include "reporting/UQRDictagro.h"

#include <QMainWindow>

#include <array>
#include <span>

class CampoNumerico;
class TfrmFormulas;
class TDMCommon;
class QTimer;
struct DatosAnalisis;
class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QFrame;
class QLabel;
class QTabWidget;
class GraficoAportes;
class QGridLayout;
class QToolBar;
struct CeldaRejilla;

// The main window: the analysis typed in, every recommendation shown at once.
// The fields are built from the declared tables; each change of a numeric
// input reads all inputs into the model, recalculates and writes the outputs.
class TfrmFormulador : public QMainWindow {
    Q_OBJECT
public:
    // The data module is the program's one connection; without it (tests of
    // the interpretation alone) the database buttons are not offered.
    explicit TfrmFormulador(TDMCommon* dm = nullptr, QWidget* parent = nullptr);
    // Stores the identification texts for the next run.
    ~TfrmFormulador() override;

    // The six identification texts are remembered per user under the
    // application's organisation (UbicacionBase::kOrganizacion); without one
    // (tests) they are not.

    // How long typing must pause before the chart of supplies is redrawn.
    static constexpr int kPausaGraficoMs = 150;

    CampoNumerico* campo(Entrada e) const { return entradas_[static_cast<int>(e)]; }
    CampoNumerico* campo(Salida s) const { return salidas_[static_cast<int>(s)]; }

    // The model of the last recalculation (value texts for formula generation).
    const Recalculo& recalculo() const { return R_; }
    // The soil levels of the last recalculation, as the panel shows them.
    const Interpretacion& interpretacionSuelo() const { return suelo_; }
    // The critical levels the soil values are rated against: the database's,
    // or the factory's without one.
    NivelesCriticos nivelesCriticos() const;

    // Closing asks first once the window has been shown; the program turns it
    // off when it closes itself.
    bool confirmarSalida = false;

    // Whether the analysis on screen changed since it was last saved, loaded
    // or cleared; clearing, a transfer and leaving ask before discarding it.
    bool modificado() const { return modificado_; }

    // The analysis as the fields hold it, and writing a stored one back (each
    // number an ordinary value change, so the outputs follow).
    DatosAnalisis analisis() const;
    // Whose analysis it is, for the printed pages.
    Identificacion identificacion() const;
    void trasladarAnalisis(const DatosAnalisis& datos);

    // The candidates of the last generation and the raw materials of the
    // typed formula.
    TTablaFormulas* MTFormulas = nullptr;
    TTablaFormulas* MTMatPri = nullptr;
    // The one record the report reads.
    TMTInt MTInt;
    // A cancelled generation leaves MTFormulas as it was.
    ResultadoGeneracion GenerarFormulas(const ParametrosGeneracion& p);
    // The formulas window, looked up by name; made hidden, and wired to apply
    // its rows here, when there is none.
    TfrmFormulas* ventanaFormulas();
    // The grade with the least filler into the five formula inputs.
    void FormulaSugerida();
    // N, P2O5, K2O, MgO, B into the formula inputs, each an ordinary change.
    void escribirFormula(const GradosFormula& grados);

    // Ends the program 300 ms after the loop starts, without asking.
    QTimer* Timer1 = nullptr;

signals:
    // After every recalculation, with the outputs written.
    void recalculado();

public slots:
    void Validar_Dictagro();
    void btnLimpiarDatosClick();
    void btnGuardarAnalisisClick();
    void btnBuscarAnalisisClick();
    void btnGenerarFormulasClick();
    void btnEvaluarFCClick();
    void ALVistaPreviaExecute();
    void dxChElementosAdicionalesClick();
    // "Mezcla de Menor Costo" for a grade, with the analysis' requirement.
    void abrirMezclaMenorCosto(const GradosFormula& grado);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    QWidget* crearFiltroLocalidad();
    QWidget* crearDictagro();
    QWidget* crearInterpretacion();
    QWidget* crearInterpretacionSuelo();
    // Rates the model's soil values and shows them in the panel.
    void mostrarSuelo();
    // The catalogue's prices, read again (at start and after Configuración).
    void cargarPrecios();
    // The typed formula's cost per hectare at its three doses, when prices are known.
    void mostrarCostos();
    void colocar(QGridLayout* g, QWidget* pnl, std::span<const CeldaRejilla> celdas);
    void crearElementosAdicionales(QGridLayout* g, QWidget* pnl);
    void crearBotonesDictagro(QGridLayout* g);
    void crearBarra();
    void ordenDeTabulacion();
    CampoNumerico* crearEntrada(Entrada e, QWidget* padre);
    CampoNumerico* crearSalida(Salida s, QWidget* padre);

    void Timer1Timer();
    void marcarModificado();
    // True when there is nothing unsaved or the user agrees to lose it.
    bool descartarCambios(const QString& pregunta);

    TDMCommon* dm_;
    Recalculo R_;
    std::array<CampoNumerico*, kNumEntradas> entradas_{};
    std::array<CampoNumerico*, kNumSalidas> salidas_{};
    std::array<QLineEdit*, 6> textos_{}; // Provincia, Cantón, Distrito, Finca, Lote, Propietario
    QDateEdit* cxdeFechaMuestreo = nullptr;
    QPushButton* btnGuardarAnalisis = nullptr;
    QPushButton* btnLimpiarDatos = nullptr;
    QPushButton* btnBuscarAnalisis = nullptr;
    QPushButton* btnGenerarFormulas = nullptr;
    QPushButton* btnEvaluarFC = nullptr;
    QCheckBox* dxChElementosAdicionales = nullptr;
    QCheckBox* dxchkRelleno = nullptr;
    QFrame* pnlElementosAdicionales = nullptr;
    QToolBar* barra_ = nullptr;
    QAction* ALVistaPrevia = nullptr;
    QAction* ALInterpretacionSuelo = nullptr;
    QTabWidget* pgcInterpretacion = nullptr; // the soil panel and the chart
    QFrame* pnlInterpretacionSuelo = nullptr;
    GraficoAportes* grfAportes = nullptr;
    QTimer* relojGrafico_ = nullptr; // the chart's redraw once typing pauses
    std::vector<Material> catalogo_;
    PreciosComponentes precios_;
    QLabel* lblCostosDosis = nullptr;
    std::array<QLabel*, kNumIndicadores> valoresSuelo_{};
    std::array<QLabel*, kNumIndicadores> nivelesSuelo_{};
    Interpretacion suelo_{};
    bool mostrada_ = false;
    bool modificado_ = false;
};
