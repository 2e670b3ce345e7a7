// The viewer's render pipeline without a window: the image cache and the render queue.
#include "pdf/engine/pdfdocument.h"
#include "pdf/renderqueue.h"
#include "pdf/tilecache.h"
#include "support/testpdf.h"

#include <QSignalSpy>
#include <QtTest>

using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

QImage imageOfBytes(qint64 bytes) { return QImage(int(bytes / 4 / 16), 16, QImage::Format_RGB32); }

RenderKey key(int page, int scaleMilli = 1000, QRect tile = QRect(0, 0, 10, 10)) { return {page, scaleMilli, tile}; }

}  // namespace

class TestRendering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cacheEvictsLeastRecentlyUsed() {
        TileCache cache(4096);
        cache.insert(key(0), imageOfBytes(1024));
        cache.insert(key(1), imageOfBytes(1024));
        cache.insert(key(2), imageOfBytes(1024));
        QVERIFY(!cache.take(key(0)).isNull());  // page 0 is now the most recently used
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
