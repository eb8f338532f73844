// Costs in the windows, against a database with prices: the formulas
// window's cost columns, their sorting and "Fórmula de Menor Costo", the main
// window's cost of the three doses, and "Mezcla de Menor Costo".

#include "BaseDePrueba.h"
#include "MensajesGrabados.h"
#include "common/Apariencia.h"
#include "common/CampoNumerico.h"
#include "common/RejillaDatos.h"
#include "costs/CostoFormulas.h"
#include "formulas/UFormulas.h"
#include "formulas/UMezclaMenorCosto.h"
#include "formulas/UParametros.h"
#include "formulation/DisenoFormulas.h"
#include "mainwindow/UFormulador.h"
#include "numbers/DisplayFormat.h"
#include "numbers/NumberText.h"
#include "persistence/CatalogoMateriales.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

void AlAbrirseDialogo(std::function<void(QWidget*)> accion) {
    QTimer::singleShot(0, [accion] {
        QWidget* d = QApplication::activeModalWidget();
        if (!d) {
            AlAbrirseDialogo(accion);
            return;
        }
        accion(d);
    });
}

QPushButton* Boton(QWidget* w, const char* nombre) {
    return w->findChild<QPushButton*>(QLatin1String(nombre));
}

QString Monto(double v) {
    return QString::fromStdString(DisplayFormat::formatFloat(",0.00;-,0.00", v));
}

} // namespace

class TstCostosVentanas : public QObject {
    Q_OBJECT
    std::unique_ptr<BaseDePrueba> base;
    std::unique_ptr<TfrmFormulador> w;
    std::unique_ptr<MensajesGrabados> mensajes;

    // Writes the prices ("Nombre=precio") through the data module.
    void precios(const QStringList& lista) {
        std::vector<Material> c;
        QVERIFY(leerCatalogo(base->dm, c).ok());
        for (const QString& p : lista) {
            const std::string nombre = p.section(u'=', 0, 0).toStdString();
            auto it = std::find_if(c.begin(), c.end(),
                                   [&](const Material& m) { return m.nombre == nombre; });
            QVERIFY(it != c.end());
            it->precio = p.section(u'=', 1).toDouble();
            QVERIFY(guardarMaterial(base->dm, *it).ok());
        }
    }
    void abrir() {
        w = std::make_unique<TfrmFormulador>(&base->dm);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    TfrmFormulas* generar() {
        AlAbrirseDialogo(
            [](QWidget* d) { QTest::mouseClick(Boton(d, "btnAceptar"), Qt::LeftButton); });
        QTest::mouseClick(Boton(w.get(), "btnGenerarFormulas"), Qt::LeftButton);
        return w->findChild<TfrmFormulas*>(QStringLiteral("frmFormulas"));
    }
    PreciosComponentes preciosBase() {
        std::vector<Material> c;
        leerCatalogo(base->dm, c);
        return preciosComponentes(c);
    }

    const QStringList todos{u"Relleno=40"_s,    u"Urea=500"_s,
                            u"KCl=450"_s,       u"KMAG=520"_s,
                            u"DAP=600"_s,       u"Fuente de Boro=1500"_s,
                            u"Kieserita=380"_s, u"Nitrato de Amonio=410"_s};

private slots:
    void initTestCase() { aplicarApariencia(*qApp); }
    void init() {
        base = std::make_unique<BaseDePrueba>();
        QVERIFY(base->abrir());
        mensajes = std::make_unique<MensajesGrabados>();
    }
    void cleanup() {
        if (w) w->confirmarSalida = false;
        w.reset();
        mensajes.reset();
        base.reset();
    }

    // Each candidate shows its cost per tonne and per hectare, as the core
    // computes them from its raw materials and the catalogue's prices.
    void columnasDeCosto() {
        precios(todos);
        abrir();
        TfrmFormulas* f = generar();
        QVERIFY(f);
        QAbstractItemModel* m = f->cxgFC()->model();
        const int tonelada = m->columnCount() - 2, hectarea = m->columnCount() - 1;
        QCOMPARE(m->headerData(tonelada, Qt::Horizontal).toString(), u"₡/t"_s);
        QCOMPARE(m->headerData(hectarea, Qt::Horizontal).toString(), u"₡/ha"_s);
        const PreciosComponentes p = preciosBase();
        QCOMPARE(m->rowCount(), 5);
        for (int i = 0; i < m->rowCount(); ++i) {
            const CostoFormula c = costoFormula(w->MTFormulas->filas()[std::size_t(i)], p);
            QVERIFY(c.tonelada && c.hectarea);
            QCOMPARE(m->index(i, tonelada).data().toString(), Monto(*c.tonelada));
            QCOMPARE(m->index(i, hectarea).data().toString(), Monto(*c.hectarea));
        }
        QVERIFY(f->avisoPrecios().isEmpty());
        QVERIFY(!f->findChild<QLabel*>(u"lblPrecios"_s)->isVisible());
    }

    // A click on the cost caption sorts the candidates by it; applying the
    // top row then applies that candidate, and the lower grid follows it.
    void ordenarYMenorCosto() {
        precios(todos);
        abrir();
        TfrmFormulas* f = generar();
        RejillaDatos* arriba = f->cxgFC();
        QAbstractItemModel* m = arriba->model();
        const int hectarea = m->columnCount() - 1;
        QHeaderView* h = arriba->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(hectarea) + 5, h->height() - 5));
        if (h->sortIndicatorOrder() == Qt::DescendingOrder)
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(hectarea) + 5, h->height() - 5));
        QCOMPARE(h->sortIndicatorSection(), hectarea);
        for (int i = 1; i < m->rowCount(); ++i)
            QVERIFY(m->index(i - 1, hectarea).data(TVistaFormulas::kRolNumero).toDouble() <=
                    m->index(i, hectarea).data(TVistaFormulas::kRolNumero).toDouble());

        const PreciosComponentes p = preciosBase();
        const auto menor = menorCostoHectarea(w->MTFormulas->filas(), p);
        QVERIFY(menor);
        const FilaFormula esperada = w->MTFormulas->filas()[*menor];
        // The cheapest is the top row once sorted, whatever its dose.
        QCOMPARE(m->index(0, 1).data().toString(),
                 QString::fromStdString(DisplayFormat::formatFloat(",0;-,0", esperada.Dosis)));
        arriba->selectRow(1);
        arriba->selectRow(0);
        QCOMPARE(f->cxgRelacion()->currentIndex().row(), int(*menor));

        QTest::mouseClick(Boton(f, "btnFormulaMenorCosto"), Qt::LeftButton);
        QCOMPARE(w->campo(Entrada::FC_K2O)->text(),
                 QString::fromStdString(NumberText::floatToText(esperada.K2O)));
        QCOMPARE(w->campo(Entrada::FC_Nitrogeno)->text(),
                 QString::fromStdString(NumberText::floatToText(esperada.N)));
        // The main window now prices the applied formula's three doses.
        auto* costos = w->findChild<QLabel*>(u"lblCostosDosis"_s);
        const CostoFormula c = costoFormula(esperada, p);
        QVERIFY2(costos->text().startsWith(u"Costo de la fórmula: ₡ "_s + Monto(*c.tonelada) +
                                           u"/t · dosis K2O ₡ "_s),
                 qPrintable(costos->text()));
    }

    // A material a candidate uses without a price leaves its costs empty,
    // and the window names it; "Fórmula de Menor Costo" then says why.
    void faltaUnPrecio() {
        QStringList sinKcl = todos;
        sinKcl.removeAll(u"KCl=450"_s);
        precios(sinKcl);
        abrir();
        TfrmFormulas* f = generar();
        QAbstractItemModel* m = f->cxgFC()->model();
        for (int i = 0; i < m->rowCount(); ++i) {
            QCOMPARE(m->index(i, m->columnCount() - 1).data().toString(), QString());
            QVERIFY(m->index(i, m->columnCount() - 1).data(TVistaFormulas::kRolNumero).isNull());
        }
        QCOMPARE(f->avisoPrecios(), u"Falta el precio de KCl: el costo de las fórmulas que lo "
                                    "usan queda vacío."_s);
        const QString antes = w->campo(Entrada::FC_K2O)->text();
        QTest::mouseClick(Boton(f, "btnFormulaMenorCosto"), Qt::LeftButton);
        QCOMPARE(w->campo(Entrada::FC_K2O)->text(), antes);
        QVERIFY(mensajes->mensajes().value(0).texto.startsWith(u"Ninguna fórmula tiene costo."_s));
        w->campo(Entrada::FC_Nitrogeno)->setValor(18);
        w->campo(Entrada::FC_P2O5)->setValor(5);
        w->campo(Entrada::FC_K2O)->setValor(15);
        QCOMPARE(w->findChild<QLabel*>(u"lblCostosDosis"_s)->text(),
                 u"Costo de la fórmula: falta el precio de KCl."_s);
    }

    // Without any price the window is as before: no cost columns, no line.
    void sinPrecios() {
        abrir();
        TfrmFormulas* f = generar();
        QCOMPARE(f->cxgFC()->model()->columnCount(), 10);
        QVERIFY(w->findChild<QLabel*>(u"lblCostosDosis"_s)->text().isEmpty());
    }

    // "Mezcla de Menor Costo" from the formulas window, on the chosen row's
    // grade: the blend, its cost per tonne beside the recipe's, and the
    // straight materials per hectare for the analysis.
    void mezclaMenorCosto() {
        precios(todos);
        abrir();
        TfrmFormulas* f = generar();
        f->cxgFC()->selectRow(0);
        QString resumen, aporte;
        int filas = -1, filasAporte = -1;
        AlAbrirseDialogo([&](QWidget* d) {
            auto* v = qobject_cast<TfrmMezclaMenorCosto*>(d);
            if (v) {
                resumen = v->resumenMezcla();
                aporte = v->resumenAporte();
                filas = v->tablaMezcla()->rowCount();
                filasAporte = v->tablaAporte()->rowCount();
            }
            d->close();
        });
        QTest::mouseClick(Boton(f, "btnMezclaMenorCosto"), Qt::LeftButton);
        QVERIFY2(resumen.startsWith(u"Costo por tonelada: ₡ "_s), qPrintable(resumen));
        QVERIFY2(resumen.contains(u"Receta de la fórmula: ₡ "_s), qPrintable(resumen));
        QVERIFY(filas >= 3);
        QVERIFY2(aporte.startsWith(u"Costo por hectárea: ₡ "_s), qPrintable(aporte));
        QVERIFY(filasAporte >= 2);
    }

    // The blend never costs more than the recipe it is compared with: the
    // recipe is one of the blends the program considers.
    void mezclaNoSuperaLaReceta() {
        precios(todos + QStringList{u"MAP=650"_s, u"Sulfato de Amonio=300"_s});
        std::vector<Material> c;
        QVERIFY(leerCatalogo(base->dm, c).ok());
        TfrmMezclaMenorCosto::Contexto ctx;
        ctx.catalogo = c;
        ctx.moneda = u"₡"_s;
        TfrmMezclaMenorCosto v(GradosFormula{15, 10, 15, 3, 0.5}, ctx, nullptr);
        const QStringList lineas = v.resumenMezcla().split(u'\n');
        QVERIFY2(lineas.value(1).contains(u"diferencia: ₡ "_s), qPrintable(v.resumenMezcla()));
        QVERIFY2(!lineas.value(1).contains(u"diferencia: ₡ -"_s), qPrintable(v.resumenMezcla()));
    }
};

QTEST_MAIN(TstCostosVentanas)
#include "tst_costosventanas.moc"
