#include "pdf/viewstate.h"

#include <QLineF>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kelvora::pdf;

namespace {

QList<QSizeF> uniformSizes(int count, QSizeF size) { return QList<QSizeF>(count, size); }

// At zoom 1 in a 600 px wide viewport these 600 pt wide pages are drawn at one pixel per point,
// so page tops are 0, 808, 1616, 2424, 3232 (8 pt gaps); the content is 4032 px high.
QList<QSizeF> fivePages(double lastHeight = 800) {
    QList<QSizeF> sizes = uniformSizes(4, {600, 800});
    sizes.append(QSizeF(600, lastHeight));
    return sizes;
}

ViewState shown(const QList<QSizeF> &sizes, QSizeF viewport = {600, 400}) {
    ViewState view;
    view.setViewportSize(viewport);
    view.showPages(sizes);
    return view;
}

}  // namespace

class TestViewState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void currentPageFillsMostOfTheViewport_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("page");
        // Viewport 400 high; page 1 spans 0..800, page 2 808..1608.
        QTest::addRow("top") << 0.0 << 1;
        QTest::addRow("tie goes to the upper page") << 604.0 << 1;  // 196 px of each
        QTest::addRow("just past the tie") << 605.0 << 2;
        QTest::addRow("inside page 3") << 1700.0 << 3;
        QTest::addRow("end") << 1e9 << 5;
    }

    void currentPageFillsMostOfTheViewport() {
        QFETCH(double, offset);
        QFETCH(int, page);
        ViewState view = shown(fivePages());
        view.scrollTo({0, offset});
        QCOMPARE(view.currentPage(), page);
    }

    void scrollOffsetRoundTripsAndClamps_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("requested");
        QTest::addColumn<QPointF>("expected");
        const double maxY = 5 * 800 + 4 * 8 - 400;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addRow("inside") << 1.0 << QPointF(0, 1234.5) << QPointF(0, 1234.5);
        QTest::addRow("no horizontal range at zoom 1") << 1.0 << QPointF(50, 10) << QPointF(0, 10);
        QTest::addRow("negative") << 1.0 << QPointF(-5, -5) << QPointF(0, 0);
        QTest::addRow("beyond the end") << 1.0 << QPointF(0, 1e7) << QPointF(0, maxY);
        QTest::addRow("horizontal at zoom 2") << 2.0 << QPointF(300.25, 100) << QPointF(300.25, 100);
        QTest::addRow("horizontal end at zoom 2") << 2.0 << QPointF(5000, 1e7) << QPointF(600, 2 * maxY + 400);
        QTest::addRow("zoom 0.5") << 0.5 << QPointF(100, 1e7) << QPointF(0, maxY / 2 - 200);
        // Starting from the centre-anchored zoom's offset (0, 0 at zoom 1 → 300, 200 at zoom 2).
        QTest::addRow("not a number keeps that axis") << 2.0 << QPointF(nan, 700) << QPointF(300, 700);
    }

    void scrollOffsetRoundTripsAndClamps() {
        QFETCH(double, zoom);
        QFETCH(QPointF, requested);
        QFETCH(QPointF, expected);
        ViewState view = shown(fivePages());
        view.setZoom(zoom);
        view.scrollTo(requested);
        QCOMPARE(view.scrollOffset(), expected);
    }

    void zoomAroundAPointKeepsItFixed_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QPointF>("scroll");
        QTest::addColumn<QPointF>("anchor");
        QTest::addRow("in") << 1.0 << 2.0 << QPointF(0, 900) << QPointF(123, 77);
        QTest::addRow("out") << 2.0 << 1.25 << QPointF(300, 3000) << QPointF(300, 200);
        QTest::addRow("from narrow") << 0.5 << 1.7 << QPointF(0, 500) << QPointF(290, 10);
    }

    void zoomAroundAPointKeepsItFixed() {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QPointF, scroll);
        QFETCH(QPointF, anchor);
        ViewState view = shown(fivePages());
        view.setZoom(from);
        view.scrollTo(scroll);
        const auto before = view.pageAt(anchor);
        QVERIFY(before);
        QVERIFY(view.zoomAt(to, anchor).zoom);
        QCOMPARE(view.zoom(), to);
        const auto after = view.pageAt(anchor);
        QVERIFY(after);
        QCOMPARE(after->page, before->page);
        QVERIFY(QLineF(after->point, before->point).length() < 1e-6);
    }

    // Zoom factors that are no zoom change nothing; absurd ones are held to the range.
    void zoomRejectsAndClamps_data() {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("zoom");  // afterwards
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1.0;
        QTest::addRow("infinite") << std::numeric_limits<double>::infinity() << 1.0;
        QTest::addRow("zero") << 0.0 << 1.0;
        QTest::addRow("negative") << -2.0 << 1.0;
        QTest::addRow("equal within noise") << 1.0 + 1e-12 << 1.0;
        QTest::addRow("huge") << 1e6 << ViewState::kMaxZoom;
        QTest::addRow("tiny") << 1e-6 << ViewState::kMinZoom;
    }

    void zoomRejectsAndClamps() {
        QFETCH(double, requested);
        QFETCH(double, zoom);
        ViewState view = shown(fivePages());
        view.scrollTo({0, 900});
        const ViewState::Change change = view.setZoom(requested);
        QCOMPARE(view.zoom(), zoom);
        QCOMPARE(change.zoom, zoom != 1.0);
        if (zoom == 1.0) {
            QVERIFY(!change.any());
            QCOMPARE(view.scrollOffset(), QPointF(0, 900));
        }
    }

    void pageAtMapsToPagePoints_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("scroll");
        QTest::addColumn<QPointF>("viewportPoint");
        QTest::addColumn<int>("page");  // 0: no page there
        QTest::addColumn<QPointF>("point");
        QTest::addRow("first page") << 1.0 << QPointF(0, 0) << QPointF(100, 50) << 1 << QPointF(100, 50);
        QTest::addRow("scrolled to page 2") << 1.0 << QPointF(0, 808) << QPointF(10, 20) << 2 << QPointF(10, 20);
        QTest::addRow("gap") << 1.0 << QPointF(0, 700) << QPointF(10, 104) << 0 << QPointF();
        // At zoom 0.5 the 300 px column is centred in the 600 px viewport.
        QTest::addRow("centred column") << 0.5 << QPointF(0, 0) << QPointF(180, 10) << 1 << QPointF(60, 20);
        QTest::addRow("beside the column") << 0.5 << QPointF(0, 0) << QPointF(100, 10) << 0 << QPointF();
        QTest::addRow("zoomed and scrolled") << 2.0 << QPointF(100, 2 * 808) << QPointF(50, 60) << 2
                                             << QPointF(75, 30);
    }

    void pageAtMapsToPagePoints() {
        QFETCH(double, zoom);
        QFETCH(QPointF, scroll);
        QFETCH(QPointF, viewportPoint);
        QFETCH(int, page);
        QFETCH(QPointF, point);
        ViewState view = shown(fivePages());
        view.setZoom(zoom);
        view.scrollTo(scroll);
        QCOMPARE(view.scrollOffset(), scroll);
        const auto hit = view.pageAt(viewportPoint);
        QCOMPARE(hit.has_value(), page != 0);
        if (hit) {
            QCOMPARE(hit->page, page);
            QCOMPARE(hit->point, point);
        }
    }

    // Where a drag off the pages belongs: the page above a gap, the first page above the
    // column, the last below it; the point clamped to that page, and which edge it is past.
    void nearestPagePointClampsToAPage_data() {
        QTest::addColumn<double>("scroll");
        QTest::addColumn<QPointF>("viewportPoint");
        QTest::addColumn<int>("page");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("edge");
        QTest::addRow("on a page") << 0.0 << QPointF(100, 300) << 1 << QPointF(100, 300) << 0;
        QTest::addRow("beside the page") << 0.0 << QPointF(700, 300) << 1 << QPointF(600, 300) << 0;
        QTest::addRow("in the gap below page 1") << 0.0 << QPointF(100, 804) << 1 << QPointF(100, 800) << 1;
        QTest::addRow("above the first page") << 0.0 << QPointF(100, -50) << 1 << QPointF(100, 0) << -1;
        QTest::addRow("below the last page") << 1e9 << QPointF(100, 500) << 5 << QPointF(100, 800) << 1;
    }

    void nearestPagePointClampsToAPage() {
        QFETCH(double, scroll);
        QFETCH(QPointF, viewportPoint);
        QFETCH(int, page);
        QFETCH(QPointF, point);
        QFETCH(int, edge);
        ViewState view = shown(fivePages());
        view.scrollTo({0, scroll});
        const auto nearest = view.nearestPagePoint(viewportPoint);
        QVERIFY(nearest);
        QCOMPARE(nearest->point.page, page);
        QCOMPARE(nearest->point.point, point);
        QCOMPARE(nearest->edge, edge);
        QVERIFY(!ViewState().nearestPagePoint(viewportPoint));  // no pages, no page point
    }

    void lastPageThatCannotReachTheTopStaysCurrent() {
        // The last page is 200 pt high; a 1000 px viewport cannot bring its top to the top.
        ViewState view = shown(fivePages(200), {600, 1000});
        const ViewState::Change jump = view.goToPage(5);
        QVERIFY(jump.page && jump.scrolled);
        QCOMPARE(view.scrollOffset(), QPointF(0, 4 * 808 + 200 - 1000));
        QCOMPARE(view.currentPage(), 5);  // although page 4 fills most of the viewport
        QVERIFY(!view.scrollTo(view.scrollOffset()).any());  // no movement: still page 5
        QCOMPARE(view.currentPage(), 5);
        QVERIFY(view.scrollTo(view.scrollOffset() - QPointF(0, 1)).page);
        QCOMPARE(view.currentPage(), 4);
    }

    void resizeKeepsThePositionProportional() {
        ViewState view = shown(fivePages());
        view.scrollTo({0, 1700});
        view.setViewportSize({1200, 400});
        QCOMPARE(view.scrollOffset(), QPointF(0, 3400));
        view.goToPage(4);
        view.setViewportSize({300, 400});
        QCOMPARE(view.scrollOffset(), QPointF(0, 1212));
        QCOMPARE(view.currentPage(), 4);
    }

    // The pages read so far lay out the rest: an unread page takes its nearest read
    // neighbour's size, the earlier one on a tie.
    void unreadPagesTakeTheNearestReadSize() {
        const QSizeF a(100, 200), b(300, 400);
        const std::optional<QSizeF> none;
        using Read = QList<std::optional<QSizeF>>;
        QCOMPARE(layoutSizes(Read{a, none, none, none}), QList<QSizeF>({a, a, a, a}));
        QCOMPARE(layoutSizes(Read{none, none, b}), QList<QSizeF>({b, b, b}));
        QCOMPARE(layoutSizes(Read{a, none, b}), QList<QSizeF>({a, a, b}));  // tie
        QCOMPARE(layoutSizes(Read{a, none, none, none, b}), QList<QSizeF>({a, a, a, b, b}));
        QCOMPARE(layoutSizes(Read{a, b, none, none, none, a}), QList<QSizeF>({a, b, b, b, a, a}));
        QCOMPARE(layoutSizes(Read{none, none}), QList<QSizeF>({QSizeF(), QSizeF()}));
        QVERIFY(layoutSizes({}).isEmpty());
    }

    // The sizes first laid out were guesses (all short); the real ones are taller from page 4
    // on, also above the reader. The reader's page must stay where it is on screen, or at the
    // top when goToPage put it there, and stay current.
    void correctedSizesKeepTheReadersPage_data() {
        QTest::addColumn<bool>("jump");
        QTest::addColumn<double>("intoPage");  // scrolled this far past the page's top
        QTest::addRow("scrolled onto the page") << false << 100.0;
        QTest::addRow("scrolled to the page's top") << false << 0.0;
        QTest::addRow("goToPage") << true << 0.0;
    }

    void correctedSizesKeepTheReadersPage() {
        QFETCH(bool, jump);
        QFETCH(double, intoPage);
        const int page = 10;
        ViewState view = shown(uniformSizes(20, {600, 400}));
        if (jump)
            view.goToPage(page);
        else
            view.scrollTo({0, view.pageRect(page).top() + intoPage});
        const double onScreen = view.pageRect(page).top() - view.scrollOffset().y();
        QList<QSizeF> real = uniformSizes(3, {600, 400});
        real += uniformSizes(17, {600, 900});

        const ViewState::Change change = view.correctPageSizes(real);
        QVERIFY(change.layout && change.scrolled);
        QCOMPARE(view.pageRect(page).height(), 900.0);
        QVERIFY(std::abs(view.pageRect(page).top() - view.scrollOffset().y() - onScreen) < 1e-6);
        QCOMPARE(view.currentPage(), page);
        if (jump) {
            QCOMPARE(view.scrollOffset().y(), view.pageRect(page).top());
            // Still the page goToPage chose: a resize keeps it at the top.
            view.setViewportSize({300, 400});
            QCOMPARE(view.scrollOffset().y(), view.pageRect(page).top());
            QCOMPARE(view.currentPage(), page);
        }
        QVERIFY(!view.correctPageSizes(real).any());  // the same sizes again: nothing to do
    }

    // A last page that goToPage went to but that cannot reach the top stays as far up as it
    // goes, and current, while the pages before it grow.
    void correctedSizesKeepAPinnedLastPageAtTheEnd() {
        ViewState view = shown(uniformSizes(20, {600, 400}), {600, 1000});
        view.goToPage(20);
        QCOMPARE(view.scrollOffset(), view.maxScrollOffset());
        QList<QSizeF> real = uniformSizes(3, {600, 400});
        real += uniformSizes(17, {600, 900});
        view.correctPageSizes(real);
        QCOMPARE(view.scrollOffset(), view.maxScrollOffset());
        QCOMPARE(view.currentPage(), 20);
    }

    void viewPositionRoundTrips_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("fraction");
        QTest::addRow("top") << 0.0 << 1 << 0.0;
        QTest::addRow("half way down page 1") << 400.0 << 1 << 0.5;
        QTest::addRow("gap below page 1: its end") << 804.0 << 1 << 1.0;
        QTest::addRow("quarter into page 3") << 1816.0 << 3 << 0.25;
    }

    void viewPositionRoundTrips() {
        QFETCH(double, offset);
        QFETCH(int, page);
        QFETCH(double, fraction);
        ViewState view = shown(fivePages());
        view.scrollTo({0, offset});
        const std::optional<ViewPosition> position = view.viewPosition();
        QVERIFY(position);
        QCOMPARE(position->page, page);
        QCOMPARE(position->fraction, fraction);
        ViewState other = shown(fivePages(), {1200, 800});  // twice as wide: every length doubles
        other.scrollToViewPosition(*position);
        // The gap's position comes back as the end of the page above it.
        QCOMPARE(other.scrollOffset().y(), 2 * (view.pageRect(page).top() + fraction * 800));
    }

    void viewPositionOutOfRangeIsClamped() {
        ViewState view = shown(fivePages());
        QVERIFY(!ViewState().viewPosition());
        view.scrollToViewPosition({9, 2.0});
        QCOMPARE(view.scrollOffset(), view.maxScrollOffset());
        view.scrollToViewPosition({-1, -1.0});
        QCOMPARE(view.scrollOffset(), QPointF(0, 0));
    }

    // showPageRect centres a change vertically, and across moves as little as brings the whole
    // change into view (16 pixels from the edge), or, for one wider than the pane, its start.
    void showPageRectCentresTheRect_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("startX");
        QTest::addColumn<QRectF>("rect");  // on page 2
        QTest::addColumn<QPointF>("offset");
        const double y2 = 2 * (808 + 410) - 200;
        QTest::addRow("zoom 1") << 1.0 << 0.0 << QRectF(100, 400, 50, 20) << QPointF(0, 808 + 410 - 200);
        QTest::addRow("zoom 2, in view") << 2.0 << 0.0 << QRectF(200, 400, 50, 20) << QPointF(0, y2);
        QTest::addRow("zoom 2, end hidden") << 2.0 << 0.0 << QRectF(280, 400, 50, 20) << QPointF(660 + 16 - 600, y2);
        QTest::addRow("zoom 2, all hidden") << 2.0 << 0.0 << QRectF(300, 400, 50, 20) << QPointF(700 + 16 - 600, y2);
        QTest::addRow("zoom 2, left of the view") << 2.0 << 400.0 << QRectF(100, 400, 50, 20) << QPointF(200 - 16, y2);
        QTest::addRow("zoom 2, wider than the pane") << 2.0 << 0.0 << QRectF(250, 400, 400, 20) << QPointF(500 - 16, y2);
    }

    void showPageRectCentresTheRect() {
        QFETCH(double, zoom);
        QFETCH(double, startX);
        QFETCH(QRectF, rect);
        QFETCH(QPointF, offset);
        ViewState view = shown(fivePages());
        view.setZoom(zoom);
        view.scrollTo({startX, 0});
        view.showPageRect(2, DisplayedRect(rect));
        QCOMPARE(view.scrollOffset(), offset);
        QVERIFY(!view.showPageRect(6, DisplayedRect(rect)).any());
    }

    // A search match out of sight comes to a third of the way down; one in sight stays put.
    void revealBringsARectIntoView() {
        ViewState view = shown(fivePages());
        const QRectF match(10, 100, 40, 20);
        QVERIFY(view.reveal(3, match).scrolled);
        QCOMPARE(view.scrollOffset().x(), 0.0);
        QVERIFY(std::abs(view.toViewport(3, match).top() - 400.0 / 3) < 1e-6);
        QVERIFY(!view.reveal(3, match.translated(0, 100)).any());  // in view now

        view.setZoom(2);
        view.scrollTo({0, 0});
        const QRectF right(300, 5, 40, 10);  // 600..680 px: past the viewport's right edge
        view.reveal(1, right);
        QCOMPARE(view.toViewport(1, right).center().x(), 300.0);
        QCOMPARE(view.scrollOffset().y(), 0.0);  // cannot go above the top
    }
};

QTEST_GUILESS_MAIN(TestViewState)
#include "tst_viewstate.moc"
