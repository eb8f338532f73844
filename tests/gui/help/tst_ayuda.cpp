/*
 * Tests the help viewer that mostrarAyuda opens. With or without a parent there is one TfrmAyuda
 * window at a time. It opens at the manual's contents and is reused when asked for again. Every
 * page under qrc:/manual is reachable from index.html through links to existing pages, anchors and
 * stylesheets. A mouse click and the back, forward and contents actions move the browser as a
 * reader expects. Helpers find viewers among all application widgets and read links and anchor
 * names from a QTextDocument's character formats; init turns the browser's missing-document
 * warning into a failure, and cleanup deletes any viewer left over, so each test starts with none.
 */
#include "help/Ayuda.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// Scans every application widget for TfrmAyuda instances, so tests can count viewers and see one
// vanish after it closes without keeping a pointer to it.
QList<TfrmAyuda*> visores() {
    QList<TfrmAyuda*> lista;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* a = qobject_cast<TfrmAyuda*>(w)) lista.append(a);
    return lista;
}

// The links of a page as the browser took them from the HTML.
struct Enlace {
    // The href exactly as written in the page, usually relative, such as "formulas.html".
    QString href;
    // Document position of the first character of the linked fragment, used to place a mouse click
    // on the link.
    int posicion;
};
// Walks every fragment of every block; each fragment with an anchor format and a non-empty href is
// one entry, so a link whose text spans several fragments is listed once per fragment.
QList<Enlace> enlaces(const QTextDocument* doc) {
    QList<Enlace> lista;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat formato = f.charFormat();
            if (formato.isAnchor() && !formato.anchorHref().isEmpty())
                lista.append({formato.anchorHref(), f.position()});
        }
    return lista;
}

// Collects every anchor name set on any fragment, which are the targets a "#fragment" link can
// jump to; repeated names collapse in the set.
QSet<QString> anclas(const QTextDocument* doc) {
    QSet<QString> nombres;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            for (const QString& n : it.fragment().charFormat().anchorNames())
                nombres.insert(n);
    return nombres;
}

// Builds the URL the browser's source() is compared with, e.g. "index.html" gives
// qrc:/manual/index.html.
QUrl pagina(const QString& nombre) {
    return QUrl(QStringLiteral("qrc:/manual/") + nombre);
}

} // namespace

class TstAyuda : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // A page the browser cannot find is only a warning; here it fails.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No document for")));
    }
    // Deletes every viewer still alive, parented or not, so the next test's viewer count starts
    // from zero.
    void cleanup() { qDeleteAll(visores()); }

    // The viewer must open as its own window both over a shown main window and with no parent at
    // all.
    void abreEnElContenidoYReutilizaElVisor_data() {
        QTest::addColumn<bool>("conPrincipal");
        QTest::newRow("sobre la ventana principal") << true;
        QTest::newRow("sin ventana principal") << false;
    }
    void abreEnElContenidoYReutilizaElVisor() {
        QFETCH(bool, conPrincipal);
        // Stays null in the second row, so mostrarAyuda gets nullptr and the viewer must end up
        // without a parent.
        std::unique_ptr<QWidget> principal;
        if (conPrincipal) {
            principal = std::make_unique<QWidget>();
            principal->show();
        }

        mostrarAyuda(principal.get());
        QCOMPARE(visores().size(), 1);
        TfrmAyuda* ayuda = visores().first();
        QCOMPARE(ayuda->objectName(), QStringLiteral("frmAyuda"));
        QCOMPARE(ayuda->windowTitle(), QStringLiteral("Ayuda - Dictagro V8"));
        QVERIFY(ayuda->isVisible());
        QVERIFY(ayuda->isWindow());
        // Although it is a window (checked just above), it is still owned by the given parent, or
        // has none when that is null.
        QCOMPARE(ayuda->parentWidget(), principal.get());
        QCOMPARE(ayuda->txbManual->source(), pagina(QStringLiteral("index.html")));
        // The title comes from the page's own HTML title, so this also proves the page loaded.
        QCOMPARE(ayuda->txbManual->documentTitle(), QStringLiteral("Manual de Dictagro V8"));
        QVERIFY(ayuda->txbManual->toPlainText().contains(QStringLiteral("Contenido")));

        // Asked again while reading another page: the same viewer, back at the contents.
        ayuda->txbManual->setSource(pagina(QStringLiteral("formulas.html")));
        // Minimizing first checks that a repeated request also restores the window, not only
        // resets its page.
        ayuda->showMinimized();
        mostrarAyuda(principal.get());
        // Comparing the whole list, not just its size, proves the very same object was reused.
        QCOMPARE(visores(), QList<TfrmAyuda*>{ayuda});
        QCOMPARE(ayuda->txbManual->source(), pagina(QStringLiteral("index.html")));
        QVERIFY(!ayuda->isMinimized());

        // Once closed it is gone, and the next request opens a new one.
        ayuda->close();
        // The viewer disappears only once the event loop has run after close, so the check is
        // retried until then.
        QTRY_VERIFY(visores().isEmpty());
        mostrarAyuda(principal.get());
        QCOMPARE(visores().size(), 1);
    }

    // Breadth-first walk from index.html. Every page needs a title and at least one link. Each
    // link must resolve inside qrc to an existing file and, if it has a fragment, to an existing
    // anchor. Each stylesheet named in a link tag must exist. In the end the pages reached must
    // equal all .html files in :/manual.
    void enlacesLlevanAPaginasExistentes() {
        const QStringList paginas =
            QDir(QStringLiteral(":/manual")).entryList({QStringLiteral("*.html")}, QDir::Files);
        QVERIFY(paginas.contains(QStringLiteral("index.html")));

        // Walk the manual from its contents the way a reader can.
        QTextBrowser origen;
        QTextBrowser destino;
        QSet<QString> alcanzadas{QStringLiteral("index.html")};
        QStringList pendientes{QStringLiteral("index.html")};
        // Stylesheets are not anchors in the parsed document, so they are found in the raw HTML;
        // capture 1 is the href of any link tag.
        const QRegularExpression hojaDeEstilo(QStringLiteral("<link[^>]*href=\"([^\"]+)\""));
        while (!pendientes.isEmpty()) {
            const QString nombre = pendientes.takeFirst();
            origen.setSource(pagina(nombre));
            QVERIFY2(!origen.documentTitle().isEmpty(), qPrintable(nombre));
            const QList<Enlace> lista = enlaces(origen.document());
            QVERIFY2(!lista.isEmpty(),
                     qPrintable(nombre + QStringLiteral(" no lleva a ninguna parte")));
            for (const Enlace& e : lista) {
                const QString que = nombre + QStringLiteral(" -> ") + e.href;
                // Resolving against the page's own URL turns "formulas.html" into
                // qrc:/manual/formulas.html; a link to another scheme fails the next check.
                const QUrl url = origen.source().resolved(QUrl(e.href));
                QCOMPARE(url.scheme(), QStringLiteral("qrc"));
                // QFile reaches resources through the ':' prefix, so the path
                // /manual/formulas.html becomes :/manual/formulas.html.
                const QString archivo = QStringLiteral(":") + url.path();
                QVERIFY2(QFile::exists(archivo), qPrintable(que));
                // Pages are keyed by bare file name, the same form pagina() takes and entryList
                // returns.
                const QString siguiente = QFileInfo(archivo).fileName();
                if (url.hasFragment()) {
                    destino.setSource(pagina(siguiente));
                    QVERIFY2(anclas(destino.document()).contains(url.fragment()), qPrintable(que));
                }
                // Each page is queued only the first time it is reached, so links back and forth
                // between pages still end the walk.
                if (!alcanzadas.contains(siguiente)) {
                    alcanzadas.insert(siguiente);
                    pendientes.append(siguiente);
                }
            }
            QFile html(QStringLiteral(":/manual/") + nombre);
            QVERIFY(html.open(QIODevice::ReadOnly));
            auto it = hojaDeEstilo.globalMatch(QString::fromUtf8(html.readAll()));
            while (it.hasNext()) {
                const QString hoja = it.next().captured(1);
                QVERIFY2(QFile::exists(QStringLiteral(":/manual/") + hoja),
                         qPrintable(nombre + QStringLiteral(" -> ") + hoja));
            }
        }
        // No page of the manual is out of the reader's reach.
        QCOMPARE(alcanzadas, QSet<QString>(paginas.begin(), paginas.end()));
    }

    // Drives the viewer as a user does: a real mouse click on a contents link, then the toolbar
    // actions found by object name, then Escape.
    void navegarConElRatonYLaBarra() {
        mostrarAyuda(nullptr);
        TfrmAyuda* ayuda = visores().first();
        QTextBrowser* b = ayuda->txbManual;
        // cursorRect and the click need a shown, laid-out viewport, so the window must be exposed
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(ayuda));

        // Click the contents' entry for formula generation.
        int posicion = -1;
        for (const Enlace& e : enlaces(b->document()))
            if (e.href == QStringLiteral("formulas.html")) posicion = e.posicion;
        QVERIFY(posicion >= 0);
        QTextCursor cursor(b->document());
        // One character past the link's start lands inside its text, so the rectangle's centre is
        // over the link and not on its boundary with the text before it.
        cursor.setPosition(posicion + 1);
        const QPoint punto = b->cursorRect(cursor).center();
        // The link must be visible without scrolling; a click outside the viewport would hit
        // nothing.
        QVERIFY(b->viewport()->rect().contains(punto));
        QTest::mouseClick(b->viewport(), Qt::LeftButton, {}, punto);
        QCOMPARE(b->source(), pagina(QStringLiteral("formulas.html")));

        auto accion = [ayuda](const char* nombre) {
            QAction* a = ayuda->findChild<QAction*>(QLatin1StringView(nombre));
            return a;
        };
        // Back is enabled only because the click above created history.
        QVERIFY(accion("ALAtras")->isEnabled());
        accion("ALAtras")->trigger();
        QCOMPARE(b->source(), pagina(QStringLiteral("index.html")));
        accion("ALAdelante")->trigger();
        QCOMPARE(b->source(), pagina(QStringLiteral("formulas.html")));
        accion("ALContenido")->trigger();
        QCOMPARE(b->source(), pagina(QStringLiteral("index.html")));

        // Escape sent to the browser closes the whole viewer, which then disappears from the
        // widget list.
        QTest::keyClick(b, Qt::Key_Escape);
        QTRY_VERIFY(visores().isEmpty());
    }
};

QTEST_MAIN(TstAyuda)
#include "tst_ayuda.moc"
