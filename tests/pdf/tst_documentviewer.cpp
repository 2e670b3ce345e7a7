// The Qt Quick item: QML registration, drawing, tiling, device pixel ratio and input.
#include "pdf/documentviewer.h"
#include "pdf/engine/pdfdocument.h"
#include "pdf/registerqmltypes.h"
#include "pdf/scenetiling.h"
#include "qmlwarnings.h"
#include "support/testpdf.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

// Tests share one viewer in a real window and run in the order they stand in. init() resets zoom
// and offset, but not the document: releasedControllerLeavesAnEmptyView() gives it up for good, so
// tests that need the five pages in the shared viewer belong before it.
// destroyedControllerIsDropped() comes later and builds a viewer and a controller of its own.
class TestDocumentViewer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;  // five 612 × 792 pt pages with a black square at x 72..172, y 292..392 from the top
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // create() leaves ownership with the caller and setParentItem() sets only the visual parent,
    // so cleanupTestCase() deletes this. The viewer and the controller below live in its tree and
    // are not deleted separately.
    QObject *m_root = nullptr;
    DocumentViewer *m_viewer = nullptr;
    DocumentViewerController *m_controller = nullptr;
    kelvora::testing::WarningTrap m_warnings;

    // Asks for the state first: when everything is drawn already, no signal would come and the
    // wait would run out. The QVERIFYs return from this helper only, so a calling test carries on
    // after a failure.
    void waitForSharpPages() {
        if (!m_viewer->isRenderComplete()) {
            QSignalSpy complete(m_viewer, &DocumentViewer::renderComplete);
            QVERIFY(complete.wait(20000));
        }
        QVERIFY(m_viewer->isRenderComplete());
    }

    // Gives one pixel for each logical unit: at a ratio of 2 the window yields 1200 × 800 pixels,
    // scaled back to 600 × 400. The fast transformation picks pixels instead of blending them, so
    // colours can be compared exactly.
    QImage grab() {
        m_window->requestUpdate();
        QImage image = m_window->grabWindow();
        // Logical coordinates from here on, whatever the pixel ratio.
        return image.scaled(m_window->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }

    // The pixel delta stays empty, so the viewer has to go by the angle, where 120 is one notch of
    // a usual wheel. sendEvent() returns after delivery, so tests can check the result at once.
    void sendWheel(QPointF position, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWheelEvent event(position, m_window->mapToGlobal(position), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(m_window.get(), &event);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath("five.pdf");
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(makePdf(uniformPages(5)));
        file.close();

        registerQmlTypes();
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import Kelvora.Pdf
            Item {
                width: 600; height: 400
                property alias controller: controller
                DocumentViewerController { id: controller }
                DocumentViewer {
                    objectName: "viewer"
                    anchors.fill: parent
                    controller: controller
                    backgroundColor: "#336699"
                }
            })",
                          QUrl());
        m_root = component.create();
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_viewer = m_root->findChild<DocumentViewer *>("viewer");
        QVERIFY(m_viewer);
        m_controller = m_viewer->controller();
        QVERIFY(m_controller);

        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(600, 400);
        qobject_cast<QQuickItem *>(m_root)->setParentItem(m_window->contentItem());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        QSignalSpy loaded(m_controller, &ViewerController::documentLoaded);
        m_viewer->setProperty("source", QUrl::fromLocalFile(m_path).toString());
        QVERIFY(loaded.wait(10000));
        QCOMPARE(m_controller->viewportSize(), QSizeF(600, 400));
        waitForSharpPages();
    }

    // Runs before each test and data row. The offset comes last, so whatever a change of zoom does
    // to it is undone.
    void init() {
        m_controller->setZoom(1.0);
        m_controller->scrollToOffset({0, 0});
    }

    void drawsPagesOnTheBackground() {
        QImage image = grab();
        const double s = 600.0 / 612;  // zoom 1: the page fills the width
        QVERIFY(qGray(image.pixel(QPointF(122 * s, 342 * s).toPoint())) < 64);  // the square
        QCOMPARE(image.pixelColor(QPointF(500 * s, 100 * s).toPoint()), QColor(Qt::white));

        m_controller->setZoom(0.5);  // a 300 px column centred in 600 px
        waitForSharpPages();
        image = grab();
        QCOMPARE(image.pixelColor(50, 100), QColor("#336699"));
        QCOMPARE(image.pixelColor(300, 100), QColor(Qt::white));
        // A one-pixel edge left of the page: a shade of the background, drawn opaque.
        const int pageLeft = qRound(m_controller->pageRect(1).left() - m_controller->scrollOffset().x());
        const QColor edge = image.pixelColor(pageLeft - 1, 100);
        const QColor background("#336699");
        QVERIFY2(edge != background && std::abs(edge.hue() - background.hue()) <= 2 && edge.value() < background.value(),
                 qPrintable(edge.name()));
        QCOMPARE(image.pixelColor(pageLeft - 3, 100), background);
    }

    // The pieces the background is drawn from: inside the area, clear of every hole and of each
    // other, and together with the holes covering the whole area.
    void backgroundPiecesTileAroundThePages_data() {
        // Holes count only where they lie inside the area, and shared parts only once. In the
        // column the first page shows 90 of its 390 units of height (-300 to 90) and the second
        // 400 - 94 = 306. The overlapping pages share 150 × 10, which is added back after both
        // were subtracted: 240000 - 40000 - 42000 + 1500 = 159500.
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QList<QRectF>>("holes");
        QTest::addColumn<double>("uncovered");
        const QRectF area(0, 0, 600, 400);
        QTest::newRow("no pages") << area << QList<QRectF>{} << 240000.0;
        QTest::newRow("one page inside") << area << QList<QRectF>{{147, 10.5, 306.3, 380.1}} << 240000 - 306.3 * 380.1;
        QTest::newRow("column of two widths, cut by the edges")
            << area << QList<QRectF>{{150, -300, 300, 390}, {100, 94, 400, 500}} << 240000 - 300.0 * 90 - 400.0 * 306;
        QTest::newRow("page wider than the area") << area << QList<QRectF>{{-50, 100, 700, 100}} << 180000.0;
        QTest::newRow("page over everything") << area << QList<QRectF>{{-1, -1, 602, 402}} << 0.0;
        QTest::newRow("overlapping edges") << area << QList<QRectF>{{100, 0, 200, 200}, {150, 190, 200, 210}}
                                           << 240000 - 200.0 * 200 - 200.0 * 210 + 150.0 * 10;
        QTest::newRow("a hole inside another") << area << QList<QRectF>{{100, 0, 300, 100}, {150, 20, 50, 50}}
                                               << 240000 - 300.0 * 100;
        QTest::newRow("outside the area") << area << QList<QRectF>{{0, 500, 600, 100}} << 240000.0;
    }

    void backgroundPiecesTileAroundThePages() {
        QFETCH(QRectF, area);
        QFETCH(QList<QRectF>, holes);
        QFETCH(double, uncovered);
        const QList<QRectF> pieces = rectsAround(area, holes);
        // Rectangles that only touch share no area; the small limit keeps rounding of fractional
        // edges from counting as overlap.
        auto overlap = [](const QRectF &a, const QRectF &b) {
            const QRectF common = a.intersected(b);
            return common.width() > 1e-9 && common.height() > 1e-9;
        };
        double total = 0;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QRectF &piece = pieces[i];
            QVERIFY2(!piece.isEmpty() && area.contains(piece), qPrintable(QString::number(i)));
            for (const QRectF &hole : holes)
                QVERIFY2(!overlap(piece, hole), qPrintable(QString::number(i)));
            for (qsizetype j = i + 1; j < pieces.size(); ++j)
                QVERIFY2(!overlap(piece, pieces[j]), qPrintable(QStringLiteral("%1 and %2").arg(i).arg(j)));
            total += piece.width() * piece.height();
        }
        // This closes the proof: pieces that lie inside the area, off the holes and off each other
        // can add up to the full uncovered area only if they leave no gap.
        QVERIFY2(std::abs(total - uncovered) < 1e-6, qPrintable(QStringLiteral("%1 instead of %2").arg(total).arg(uncovered)));
    }

    void imagesMatchTheDevicePixelRatio() {
        const double dpr = m_window->effectiveDevicePixelRatio();
        qInfo("device pixel ratio %g", dpr);
        const QList<RenderKey> keys = m_viewer->visibleRenderKeys();
        QVERIFY(!keys.isEmpty());
        for (const RenderKey &key : keys) {
            // The key holds the scale in thousandths of a device pixel per point. At zoom 1 and a
            // ratio of 1, 600 / 612 × 1000 = 980.4 becomes 980. Such rounding makes 612 points
            // 599.76 pixels instead of 600, hence the tolerance of one pixel below.
            QCOMPARE(key.scaleMilli, qRound(m_controller->layout().scale() * dpr * 1000));
            const QSizeF onScreen = m_controller->pageRect(key.page + 1).size() * dpr;
            const QSize image = PdfDocument::pixelSize(QSizeF(612, 792), key.scale());
            QVERIFY(std::abs(image.width() - onScreen.width()) <= 1);
            QVERIFY(std::abs(image.height() - onScreen.height()) <= 1);
        }
    }

    void highZoomRendersTiles() {
        m_controller->setZoom(3.0);
        // At a ratio of 1 the view covers x 500 to 1100 and y 900 to 1300 of a page about 1800 ×
        // 2329 pixels in size. It crosses the tile borders at 1024 both ways, so several tiles are
        // needed. The square ends near x 506, well left of the pixel checked last.
        m_controller->scrollToOffset({500, 900});
        waitForSharpPages();
        const QList<RenderKey> keys = m_viewer->visibleRenderKeys();
        QVERIFY(keys.size() > 1);
        for (const RenderKey &key : keys) {
            QVERIFY(key.tile.width() <= DocumentViewer::kTileSize);
            QVERIFY(key.tile.height() <= DocumentViewer::kTileSize);
        }
        // Tiles cover only what is visible, not the whole page.
        const QSize page = PdfDocument::pixelSize(QSizeF(612, 792), keys.first().scale());
        qint64 area = 0;
        for (const RenderKey &key : keys)
            area += qint64(key.tile.width()) * key.tile.height();
        QVERIFY(area < qint64(page.width()) * page.height());
        QVERIFY(qGray(grab().pixel(300, 200)) > 250);  // zoomed into blank paper
    }

    // Sharp images land on the device pixel grid unscaled: the window shows exactly the engine's
    // pixels, across tile seams (the square spans the tile row at 1024 px) and at any pixel ratio.
    void drawsSharpImagesPixelForPixel() {
        m_controller->setZoom(3.0);
        const QRectF page = m_controller->pageRect(1);
        // At a ratio of 1 the view spans 780 to 1180 down the page and holds both the tile border
        // at 1024 and the full height of the square, about 859 to 1153.
        m_controller->scrollToOffset({page.left() + 150, page.top() + 780});
        waitForSharpPages();
        const double dpr = m_window->effectiveDevicePixelRatio();
        m_window->requestUpdate();
        const QImage shot = m_window->grabWindow().convertToFormat(QImage::Format_RGB32);
        const QList<RenderKey> keys = m_viewer->visibleRenderKeys();
        QVERIFY(!keys.isEmpty() && keys.first().page == 0);
        const double scale = keys.first().scale();
        // Turns the page's corner into device pixels, (-150, -780) at a ratio of 1. The visible
        // part (0, 0, 600, 400) moved by minus that corner is (150, 780, 600, 400) in the page's
        // own pixels, the region the engine is asked for.
        const QPointF corner = (page.topLeft() - m_controller->scrollOffset()) * dpr;
        const QPoint origin(qRound(corner.x()), qRound(corner.y()));
        const QRect pagePixels(origin, PdfDocument::pixelSize(QSizeF(612, 792), scale));
        const QRect shown = pagePixels.intersected(shot.rect());
        const QRect inPage = shown.translated(-origin);
        // Makes sure a tile border is in view: 780 / 1024 is 0 and 1179 / 1024 is 1. Without one
        // the test would say nothing about seams.
        QVERIFY(inPage.top() / DocumentViewer::kTileSize != inPage.bottom() / DocumentViewer::kTileSize);
        const QImage expected = PdfDocument::open(m_path)->render(0, scale, inPage);
        int dark = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                const QRgb got = shot.pixel(shown.left() + x, shown.top() + y);
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, the engine drew %4")
                                         .arg(x).arg(y).arg(got, 0, 16).arg(want, 0, 16)));
                dark += qGray(want) < 64;
            }
        QVERIFY(dark > 1000);  // the square is in view, so edges would show a shift
    }

    void wheelScrollsAndControlWheelZoomsAroundThePointer() {
        sendWheel({300, 200}, {0, -120});
        QCOMPARE(m_controller->scrollOffset(), QPointF(0, DocumentViewer::kLineStep));
        sendWheel({300, 200}, {0, 120});
        QCOMPARE(m_controller->scrollOffset(), QPointF(0, 0));

        m_controller->scrollToOffset({0, 500});
        const QPointF pointer(150, 120);
        const auto before = m_viewer->pageAt(pointer);
        QVERIFY(before);
        sendWheel(pointer, {0, 120}, Qt::ControlModifier);
        QCOMPARE(m_controller->zoom(), DocumentViewer::kWheelZoomStep);
        const auto after = m_viewer->pageAt(pointer);
        QVERIFY(after);
        QCOMPARE(after->page, before->page);
        QVERIFY(QLineF(after->point, before->point).length() < 1e-6);

        // Forty notches must be enough to reach each limit, and any left over must not pass it.
        for (int i = 0; i < 40; ++i)
            sendWheel(pointer, {0, -120}, Qt::ControlModifier);
        QCOMPARE(m_controller->zoom(), UserZoom::min);
        for (int i = 0; i < 40; ++i)
            sendWheel(pointer, {0, 120}, Qt::ControlModifier);
        QCOMPARE(m_controller->zoom(), UserZoom::max);
    }

    void keysScrollWhenFocused() {
        m_viewer->forceActiveFocus();
        QVERIFY(m_viewer->hasActiveFocus());
        QTest::keyClick(m_window.get(), Qt::Key_Down);
        QCOMPARE(m_controller->scrollOffset().y(), DocumentViewer::kLineStep);
        QTest::keyClick(m_window.get(), Qt::Key_PageDown);
        // A page step moves 360 of the 400 visible pixels, so a strip of 40 stays in sight. Shift
        // with Space goes back by the same amount.
        QCOMPARE(m_controller->scrollOffset().y(), DocumentViewer::kLineStep + 360);
        QTest::keyClick(m_window.get(), Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(m_controller->scrollOffset().y(), DocumentViewer::kLineStep);
        QTest::keyClick(m_window.get(), Qt::Key_End);
        QCOMPARE(m_controller->scrollOffset().y(), m_controller->maxScrollOffset().y());
        QCOMPARE(m_controller->currentPage(), 5);
        QTest::keyClick(m_window.get(), Qt::Key_Home);
        QCOMPARE(m_controller->scrollOffset().y(), 0.0);
    }

    // A leap draws at once; leaps in quick succession (a fling) draw once the view rests.
    void leapsInQuickSuccessionWaitForTheViewToRest() {
        waitForSharpPages();
        QTest::qWait(200);  // the leap of init() is past
        const auto pageTop = [this](int page) { return QPointF(0, m_controller->pageRect(page).top()); };
        m_controller->scrollToOffset(pageTop(4));
        QVERIFY(m_viewer->isRendering());
        m_controller->scrollToOffset(pageTop(3));  // neither shown nor fetched ahead before
        QVERIFY(!m_viewer->isRendering());
        // Neither drawing nor complete is the state of a view that still waits to rest.
        // waitForSharpPages() then runs the event loop until the delayed drawing is done, and page
        // 3, index 2, has to be what it shows.
        QVERIFY(!m_viewer->isRenderComplete());
        waitForSharpPages();
        QCOMPARE(m_viewer->visibleRenderKeys().first().page, 2);  // zero-based
    }

    void mapsItemPointsToPagePoints() {
        const QVariantMap hit = m_viewer->pagePointAt(QPointF(300, 300));
        // With zoom 1 and offset 0, 300 pixels are 300 × 612 / 600 = 306 points, counted from the
        // page's top left. The page ends at 792 × 600 / 612 = 776.5 pixels, so 3 more lies between
        // the pages.
        QCOMPARE(hit.value("page").toInt(), 1);
        QCOMPARE(hit.value("x").toDouble(), 300 * 612 / 600.0);
        QCOMPARE(hit.value("y").toDouble(), 300 * 612 / 600.0);
        QVERIFY(m_viewer->pagePointAt(QPointF(300, 792 * 600 / 612.0 + 3)).isEmpty());  // the gap
    }

    // Releasing has to clear what was drawn from the document as well: the cached tiles, the keys
    // and the picture itself, whose middle shows background where a page was.
    void releasedControllerLeavesAnEmptyView() {
        QSignalSpy changed(m_controller, &DocumentViewerController::documentChanged);
        m_controller->release();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(m_viewer->tileCache().size(), 0);
        QVERIFY(m_viewer->visibleRenderKeys().isEmpty());
        QCOMPARE(grab().pixelColor(300, 200), QColor("#336699"));
    }

    void destroyedControllerIsDropped() {
        DocumentViewer viewer;
        auto controller = std::make_unique<DocumentViewerController>();
        viewer.setController(controller.get());
        QSignalSpy loaded(controller.get(), &ViewerController::documentLoaded);
        viewer.setSource(m_path);
        QVERIFY(loaded.wait(10000));
        // A weak pointer watches the document without keeping it alive. The wait below allows for
        // a render queue that lets go a little later than the controller.
        const std::weak_ptr<PdfDocument> document = controller->document();
        controller.reset();
        QTRY_VERIFY(document.expired());  // the viewer's render queue let go of it too
        QCOMPARE(viewer.controller(), nullptr);
        QVERIFY(viewer.visibleRenderKeys().isEmpty());
        QVERIFY(!viewer.pageAt({1, 1}));
    }

    // The window goes first, then the tree it showed; the engine outlives both as a member.
    // Warnings are compared last, so those from taking things down count too.
    void cleanupTestCase() {
        m_window.reset();
        delete m_root;
        QCOMPARE(m_warnings.warnings(), QStringList());
    }
};

QTEST_MAIN(TestDocumentViewer)
#include "tst_documentviewer.moc"
