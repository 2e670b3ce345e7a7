/*
 * Checks small platform services: telling files of one name apart, counting file writes under way,
 * the service registry, the shared open and the preference store. The registry and the state
 * behind beginFileWrite() are reached without an object of the test's own, so the registry is
 * reset before each test and the write test ends every write it begins. The store tests use a
 * temporary folder each and mostly follow one path: open, change values, await the futures, then
 * open the same file again to see what reached the disk.
 */
#include "await.h"

#include "platform/distinctnames.h"
#include "platform/pendingwrites.h"
#include "platform/preferencestore.h"
#include "platform/serviceregistry.h"
#include "platform/sharedopen.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using kelvora::testing::await;

namespace {
// Numbers its instances from 1 as they are built, so `built` tells how often a builder ran. The
// count belongs to the whole program, so a test that relies on it sets it to 0 first. A copy would
// take over the id and not be counted.
struct Counter {
    static inline int built = 0;
    int id = ++built;
};
// Keeps the counter it was built with, so that two instances can be checked for sharing one.
struct Dependent {
    std::shared_ptr<Counter> counter;
};
}  // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Files of one name are told apart by the nearest folder in which their paths differ.
    void distinctNamesTellFilesApart_data() {
        // The three lists run in parallel: entry i of `expected` is what the file at paths[i],
        // shown as names[i], should be called.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("different names stay") << QStringList{"/a/x.pdf", "/b/y.pdf"} << QStringList{"x.pdf", "y.pdf"}
                                              << QStringList{"x.pdf", "y.pdf"};
        QTest::newRow("sibling folders") << QStringList{"/home/u/2025/doc.pdf", "/home/u/2026/doc.pdf"}
                                         << QStringList{"doc.pdf", "doc.pdf"} << QStringList{"2025/doc.pdf", "2026/doc.pdf"};
        // Both files lie in a folder called report, so the first difference is one level higher;
        // the ellipsis stands for the folder left out between it and the file.
        QTest::newRow("alike below the difference")
            << QStringList{"/a/report/doc.pdf", "/b/report/doc.pdf"} << QStringList{"doc.pdf", "doc.pdf"}
            << QStringList{"a/…/doc.pdf", "b/…/doc.pdf"};
        // A file in the root has no folder to name, so the leading slash alone marks it.
        QTest::newRow("one deeper than the other") << QStringList{"/doc.pdf", "/x/doc.pdf"} << QStringList{"doc.pdf", "doc.pdf"}
                                                   << QStringList{"/doc.pdf", "x/doc.pdf"};
        // The second path leads to /a/doc.pdf once the ".." is resolved. No folder can tell a file
        // from itself, so both keep the plain name.
        QTest::newRow("the same file twice") << QStringList{"/a/doc.pdf", "/a/../a/doc.pdf"} << QStringList{"doc.pdf", "doc.pdf"}
                                             << QStringList{"doc.pdf", "doc.pdf"};
        // The nearest folder is b for both. One level up, the first has a and the second is
        // already at the root, which gives "/…/doc.pdf".
        QTest::newRow("one within the other's folder")
            << QStringList{"/a/b/doc.pdf", "/b/doc.pdf"} << QStringList{"doc.pdf", "doc.pdf"}
            << QStringList{"a/…/doc.pdf", "/…/doc.pdf"};
        // Here the given names are not the file names. The folder is the same too, so only the
        // last part of the path can tell the two apart.
        QTest::newRow("one folder, one name for two files")
            << QStringList{"/a/x1.pdf", "/a/x2.pdf"} << QStringList{"report.pdf", "report.pdf"}
            << QStringList{"x1.pdf", "x2.pdf"};
        // Only names that clash get a folder: other.pdf stays short although it lies in q beside
        // one of the clashing files.
        QTest::newRow("three, two alike") << QStringList{"/a/p/doc.pdf", "/a/q/doc.pdf", "/a/q/other.pdf"}
                                          << QStringList{"doc.pdf", "doc.pdf", "other.pdf"}
                                          << QStringList{"p/doc.pdf", "q/doc.pdf", "other.pdf"};
    }
    void distinctNamesTellFilesApart() {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QCOMPARE(distinctNames(paths, names), expected);
    }

    // Closing the window waits for writes under way: idle comes once the last one ends, or when
    // the longest wait is over while one still hangs.
    void pendingWritesWaitForTheLastWrite() {
        PendingWrites pending;
        QVERIFY(!pending.busy());
        beginFileWrite();
        beginFileWrite();
        QVERIFY(pending.busy());
        QSignalSpy idle(&pending, &PendingWrites::idle);
        // The limit is far longer than the test runs, so the first idle can only come from the
        // last write ending.
        pending.waitForIdle(600000);
        QVERIFY(pending.waiting());
        endFileWrite();
        // Keeps the event loop running for a while, so that a signal sent too early would arrive
        // and be counted.
        QTest::qWait(100);
        QCOMPARE(idle.count(), 0);  // one is still being written
        endFileWrite();
        // Waits with the event loop running, so the signal need not be sent from within
        // endFileWrite() itself.
        QTRY_COMPARE(idle.count(), 1);
        QVERIFY(!pending.waiting());

        beginFileWrite();  // one that never ends
        // A limit of 0 is over at once: idle comes a second time although the write still counts
        // as busy.
        pending.waitForIdle(0);
        QTRY_COMPARE(idle.count(), 2);
        QVERIFY(pending.busy());
        endFileWrite();
    }

    // Qt Test calls this before every test function and every data row. Without it, the Counter
    // registered by one test would make the next registration throw.
    void init() { ServiceRegistry::instance().reset(); }

    void registryBuildsLazySingletonsOnceAndFactoriesEveryTime() {
        auto &registry = ServiceRegistry::instance();
        Counter::built = 0;
        registry.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); });
        // The factory looks up the Counter only when it runs, so registering it builds nothing. It
        // may hold the registry by reference because instance() hands out one that outlives the
        // call.
        registry.registerFactory<Dependent>(
            [&registry] { return std::make_shared<Dependent>(Dependent{registry.get<Counter>()}); });
        QCOMPARE(Counter::built, 0);  // nothing is built at registration

        // This first lookup builds the Counter as a side effect; the second lookup finds it there,
        // so `built` stays at 1.
        auto first = registry.get<Dependent>();
        auto second = registry.get<Dependent>();
        QVERIFY(first != second);                   // a factory builds anew
        QCOMPARE(first->counter, second->counter);  // the cascaded singleton is shared
        QCOMPARE(Counter::built, 1);
    }

    void registryRefusesDuplicatesAndUnknownTypes() {
        auto &registry = ServiceRegistry::instance();
        registry.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); });
        try {
            registry.registerLazySingleton<Counter>([] { return std::make_shared<Counter>(); });
            QFAIL("second registration accepted");
        } catch (const std::logic_error &e) {
            // The message has to name the type, or nobody could tell which of many registrations
            // clashed.
            QVERIFY(QString(e.what()).contains("Counter"));
            QVERIFY(QString(e.what()).contains("already registered"));
        }
        try {
            registry.get<Dependent>();
            QFAIL("lookup of an unregistered type succeeded");
        } catch (const std::logic_error &e) {
            QVERIFY(QString(e.what()).contains("Dependent"));
        }
    }

    void sharedOpenReturnsTheSameFutureAndRetriesAfterAFailure() {
        int attempts = 0;
        bool fail = true;
        // The opener holds `fail` and `attempts` by reference, so changing `fail` below changes
        // how the next attempt ends.
        SharedOpen<int> shared([&] {
            ++attempts;
            QPromise<int> promise;
            promise.start();
            if (fail)
                promise.setException(std::make_exception_ptr(std::runtime_error("disk gone")));
            else
                promise.addResult(42);
            // Must come before the promise goes out of scope: the destructor of an unfinished
            // QPromise cancels its future.
            promise.finish();
            return promise.future();
        });
        auto failed = shared.get();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failed.result());
        fail = false;
        QCOMPARE(shared.get().result(), 42);  // a call after the failure tries again
        QCOMPARE(shared.get().result(), 42);
        // Three calls of get() led to two attempts: the failed one, and the one whose 42 served
        // both later calls.
        QCOMPARE(attempts, 2);                // and then keeps the opened one
    }

    void storeRoundTripsValuesThroughTheFile() {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the writes below succeed only if the store
        // creates it.
        const QString path = dir.filePath("sub/preferences.json");
        {
            auto store = await(PreferenceStore::openAt(path));
            QVERIFY(!store->getString("missing").has_value());
            QVERIFY(await(store->setString("app_locale", "de")));
            // The backslash has to be escaped in JSON and must come back as a single one.
            QVERIFY(await(store->setStringList("recent", {"a", "b\\c"})));
            QVERIFY(await(store->setString("gone", "x")));
            QVERIFY(await(store->remove("gone")));
            QCOMPARE(store->getString("app_locale"), QString("de"));  // memory is updated at once
        }
        // The first store went out of scope with the block, so these values come from the file.
        auto reopened = await(PreferenceStore::openAt(path));
        QCOMPARE(reopened->getString("app_locale"), QString("de"));
        QCOMPARE(reopened->getStringList("recent"), QStringList({"a", "b\\c"}));
        QVERIFY(!reopened->getString("gone").has_value());
        QVERIFY(!QFile::exists(path + ".tmp"));
    }

    void storeWritesLandInOrder() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        auto store = await(PreferenceStore::openAt(path));
        // Only the last future is kept. The 49 writes before it are not awaited one by one, so the
        // file ends with "49" only if none of them lands after the last.
        QFuture<bool> last;
        for (int i = 0; i < 50; ++i)
            last = store->setString("counter", QString::number(i));
        QVERIFY(await(last));
        store->waitForWrites();
        QCOMPARE(await(PreferenceStore::openAt(path))->getString("counter"), QString("49"));
    }

    void storeKeepsOtherTypesAndReadsThemAsTypeErrors() {
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"app_theme_mode": 3, "mixed": ["a", 1], "note": "x"})");
        file.close();

        auto store = await(PreferenceStore::openAt(path));
        // A value of another type throws, whereas a missing key gives an empty optional; callers
        // have to handle both.
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store->getString("app_theme_mode"));
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store->getStringList("mixed"));
        // A plain string is not taken for a list with one entry.
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, store->getStringList("note"));
        QVERIFY(await(store->setString("note", "y")));  // writing another key keeps the odd values
        auto reopened = await(PreferenceStore::openAt(path));
        QVERIFY_THROWS_EXCEPTION(PreferenceTypeError, reopened->getString("app_theme_mode"));
    }

    void unreadableFileIsMovedAsideAndTheStoreStartsEmpty_data() {
        // Three ways to be unusable: no JSON at all, JSON cut off before its closing brace, and
        // valid JSON whose top level is a list.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x01\x02 not json {{{");
        QTest::newRow("truncated") << QByteArray(R"({"app_locale": "de")");
        QTest::newRow("not an object") << QByteArray(R"(["de"])");
    }
    void unreadableFileIsMovedAsideAndTheStoreStartsEmpty() {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        auto store = await(PreferenceStore::openAt(path));
        QVERIFY(!store->getString("app_locale").has_value());
        // The name has a varying ending, so the test searches by pattern and expects exactly one
        // match.
        const QStringList aside = QDir(dir.path()).entryList({"preferences.json.corrupt-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);  // the user's file is kept, byte for byte
    }

    void failedPersistReportsFalseAndKeepsTheValueInMemory() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
        blocker.close();
        auto store = await(PreferenceStore::openAt(dir.filePath("blocker/preferences.json")));
        // Opening succeeds even though the path can't exist; only the write reports the failure,
        // through its future and not by throwing.
        QVERIFY(!await(store->setString("app_locale", "tr")));
        QCOMPARE(store->getString("app_locale"), QString("tr"));
    }
};

// Creates a QCoreApplication, so these tests need no display but still have an event loop for the
// waits.
QTEST_GUILESS_MAIN(PlatformTest)
#include "tst_platform.moc"
