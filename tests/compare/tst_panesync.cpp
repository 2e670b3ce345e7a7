// The coupling of the two panes, driven through fake panes and a real clock: the guard is waited
// for as a condition, never for a set time.
#include "compare/pagemapping.h"
#include "compare/panesync.h"
#include "fakeviewercontroller.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

bool moved(const FakeViewerController &pane) {
    for (const QString &call : pane.calls)
        if (call.startsWith(QLatin1String("goToPage")) || call.startsWith(QLatin1String("scrollToOffset")) ||
            call.startsWith(QLatin1String("setZoom")) || call.startsWith(QLatin1String("scrollToViewPosition")))
            return true;
    return false;
}

// Two fake panes with loaded documents and the sync listening to them.
struct SyncFixture {
    FakeViewerController first;
    FakeViewerController second;
    PaneSync sync{&first, &second};

    explicit SyncFixture(int firstCount = 10, int secondCount = 10) {
        sync.attach();
        first.pageCount = firstCount;
        second.pageCount = secondCount;
        Q_EMIT first.documentLoaded(firstCount);
        Q_EMIT second.documentLoaded(secondCount);
        clearCalls();
    }
    ~SyncFixture() { sync.detach(); }

    FakeViewerController &pane(bool isFirst) { return isFirst ? first : second; }
    // A pane reports a page as the real viewer does: pageChanged first, then its listeners.
    static void reportPage(FakeViewerController &pane, int page) {
        pane.currentPage = page;
        Q_EMIT pane.pageChanged(page);
        pane.notify();
    }
    static void scrollTo(FakeViewerController &pane, QPointF offset) {
        pane.offset = offset;
        pane.notify();
    }
    void clearCalls() {
        first.calls.clear();
        second.calls.clear();
    }
};

}  // namespace

class TestPaneSync : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initialState() {
        SyncFixture f(0, 0);
        QVERIFY(f.sync.scrollSyncEnabled());
        QVERIFY(f.sync.zoomSyncEnabled());
        QVERIFY(!f.sync.syncInProgress());
        QCOMPARE(f.sync.page(true), 1);
        QCOMPARE(f.sync.commonPageCount(), 0);
        QVERIFY(!f.sync.canGoNext());
        QVERIFY(!f.sync.canGoPrevious());
        QCOMPARE(f.first.listenerCount(), 1);
        f.sync.detach();
        QCOMPARE(f.first.listenerCount(), 0);
        QCOMPARE(f.second.listenerCount(), 0);
    }

    void pageBeyondOtherEndMovesNothingButHoldsGuard() {
        SyncFixture f(10, 4);
        PaneSync &s = f.sync;
        SyncFixture::reportPage(f.first, 7);
        QVERIFY(s.syncInProgress());
        QVERIFY(!moved(f.second));
        QTRY_VERIFY(!s.syncInProgress());

        // While the pages differ every notification runs the page step first, which takes the
        // guard, so the scroll is not copied either.
        SyncFixture::scrollTo(f.first, QPointF(0, 5000));
        QVERIFY(!moved(f.second));
        QTRY_VERIFY(!s.syncInProgress());
        SyncFixture::scrollTo(f.first, QPointF(0, 5200));
        QVERIFY(!moved(f.second));

        // A page both documents have is followed.
        QTRY_VERIFY(!s.syncInProgress());
        SyncFixture::reportPage(f.first, 3);
        QCOMPARE(f.second.calls, QStringList({"goToPage(3)"}));
    }

    void scaledScrollOffsets_data() {
        QTest::addColumn<bool>("fromFirst");
        QTest::addColumn<QPointF>("scrolled");
        QTest::addColumn<QString>("expected");
        QTest::newRow("left to right") << true << QPointF(0, 900) << "scrollToOffset(0,300)";
        QTest::newRow("right to left") << false << QPointF(0, 300) << "scrollToOffset(0,900)";
        QTest::newRow("both axes") << true << QPointF(60, 90) << "scrollToOffset(20,30)";
    }
    void scaledScrollOffsets() {
        QFETCH(bool, fromFirst);
        QFETCH(QPointF, scrolled);
        QFETCH(QString, expected);
        SyncFixture f;
        f.sync.setPaneShares(1.5, 0.5);
        FakeViewerController &from = f.pane(fromFirst);
        FakeViewerController &to = f.pane(!fromFirst);
        SyncFixture::scrollTo(from, scrolled);
        QCOMPARE(to.calls, QStringList({expected}));
        // The moved pane's own notification came while the guard held: no echo back.
        QVERIFY(!moved(from));
    }

    void tolerances_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<bool>("synced");
        QTest::newRow("5 px on both axes") << 1.0 << QPointF(105, 205) << false;
        QTest::newRow("5.5 px across") << 1.0 << QPointF(105.5, 200) << true;
        QTest::newRow("5.5 px down") << 1.0 << QPointF(100, 205.5) << true;
        QTest::newRow("zoom 1.01") << 1.01 << QPointF(100, 200) << false;
        QTest::newRow("zoom 1.02") << 1.02 << QPointF(100, 200) << true;
    }
    void tolerances() {
        QFETCH(double, zoom);
        QFETCH(QPointF, offset);
        QFETCH(bool, synced);
        SyncFixture f;
        f.second.offset = QPointF(100, 200);
        f.first.currentZoom = zoom;
        SyncFixture::scrollTo(f.first, offset);
        QCOMPARE(moved(f.second), synced);
    }

    void zoomFixSuppressesPageAndScrollInSamePass() {
        SyncFixture f;
        PaneSync &s = f.sync;
        s.setScrollSyncEnabled(false);
        Q_EMIT f.first.pageChanged(4);  // no coupling: the pages now differ
        s.setScrollSyncEnabled(true);
        f.first.currentZoom = 2.0;
        f.first.offset = QPointF(0, 800);
        f.clearCalls();
        f.first.notify();
        QCOMPARE(f.second.calls, QStringList({"setZoom(2)"}));
        // After the window the next notification brings the page along, then the scroll.
        QTRY_VERIFY(!s.syncInProgress());
        f.first.notify();
        QCOMPARE(f.second.calls, QStringList({"setZoom(2)", "goToPage(4)"}));
        QTRY_VERIFY(!s.syncInProgress());
        Q_EMIT f.second.pageChanged(4);  // the right viewer reports the page it was sent to
        QTRY_VERIFY(!s.syncInProgress());
        f.first.notify();
        QCOMPARE(f.second.calls.last(), QStringLiteral("scrollToOffset(0,800)"));
    }

    void guardSuppressesEchoAndLaterNotificationsRealign() {
        SyncFixture f;
        PaneSync &s = f.sync;
        SyncFixture::scrollTo(f.first, QPointF(0, 400));
        QCOMPARE(f.second.offset, QPointF(0, 400));
        // While the guard holds, even a real difference from the right pane is ignored.
        SyncFixture::scrollTo(f.second, QPointF(0, 1000));
        QVERIFY(!moved(f.first));
        QTRY_VERIFY(!s.syncInProgress());
        // After the window a notification compares again and copies what still differs.
        f.second.notify();
        QCOMPARE(f.first.calls, QStringList({"scrollToOffset(0,1000)"}));
        // Equal panes: notifications copy nothing.
        QTRY_VERIFY(!s.syncInProgress());
        f.clearCalls();
        f.first.notify();
        f.second.notify();
        QVERIFY(!moved(f.first) && !moved(f.second));
    }

    // The leading pane moves on while the guard fences the echo of the last copy: once the guard
    // clears, the other pane catches up with where the leading one stopped, and the leading one
    // is not moved back by the echo.
    void followerCatchesUpAfterTheGuard_data() {
        QTest::addColumn<bool>("fromFirst");
        QTest::addColumn<QString>("kind");
        QTest::newRow("scroll, left leads") << true << "scroll";
        QTest::newRow("scroll, right leads") << false << "scroll";
        QTest::newRow("zoom") << true << "zoom";
        QTest::newRow("page") << true << "page";
    }
    void followerCatchesUpAfterTheGuard() {
        QFETCH(bool, fromFirst);
        QFETCH(QString, kind);
        SyncFixture f;
        FakeViewerController &leader = f.pane(fromFirst);
        FakeViewerController &follower = f.pane(!fromFirst);
        auto move = [&](int step) {
            if (kind == QLatin1String("scroll")) {
                SyncFixture::scrollTo(leader, QPointF(0, 400 * step));
            } else if (kind == QLatin1String("zoom")) {
                leader.currentZoom = 1.0 + 0.5 * step;
                leader.notify();
            } else {
                SyncFixture::reportPage(leader, 2 * step);
            }
        };
        auto followerAt = [&](int step) {
            if (kind == QLatin1String("scroll"))
                return follower.offset == QPointF(0, 400 * step);
            if (kind == QLatin1String("zoom"))
                return follower.currentZoom == 1.0 + 0.5 * step;
            return follower.currentPage == 2 * step;
        };
        move(1);
        QVERIFY(followerAt(1));
        QVERIFY(f.sync.syncInProgress());
        // A fast scroll: more moves while the echo of the first copy is still fenced off.
        move(2);
        move(3);
        QVERIFY(followerAt(1));
        QTRY_VERIFY(followerAt(3));
        QTRY_VERIFY(!f.sync.syncInProgress());
        QVERIFY(followerAt(3));
        QVERIFY(!moved(leader));
    }

    // A step that moves both panes on purpose is not undone by catching up with the pane that
    // led before it.
    void deliberateMoveOfBothPanesIsNotUndone() {
        SyncFixture f;
        SyncFixture::scrollTo(f.first, QPointF(0, 400));
        SyncFixture::scrollTo(f.first, QPointF(0, 900));  // fenced off
        f.sync.runGuarded([&f] {
            f.first.scrollToOffset(QPointF(0, 2000));
            f.second.scrollToOffset(QPointF(0, 1500));
        });
        QTRY_VERIFY(!f.sync.syncInProgress());
        QCOMPARE(f.second.offset, QPointF(0, 1500));
        QCOMPARE(f.first.offset, QPointF(0, 2000));
    }

    void suspendedSyncCopiesNothing() {
        SyncFixture f;
        f.sync.setSuspended(true);
        f.first.currentZoom = 1.5;
        SyncFixture::scrollTo(f.first, QPointF(0, 700));
        QVERIFY(!moved(f.second));
        f.sync.setSuspended(false);
        f.first.notify();
        QVERIFY(moved(f.second));
    }

    void scrollSyncOffStillCopiesZoom() {
        SyncFixture f;
        f.sync.setScrollSyncEnabled(false);
        SyncFixture::reportPage(f.first, 5);
        SyncFixture::scrollTo(f.first, QPointF(0, 3000));
        QVERIFY(!moved(f.second));
        f.first.currentZoom = 2.0;
        f.first.notify();
        QCOMPARE(f.second.calls, QStringList({"setZoom(2)"}));
    }

    // ---- page steps and zoom ----

    void pageSteps_data() {
        QTest::addColumn<bool>("scrollSync");
        QTest::addColumn<int>("startPage");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QStringList>("firstCalls");
        QTest::addColumn<QStringList>("secondCalls");
        // 12 and 5 pages: the common count is 5.
        QTest::newRow("next, sync on") << true << 2 << true << QStringList{"goToPage(3)"} << QStringList{"goToPage(3)"};
        QTest::newRow("next, sync off") << false << 2 << true << QStringList{"goToPage(3)"} << QStringList{};
        QTest::newRow("next at common end") << false << 5 << true << QStringList{} << QStringList{};
        QTest::newRow("previous, sync on") << true << 4 << false << QStringList{"goToPage(3)"}
                                           << QStringList{"goToPage(3)"};
        QTest::newRow("previous from beyond the other end") << true << 7 << false << QStringList{"goToPage(6)"}
                                                            << QStringList{};
        QTest::newRow("previous at 1") << true << 1 << false << QStringList{} << QStringList{};
    }
    void pageSteps() {
        QFETCH(bool, scrollSync);
        QFETCH(int, startPage);
        QFETCH(bool, forward);
        QFETCH(QStringList, firstCalls);
        QFETCH(QStringList, secondCalls);
        SyncFixture f(12, 5);
        PaneSync &s = f.sync;
        s.setScrollSyncEnabled(false);
        Q_EMIT f.first.pageChanged(startPage);
        s.setScrollSyncEnabled(scrollSync);
        f.clearCalls();
        forward ? s.nextPage() : s.previousPage();
        QCOMPARE(f.first.calls, firstCalls);
        QCOMPARE(f.second.calls, secondCalls);
        QCOMPARE(s.syncInProgress(), !firstCalls.isEmpty());
        QCOMPARE(s.page(true), startPage);  // the viewers report the new page themselves
        QTRY_VERIFY(!s.syncInProgress());
    }

    void pageBarEnabling() {
        SyncFixture f(12, 5);
        PaneSync &s = f.sync;
        s.setScrollSyncEnabled(false);
        QVERIFY(s.canGoNext());
        QVERIFY(!s.canGoPrevious());
        Q_EMIT f.first.pageChanged(5);
        QVERIFY(!s.canGoNext());  // on the common end, even with scroll sync off
        QVERIFY(s.canGoPrevious());
    }

    void zoomSteps_data() {
        QTest::addColumn<bool>("zoomSync");
        QTest::addColumn<bool>("rightActive");
        QTest::addColumn<double>("firstZoom");
        QTest::addColumn<double>("secondZoom");
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("expectedFirst");
        QTest::addColumn<double>("expectedSecond");
        QTest::newRow("in to the top") << true << false << 2.75 << 2.75 << "in" << 3.0 << 3.0;
        QTest::newRow("in at the top") << true << false << 3.0 << 3.0 << "in" << 3.0 << 3.0;
        QTest::newRow("out to the bottom") << true << false << 0.5 << 0.5 << "out" << 0.25 << 0.25;
        QTest::newRow("out at the bottom") << true << false << 0.25 << 0.25 << "out" << 0.25 << 0.25;
        QTest::newRow("synced in follows the left") << true << true << 1.0 << 2.0 << "in" << 1.5 << 1.5;
        QTest::newRow("synced fit, right active") << true << true << 2.0 << 2.5 << "fit" << 1.0 << 1.0;
        QTest::newRow("right active, in") << false << true << 1.0 << 2.0 << "in" << 1.0 << 2.5;
        QTest::newRow("right active, out") << false << true << 1.0 << 2.0 << "out" << 1.0 << 1.5;
        QTest::newRow("right active, fit") << false << true << 2.0 << 2.0 << "fit" << 2.0 << 1.0;
        QTest::newRow("left active, in") << false << false << 1.0 << 1.0 << "in" << 1.5 << 1.0;
    }
    void zoomSteps() {
        QFETCH(bool, zoomSync);
        QFETCH(bool, rightActive);
        QFETCH(double, firstZoom);
        QFETCH(double, secondZoom);
        QFETCH(QString, action);
        QFETCH(double, expectedFirst);
        QFETCH(double, expectedSecond);
        SyncFixture f;
        PaneSync &s = f.sync;
        if (!zoomSync)
            s.setZoomSyncEnabled(false);
        f.first.currentZoom = firstZoom;
        f.second.currentZoom = secondZoom;
        if (action == QLatin1String("in"))
            s.zoomIn(!rightActive);
        else if (action == QLatin1String("out"))
            s.zoomOut(!rightActive);
        else
            s.fitToScreen(!rightActive);
        QCOMPARE(f.first.currentZoom, expectedFirst);
        QCOMPARE(f.second.currentZoom, expectedSecond);
    }

    // ---- along the page map ----

    // Map "1-1 2-2 3-_ 4-3": the first's page 3 has no counterpart.
    void followsThePageMap_data() {
        QTest::addColumn<bool>("fromFirst");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QStringList>("otherCalls");
        QTest::newRow("paired page") << true << 4 << 0.4 << QStringList{"scrollToViewPosition(3,0.4)"};
        QTest::newRow("page in the first only") << true << 3 << 0.5 << QStringList{"scrollToViewPosition(2,1)"};
        QTest::newRow("from the second") << false << 3 << 0.2 << QStringList{"scrollToViewPosition(4,0.2)"};
        // The other pane stands there already (within the tolerance): nothing moves.
        QTest::newRow("already there") << true << 1 << 0.003 << QStringList{};
        // Beyond the map only the scroll offset is copied; page numbers are not made equal.
        QTest::newRow("not in the map yet") << true << 7 << 0.0 << QStringList{"scrollToOffset(0,300)"};
    }
    void followsThePageMap() {
        QFETCH(bool, fromFirst);
        QFETCH(int, page);
        QFETCH(double, fraction);
        QFETCH(QStringList, otherCalls);
        SyncFixture f;
        PageMapping map;
        map.append({{0, 0}, {1, 1}, {2, std::nullopt}, {3, 2}});
        f.sync.setMappingSource([&map] { return &map; });
        FakeViewerController &from = f.pane(fromFirst);
        from.fraction = fraction;
        from.offset = QPointF(0, 300);
        SyncFixture::reportPage(from, page);
        QCOMPARE(f.pane(!fromFirst).calls, otherCalls);
        QVERIFY(!moved(from));
    }

    // A page step goes to the first's next page; the second to where the map puts it.
    void pageStepsFollowThePageMap() {
        SyncFixture f(5, 4);
        PageMapping map;
        map.append({{0, 0}, {1, 1}, {2, std::nullopt}, {3, 2}, {4, 3}});
        f.sync.setMappingSource([&map] { return &map; });
        f.sync.setScrollSyncEnabled(false);
        Q_EMIT f.first.pageChanged(4);
        f.sync.setScrollSyncEnabled(true);
        f.clearCalls();
        QVERIFY(f.sync.canGoNext());  // with the map, every page of the first has a place
        f.sync.nextPage();
        QCOMPARE(f.first.calls, QStringList{"goToPage(5)"});
        QCOMPARE(f.second.calls, QStringList{"scrollToViewPosition(4,0)"});
    }
};

QTEST_GUILESS_MAIN(TestPaneSync)
#include "tst_panesync.moc"
