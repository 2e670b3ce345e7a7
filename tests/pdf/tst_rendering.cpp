// The viewer's render pipeline without a window: the image cache, the render queue and the
// workers and memory budget that the panes of a window share.
#include "pdf/engine/pdfdocument.h"
#include "pdf/renderqueue.h"
#include "pdf/renderscheduler.h"
#include "pdf/tilecache.h"
#include "support/testpdf.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

QImage imageOfBytes(qint64 bytes) { return QImage(int(bytes / 4 / 16), 16, QImage::Format_RGB32); }

RenderKey key(int page, int scaleMilli = 1000, QRect tile = QRect(0, 0, 10, 10)) { return {page, scaleMilli, tile}; }

// A small whole-page image of a 100×100 point page.
RenderKey pageKey(int page) { return {page, 200, QRect(0, 0, 20, 20)}; }
QList<RenderKey> pageKeys(int from, int to) {
    QList<RenderKey> keys;
    for (int page = from; page < to; ++page)
        keys << pageKey(page);
    return keys;
}

// Notes the images of several queues in the order they arrive, as "A3" for page 3 of queue A.
struct Arrivals {
    QStringList order;
    void listen(RenderQueue &queue, QChar name) {
        QObject::connect(&queue, &RenderQueue::imageReady, &queue,
                         [this, name](const RenderKey &k) { order << name + QString::number(k.page); });
    }
};

// Two panes' queues on one scheduler, showing one document of small pages; their images are
// noted as they arrive.
struct TwoPanes {
    std::shared_ptr<PdfDocument> doc;
    RenderScheduler scheduler;
    RenderQueue left, right;
    Arrivals arrivals;
    TwoPanes(int pages, int workers, QChar leftName, QChar rightName)
        : doc(PdfDocument::openBytes(makePdf(uniformPages(pages, 100, 100)))), scheduler(workers),
          left(nullptr, &scheduler), right(nullptr, &scheduler) {
        left.setDocument(doc);
        right.setDocument(doc);
        arrivals.listen(left, leftName);
        arrivals.listen(right, rightName);
    }
};

}  // namespace

class TestRendering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cacheEvictsLeastRecentlyUsed() {
        TileCache cache(4096);
        cache.insert(key(0), imageOfBytes(1024));
        cache.insert(key(1), imageOfBytes(1024));
        cache.insert(key(2), imageOfBytes(1024));
        QVERIFY(!cache.lookup(key(0)).isNull());  // page 0 is now the most recently used
        cache.insert(key(3), imageOfBytes(2048));
        QVERIFY(cache.contains(key(0)));
        QVERIFY(!cache.contains(key(1)));
        QVERIFY(cache.contains(key(3)));
        QVERIFY(cache.bytes() <= 4096);
        cache.clear();
        QCOMPARE(cache.size(), 0);
        QCOMPARE(cache.bytes(), 0);
    }

    void cacheFindsTheNearestOtherScale() {
        TileCache cache;
        for (int scale : {500, 1500, 2500})
            cache.insert(key(7, scale), imageOfBytes(1024));
        cache.insert(key(8, 1000), imageOfBytes(1024));
        QCOMPARE(cache.nearestOtherScale(7, 1000), 1500);  // as close as 500, and sharper
        QCOMPARE(cache.nearestOtherScale(7, 2400), 2500);
        QCOMPARE(cache.nearestOtherScale(7, 1500), 2500);
        QCOMPARE(cache.nearestOtherScale(9, 1000), 0);
        QCOMPARE(cache.imagesAt(7, 500).size(), 1);
    }

    void onePaneBudgetForTheWholeWindow() {
        auto budget = std::make_shared<ImageBudget>(4096);
        TileCache left(budget);
        auto right = std::make_unique<TileCache>(budget);
        left.insert(key(0), imageOfBytes(1024));
        right->insert(key(1), imageOfBytes(1024));
        left.insert(key(2), imageOfBytes(1024));
        QVERIFY(!left.lookup(key(0)).isNull());
        // Over the budget: the image used longest ago goes, whichever pane holds it.
        right->insert(key(3), imageOfBytes(2048));
        QVERIFY(!right->contains(key(1)));
        QVERIFY(right->contains(key(3)));
        QVERIFY(left.contains(key(0)) && left.contains(key(2)));
        QCOMPARE(budget->bytes(), left.bytes() + right->bytes());
        QVERIFY(budget->bytes() <= 4096);
        // Then the left pane's images go first, being older than the right's newest.
        left.insert(key(4), imageOfBytes(2048));
        QVERIFY(!left.contains(key(2)) && right->contains(key(3)) && left.contains(key(4)));
        QVERIFY(budget->bytes() <= 4096);
        // A closed pane gives its share back.
        right.reset();
        QCOMPARE(budget->bytes(), left.bytes());
    }

    // One worker, so the order the images arrive in is the order the scheduler chose.
    void visibleImagesOfEitherPaneRenderBeforeAnyFetchedAhead() {
        TwoPanes panes(8, 1, u'L', u'R');
        auto &[doc, scheduler, left, right, arrivals] = panes;
        // The left pane asks first: its visible page takes the free worker at once.
        left.setRequests(pageKeys(0, 4), 1);
        QCOMPARE(scheduler.busyWorkers(), 1);
        right.setRequests(pageKeys(4, 7), 2);
        QTRY_VERIFY(left.isIdle() && right.isIdle());
        // Visible: L0, R4, R5; then what each fetches ahead, the panes taking turns.
        QCOMPARE(arrivals.order, QStringList({"L0", "R4", "R5", "L1", "R6", "L2", "L3"}));
        QCOMPARE(scheduler.busyWorkers(), 0);
    }

    // Two workers: nothing fetched ahead starts while a visible page is drawn (two renders of one
    // document slow each other down), but another pane's visible page takes the free worker.
    void nothingIsFetchedAheadWhileAVisiblePageIsDrawn() {
        TwoPanes panes(8, 2, u'L', u'R');
        auto &[doc, scheduler, left, right, arrivals] = panes;
        left.setRequests(pageKeys(0, 4), 1);
        QCOMPARE(scheduler.busyWorkers(), 1);
        right.setRequests(pageKeys(4, 6), 1);
        QCOMPARE(scheduler.busyWorkers(), 2);
        QTRY_VERIFY(left.isIdle() && right.isIdle());
        QStringList visible = arrivals.order.mid(0, 2);
        visible.sort();
        QCOMPARE(visible, QStringList({"L0", "R4"}));
        QCOMPARE(arrivals.order.size(), 6);
        QCOMPARE(scheduler.busyWorkers(), 0);
    }

    void aScrollingPaneDoesNotStarveTheOther() {
        TwoPanes panes(40, 1, u'S', u'T');
        auto &[doc, scheduler, scrolled, still, arrivals] = panes;
        // Every image of the scrolled pane comes with new visible pages, as while scrolling.
        int top = 0;
        QObject::connect(&scrolled, &RenderQueue::imageReady, &scrolled, [&] {
            if (++top < 30)
                scrolled.setRequests(pageKeys(top, top + 3));
        });
        scrolled.setRequests(pageKeys(0, 3));
        still.setRequests(pageKeys(0, 2));
        QTRY_VERIFY(still.isIdle());
        // The still pane's two visible pages got every other worker turn.
        QCOMPARE(arrivals.order.mid(0, 4), QStringList({"S0", "T0", "S1", "T1"}));
        // And the scrolled pane reached the end of its scroll.
        QTRY_VERIFY(scrolled.isIdle());
        QCOMPARE(arrivals.order.last(), QStringLiteral("S31"));
    }

    void queueRendersEveryRequest() {
        const auto doc = PdfDocument::openBytes(makePdf(uniformPages(6, 300, 200)));
        RenderQueue queue;
        queue.setDocument(doc);
        QSignalSpy ready(&queue, &RenderQueue::imageReady);
        QSignalSpy idle(&queue, &RenderQueue::idle);
        QList<RenderKey> keys;
        for (int page = 0; page < 6; ++page)
            keys << RenderKey{page, 500, QRect(0, 0, 150, 100)};
        keys << RenderKey{2, 2000, QRect(512, 0, 88, 400)};  // a tile at the page's edge
        queue.setRequests(keys);
        QVERIFY(idle.wait(20000));
        QCOMPARE(ready.size(), keys.size());
        for (const auto &arguments : ready) {
            const auto readyKey = arguments.at(0).value<RenderKey>();
            QVERIFY(keys.contains(readyKey));
            QCOMPARE(arguments.at(1).value<QImage>().size(), readyKey.tile.size());
        }
    }

    void queueDropsWorkNoLongerWanted() {
        const auto doc = PdfDocument::openBytes(makePdf(uniformPages(50)));
        QList<RenderKey> keys;
        for (int page = 0; page < 50; ++page)
            keys << RenderKey{page, 1000, QRect(0, 0, 612, 792)};

        // Waiting requests go at once; only renders already running can still deliver.
        RenderQueue queue;
        queue.setDocument(doc);
        QSignalSpy ready(&queue, &RenderQueue::imageReady);
        queue.setRequests(keys);
        const qsizetype running = queue.runningCount();
        QVERIFY(running > 0);
        queue.setRequests({});
        QCOMPARE(queue.waitingCount(), 0);
        QTRY_VERIFY(queue.isIdle());
        QVERIFY(ready.size() <= running);

        // Results for a document that was replaced are never delivered.
        RenderQueue replaced;
        replaced.setDocument(doc);
        QSignalSpy replacedReady(&replaced, &RenderQueue::imageReady);
        replaced.setRequests(keys);
        replaced.setDocument(PdfDocument::openBytes(makePdf(uniformPages(1))));
        QTest::qWait(300);
        QCOMPARE(replacedReady.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRendering)
#include "tst_rendering.moc"
