// Selecting, the selection menu and annotation clicks through the DocumentViewer item, driven by
// mouse and key events in a window.
#include "pdf/documentannotation.h"
#include "pdf/documentviewer.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/registerqmltypes.h"
#include "pdf/viewertexts.h"
#include "qmlwarnings.h"
#include "support/testpdf.h"

#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// Tests selection and markup on a real DocumentViewer shown in a window. initTestCase() writes a
// two-page PDF, builds the QML scene once and loads the file; the test functions then share that
// viewer and its controller. Some send mouse and key events to the window, others call the
// controller directly with viewport points, and both check the controller's state and signals.
// init() resets texts, selection, annotations and warnings before each run, but not the scroll
// offset, so a test that scrolls has to put it back.
const ViewerTexts::Table kEnglish{"Copy", "Highlight", "Underline", "Strikethrough", "Squiggly"};

// A point inside column `column` of line `line` of twoLineContent(). The window is as wide as
// the page at zoom 1, so page points are window points on the first page.
QPoint at(int line, int column, double fraction = 0.5) {
    // Columns are 12 points wide and start at x = 72; y lies 5 above 92 or 122. For example at(0,
    // 4, 0.2) is x = 72 + 12 * 4.2 = 122.4, y = 87, rounded to (122, 87). A fraction of 0.2 falls
    // in the left part of a character and 0.8 in the right part, so a drag from 0.2 to 0.8 takes
    // in the characters at both ends.
    return QPointF(72 + 12 * (column + fraction), (line == 0 ? 92 : 122) - 5).toPoint();
}

}  // namespace

class TestViewerSelection : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order: the QML objects in m_root go first, then the window
    // that shows them, then the engine that made them. Keep the engine, window and root declared
    // in this order.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QObject> m_root;
    // Not owned: this and m_controller point to objects that m_root's QML scene created, and are
    // valid only as long as m_root lives.
    DocumentViewer *m_viewer = nullptr;
    DocumentViewerController *m_controller = nullptr;
    kelvora::testing::WarningTrap m_warnings;

    // Goes by way of the midpoint, so the viewer sees two moves with the button down before the
    // release.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(m_window.get(), (from + to) / 2);
        QTest::mouseMove(m_window.get(), to);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, to);
    }

    // Finds an entry by its objectName and gives null while there is no menu or no such entry.
    // Tests that use the result unchecked first wait for the menu to be visible.
    QObject *menuItem(const char *name) const {
        return m_viewer->selectionMenu() ? m_viewer->selectionMenu()->findChild<QObject *>(name) : nullptr;
    }

    // Clicks a menu entry where it is drawn.
    void clickMenuItem(const char *name) {
        // A failed check here leaves only this helper; the calling test runs on, though it is
        // already marked as failed.
        auto *item = qobject_cast<QQuickItem *>(menuItem(name));
        QVERIFY(item);
        // An entry that has not been laid out has no width, and its computed centre would then lie
        // on its edge.
        QTRY_VERIFY(item->isVisible() && item->width() > 0);
        // Scene coordinates are window coordinates, which is what mouseClick() takes, wherever the
        // entry sits in the item tree.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath("lines.pdf");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makePdf({TestPage{612, 792, 0, twoLineContent()}, TestPage{612, 792, 0, twoLineContent()}}));
        // Closing writes out what is still buffered, so the viewer finds the whole file at this
        // path.
        file.close();

        // Has to come before the component is compiled, since its QML imports Kelvora.Pdf.
        registerQmlTypes();
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import Kelvora.Pdf
            Item {
                width: 612; height: 500
                DocumentViewerController { id: controller; objectName: "controller" }
                DocumentViewer { objectName: "viewer"; anchors.fill: parent; controller: controller }
            })",
                          QUrl());
        m_root.reset(component.create());
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_viewer = m_root->findChild<DocumentViewer *>("viewer");
        m_controller = m_viewer->controller();
        m_window = std::make_unique<QQuickWindow>();
        // The width equals the page's 612 points, which at() relies on. The height of 500 is less
        // than a page's 792, which leaves the view something to scroll.
        m_window->resize(612, 500);
        // This sets only the visual parent; m_root still owns the item.
        qobject_cast<QQuickItem *>(m_root.get())->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The spy has to exist before setSource() starts the load, or it could miss the signal.
        QSignalSpy loaded(m_controller, &ViewerController::documentLoaded);
        m_viewer->setSource(path);
        QVERIFY(loaded.wait(10000));
    }

    void init() {
        // Undoes the other languages that menuShowsTheTextsItIsGiven() leaves behind.
        ViewerTexts::setTexts(kEnglish);
        m_controller->clearSelection();
        for (ViewerAnnotation *annotation : m_controller->annotationList())
            m_controller->deleteAnnotation(annotation);
        // Cleared last, so warnings raised by the resetting above do not count against the coming
        // test.
        m_warnings.clear();
    }

    // Runs after each test function and data row, so a warning fails the run that caused it.
    void cleanup() { QCOMPARE(m_warnings.warnings(), QStringList()); }

    void dragSelectsAndTheMenuAppearsNextToIt() {
        QSignalSpy text(m_controller, &ViewerController::textSelectionChanged);
        drag(at(0, 4, 0.2), at(1, 18, 0.8));
        QCOMPARE(text.last().at(0).toString(), QString("quick brown fox\njumps over the lazy"));
        // One quad for each of the two lines touched.
        QCOMPARE(m_controller->selectionQuads().size(), 2);
        QTRY_VERIFY(m_viewer->isSelectionMenuVisible());
        const auto *menu = qobject_cast<QObject *>(m_viewer->selectionMenu());
        // The menu's place is measured against the selection's rectangle: its top may be 0 to 20
        // pixels below the bottom edge.
        const QRectF selection = m_controller->selectionViewportRect();
        const double menuY = menu->property("y").toDouble();
        QVERIFY(menuY >= selection.bottom() && menuY <= selection.bottom() + 20);  // just below it
        QCOMPARE(menuItem("selectionMenuCopy")->property("text").toString(), QString("Copy"));
        QCOMPARE(menuItem("selectionMenuSquiggly")->property("text").toString(), QString("Squiggly"));

        // Ctrl+C copies, Escape clears the selection and closes the menu.
        QGuiApplication::clipboard()->clear();
        // The clipboard was emptied just before, so the text compared below has to come from this
        // key press.
        QTest::keyClick(m_window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("quick brown fox\njumps over the lazy"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QCOMPARE(text.last().at(0).toString(), QString());
        QTRY_VERIFY(!m_viewer->isSelectionMenuVisible());
    }

    void doubleClickSelectsAWordAndAClickElsewhereClears() {
        QSignalSpy text(m_controller, &ViewerController::textSelectionChanged);
        // Column 11 of the first line is the "r" of "brown": the word runs from column 10 to 14.
        QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, at(0, 11));
        QCOMPARE(m_controller->selectedText(), QString("brown"));
        QTRY_VERIFY(m_viewer->isSelectionMenuVisible());
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(400, 300));  // blank paper
        QCOMPARE(text.last().at(0).toString(), QString());
        QTRY_VERIFY(!m_viewer->isSelectionMenuVisible());
    }

    void menuEntriesMarkUpTheSelection_data() {
        // A byte array, because clickMenuItem() takes a const char pointer; the fetched copy lives
        // until the test function ends.
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("kind");
        QTest::addRow("highlight") << QByteArray("selectionMenuHighlight") << "HighlightAnnotation";
        QTest::addRow("underline") << QByteArray("selectionMenuUnderline") << "UnderlineAnnotation";
        QTest::addRow("strikethrough") << QByteArray("selectionMenuStrikethrough") << "StrikethroughAnnotation";
        QTest::addRow("squiggly") << QByteArray("selectionMenuSquiggly") << "SquigglyAnnotation";
    }

    void menuEntriesMarkUpTheSelection() {
        QFETCH(QByteArray, item);
        QFETCH(QString, kind);
        QSignalSpy added(m_controller, &ViewerController::annotationAdded);
        QSignalSpy text(m_controller, &ViewerController::textSelectionChanged);
        drag(at(0, 10, 0.2), at(0, 14, 0.8));
        QCOMPARE(m_controller->selectedText(), QString("brown"));
        QTRY_VERIFY(m_viewer->isSelectionMenuVisible());
        clickMenuItem(item.constData());
        QTRY_COMPARE(added.size(), 1);
        auto *annotation = added.at(0).at(0).value<ViewerAnnotation *>();
        QCOMPARE(annotation->kindTypeName(), kind);
        // Marking up through the menu also ends the text selection, which is reported as an empty
        // string.
        QCOMPARE(text.last().at(0).toString(), QString());
        QTRY_VERIFY(!m_viewer->isSelectionMenuVisible());

        // A click on the new annotation selects it.
        QSignalSpy selected(m_controller, &ViewerController::annotationSelected);
        // Column 12 is the "o" of "brown", inside the marked columns 10 to 14.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at(0, 12));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.at(0).at(0).value<ViewerAnnotation *>(), annotation);
        QCOMPARE(m_controller->selectedAnnotation(), annotation);
        // With no text selected, Escape drops the annotation selection instead.
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QVERIFY(!m_controller->selectedAnnotation());
    }

    // The menu shows the texts the application handed over, in the menu's order.
    void menuShowsTheTextsItIsGiven_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addRow("as given first") << QStringList{"Kopieren", "Hervorheben", "Unterstreichen", "Durchstreichen", "Wellenlinie"};
        QTest::addRow("as given later") << QStringList{"Kopyala", "Vurgula", "Altı çizili", "Üstü çizili", "Dalgalı çizgi"};
    }

    void menuShowsTheTextsItIsGiven() {
        QFETCH(QStringList, texts);
        // Set while the viewer already exists, so the menu has to show the texts in force when it
        // opens and not those it was built with. The order is that of kEnglish: copy, highlight,
        // underline, strikethrough, squiggly.
        ViewerTexts::setTexts({texts[0], texts[1], texts[2], texts[3], texts[4]});
        QTest::mouseDClick(m_window.get(), Qt::LeftButton, {}, at(1, 7));
        QTRY_VERIFY(m_viewer->isSelectionMenuVisible());
        QStringList shown;
        for (const char *name : {"selectionMenuCopy", "selectionMenuHighlight", "selectionMenuUnderline",
                                 "selectionMenuStrikethrough", "selectionMenuSquiggly"})
            shown << menuItem(name)->property("text").toString();
        QCOMPARE(shown, texts);
    }

    // Selections from a point on one page to a point on another, either way round.
    void selectionsRunAcrossPages_data() {
        QTest::addColumn<int>("fromPage");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<int>("toPage");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("quadsPerPage");  // pages 1 and 2
        // Column 6 of the second line is the "o" of "over" and column 8 of the first is the "k" of
        // "quick", hence the text expected here.
        QTest::newRow("down to the next page") << 1 << at(1, 6, 0.2) << 2 << at(0, 8, 0.8)
                                               << "over the lazy dog\nThe quick" << QList<int>{1, 1};
        // The same two points swapped: the text still comes in document order, not in the order of
        // the drag.
        QTest::newRow("up to the page before") << 2 << at(0, 8, 0.8) << 1 << at(1, 6, 0.2)
                                               << "over the lazy dog\nThe quick" << QList<int>{1, 1};
        QTest::newRow("whole lines on both") << 1 << at(0, 0, 0.2) << 2 << at(1, 22, 0.8)
                                             << "The quick brown fox\njumps over the lazy dog\nThe quick brown fox\n"
                                                "jumps over the lazy dog" << QList<int>{2, 2};
        // (A negative y: that far below the page's bottom edge.)
        QTest::newRow("into the gap below the page") << 1 << at(1, 6, 0.2) << 1 << QPoint(100, -2)
                                                     << "over the lazy dog" << QList<int>{1, 0};
        // (Page 0: a point of the pane itself, here above the first page.)
        QTest::newRow("above the first page, up to its start") << 1 << at(1, 6, 0.2) << 0 << QPoint(100, -20)
                                                               << "The quick brown fox\njumps " << QList<int>{2, 0};
    }
    void selectionsRunAcrossPages() {
        QFETCH(int, fromPage);
        QFETCH(QPoint, from);
        QFETCH(int, toPage);
        QFETCH(QPoint, to);
        QFETCH(QString, text);
        QFETCH(QList<int>, quadsPerPage);
        // Page points (at zoom 1 on a 612 wide pane) to viewport points of the unscrolled view.
        auto onPage = [&](int page, QPoint point) {
            if (page == 0)
                return QPointF(point);
            const QRectF rect = m_controller->pageRect(page);
            // A y of -2 becomes bottom + 2, two points below the page; other points count from the
            // page's top left corner.
            return point.y() < 0 ? QPointF(rect.left() + point.x(), rect.bottom() - point.y()) : rect.topLeft() + QPointF(point);
        };
        // onPage() reads the page rectangles when it is called, so the scroll has to be settled
        // before the calls below.
        m_controller->scrollToOffset({0, 0});
        QVERIFY(m_controller->beginTextSelection(onPage(fromPage, from)));
        // A point on page 2 lies below the 500 pixel high pane; the controller takes it all the
        // same.
        m_controller->extendTextSelection(onPage(toPage, to));
        QCOMPARE(m_controller->selectedText(), text);
        const auto quads = m_controller->selectionQuadsByPage();
        // value() gives an empty list for a page without quads, which counts as 0.
        QCOMPARE((QList<int>{int(quads.value(1).size()), int(quads.value(2).size())}), quadsPerPage);
        // The first page that holds quads, even for the drag that starts on page 2.
        QCOMPARE(m_controller->selectionPage(), quadsPerPage[0] > 0 ? 1 : 2);
        m_controller->copySelection();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void markupCoversEachPageOfTheSelection() {
        m_controller->scrollToOffset({0, 0});
        QSignalSpy added(m_controller, &ViewerController::annotationAdded);
        QVERIFY(m_controller->beginTextSelection(QPointF(at(1, 6, 0.2))));
        // Column 9 is the space after "quick", and 0.8 takes it in, which is why the text expected
        // for page 2 ends in a space.
        m_controller->extendTextSelection(m_controller->pageRect(2).topLeft() + QPointF(at(0, 9, 0.8)));
        QVERIFY(m_controller->markupSelection(MarkupKind::Underline));
        // One annotation for each page touched, both added before markupSelection() returns.
        QCOMPARE(added.count(), 2);
        // Each page's markup names the text it marks on that page.
        QList<int> pages;
        QStringList texts;
        for (ViewerAnnotation *annotation : m_controller->annotationList()) {
            pages << annotation->pageNumber();
            texts << annotation->selectionTextOrEmpty();
        }
        QCOMPARE(pages, (QList<int>{1, 2}));
        QCOMPARE(texts, (QStringList{"over the lazy dog", "The quick "}));
        QVERIFY(m_controller->selectedText().isEmpty());
    }

    // A drag that leaves the pane at the bottom scrolls it on and takes the next page along.
    void aDragPastTheBottomScrollsAndSelectsOn() {
        m_controller->scrollToOffset({0, 0});
        const QPoint start = at(1, 0, 0.2);
        const QPoint below(300, m_window->height() + 40);
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, start);
        // A first move inside the window gets the drag going before the pointer leaves it.
        QTest::mouseMove(m_window.get(), start + QPoint(0, 100));
        // Below the window, where QTest does not send: the event a window gets while the mouse is grabbed.
        QMouseEvent move(QEvent::MouseMove, below, below, m_window->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        // Only one move is sent, so the scrolling has to carry on by itself while the pointer
        // rests, until the offset reaches its maximum.
        QCoreApplication::sendEvent(m_window.get(), &move);  // then the pointer stays there
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->scrollOffset().y(), m_controller->maxScrollOffset().y(), 20000);
        QMouseEvent release(QEvent::MouseButtonRelease, below, below, m_window->mapToGlobal(below), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_window.get(), &release);
        // The selection starts at column 0 of page 1's second line and ends below the text of page
        // 2, so it holds three lines.
        QCOMPARE(m_controller->selectedText(),
                 QString("jumps over the lazy dog\nThe quick brown fox\njumps over the lazy dog"));
        QCOMPARE(m_controller->selectionQuadsByPage().keys(), (QList<int>{1, 2}));
        QTRY_VERIFY(m_viewer->isSelectionMenuVisible());
        m_controller->clearSelection();
        // init() leaves the offset alone, and at() fits the window only while the view is at the
        // top.
        m_controller->scrollToOffset({0, 0});
    }

    void markupIsDrawnAtOnce() {
        // Wait for sharp pages, mark "quick" in pure blue and look for it on screen.
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer->isRenderComplete(), 20000);
        m_controller->setMarkupDefaultColor(MarkupKind::Highlight, QColor(0, 0, 255));
        QVERIFY(m_controller->selectWordAt(at(0, 6)));
        m_controller->markupSelection(MarkupKind::Highlight);
        m_controller->clearSelection();
        const QPoint probe = at(0, 4, 0.1) + QPoint(0, 8);  // paper inside the quad, below the letters
        auto blueAtProbe = [&] {
            // A grab can have more pixels than the window has points on a dense screen; scaling it
            // back lets the probe be used as it is.
            const QImage image = m_window->grabWindow().scaled(m_window->size());
            const QColor c = image.pixelColor(probe);
            // White paper fails on red and green, black letters fail on blue, so only the blue
            // highlight passes, with some room for blending.
            return c.blue() > 200 && c.red() < 60 && c.green() < 60;
        };
        QTRY_VERIFY_WITH_TIMEOUT(blueAtProbe(), 20000);
    }
};

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // The style has to be set before any Quick Controls are loaded, hence a main() of its own. The
    // test object is made after the application and destroyed before it, as its window and engine
    // need.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    TestViewerSelection test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewerselection.moc"
