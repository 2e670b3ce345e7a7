/*
 * Checks what the comparison history writes, reads back and removes, using a real preference store
 * in a temporary folder. Fixture hands the history that store as a ready future, together with a
 * clock that moves only when it is read, so stored timestamps can be compared exactly. Results are
 * looked at from two ends: stored() gives the raw texts under the preference key, pairs() what
 * load() makes of them. The two can differ, because texts that load() refuses may remain stored.
 * Tests that need the system clock, failing writes or a failing store build their own history
 * instead.
 */
#include "await.h"
#include "logcapture.h"

#include "home/historystore.h"
#include "platform/preferencestore.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using kelvora::testing::await;
using kelvora::testing::LogCapture;
using Clock = std::chrono::system_clock;

namespace {

// The moment of a local date and time plus some microseconds.
Clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, int ms, int us = 0) {
    // QTime stops at milliseconds, so the microseconds are added after the conversion: 250 ms and
    // 417 us give a fraction of .250417. The date and time are read in the local time zone.
    const qint64 msecs = QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
    return Clock::time_point(std::chrono::microseconds(msecs * 1000 + us));
}

// A history over a store in a temporary folder, with a clock the test moves by one second per add.
struct Fixture {
    // Declared first, so the folder exists before the store opens a file in it and is removed
    // after the other members are gone.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = await(PreferenceStore::openAt(dir.filePath("preferences.json")));
    Clock::time_point now = localTime(2024, 3, 5, 14, 7, 9, 250);
    // The clock steps before it answers, so the first add is stamped 14:07:10.250, not
    // 14:07:09.250, and the third 14:07:12.250. Both lambdas hold the fixture's address, so a
    // fixture must not be copied or moved.
    ComparisonHistoryStore history{[this] { return QtFuture::makeReadyFuture(prefs); },
                                   [this] { return now += std::chrono::seconds(1); }};

    // The marker tells a missing key from a list that is present but empty.
    QStringList stored() const { return prefs->getStringList("recent_comparisons").value_or(QStringList{"<absent>"}); }
    // Writes past the history, so that tests can plant texts add() would not produce.
    void store(const QStringList &texts) { await(prefs->setStringList("recent_comparisons", texts)); }
    // "a" → the pair a.pdf / its twin, recorded through add.
    void add(const QString &first, const QString &second) {
        // No such files are created; these tests treat the paths purely as text.
        await(history.add(first + ".pdf", second + ".pdf", "/docs/" + first + ".pdf", "/docs/" + second + ".pdf"));
    }
    QStringList pairs() {
        // chopped(4) drops ".pdf", so the result is meaningful only for names with that ending.
        QStringList result;
        for (const auto &e : await(history.load()))
            result << e.name1.chopped(4) + "/" + e.name2.chopped(4);
        return result;
    }
};

}  // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedTextIsCompactJsonInMemberOrder_data() {
        QTest::addColumn<QString>("name1");
        QTest::addColumn<QString>("name2");
        QTest::addColumn<QString>("path1");
        QTest::addColumn<QString>("path2");
        QTest::addColumn<QString>("expected");
        // The backslashes are escaped once for JSON and once more for C++. Member order is part of
        // the expectation: a plain QJsonObject would write its keys sorted, with name1 ahead of
        // path1.
        QTest::newRow("windows paths") << "a.pdf" << "b.pdf" << "C:\\Users\\Ada\\a.pdf" << "D:\\b.pdf"
                                       << "{\"path1\":\"C:\\\\Users\\\\Ada\\\\a.pdf\",\"path2\":\"D:\\\\b.pdf\",\"name1\":\"a.pdf\",\"name2\":\"b.pdf\",\"timestamp\":\"2024-03-05T14:07:10.250\"}";
        QTest::newRow("quotes and non-ascii")
            << "say \"hi\".pdf" << "Übersicht ğ.pdf" << "/home/x/say \"hi\".pdf" << "/home/x/Übersicht ğ.pdf"
            << QString::fromUtf8("{\"path1\":\"/home/x/say \\\"hi\\\".pdf\",\"path2\":\"/home/x/Übersicht ğ.pdf\",\"name1\":\"say \\\"hi\\\".pdf\",\"name2\":\"Übersicht ğ.pdf\",\"timestamp\":\"2024-03-05T14:07:10.250\"}");
    }
    void storedTextIsCompactJsonInMemberOrder() {
        QFETCH(QString, name1);
        QFETCH(QString, name2);
        QFETCH(QString, path1);
        QFETCH(QString, path2);
        QFETCH(QString, expected);
        Fixture f;
        await(f.history.add(name1, name2, path1, path2));
        QCOMPARE(f.stored(), QStringList{expected});
        // And so it is on disk, read back by a fresh store.
        f.prefs->waitForWrites();
        auto reread = await(PreferenceStore::openAt(f.dir.filePath("preferences.json")));
        QCOMPARE(reread->getStringList("recent_comparisons").value_or(QStringList()), QStringList{expected});
        const auto loaded = await(f.history.load());
        QCOMPARE(loaded.size(), 1);
        // An entry lists the paths first, whereas add() takes the names first. The outer
        // parentheses keep the commas inside the braces from splitting the macro's arguments.
        QCOMPARE(loaded[0], (ComparisonHistoryEntry{path1, path2, name1, name2, "2024-03-05T14:07:10.250"}));
    }

    void timestampShowsMicrosecondsOnlyWhenNotZero_data() {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("expected");
        auto row = [](const char *name, Clock::time_point t, const char *text) {
            // The moment travels through the table as whole microseconds since the epoch, from
            // which the test rebuilds the time point without loss.
            QTest::newRow(name) << qint64(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count())
                                << QString(text);
        };
        row("with microseconds", localTime(2024, 3, 5, 14, 7, 9, 250, 417), "2024-03-05T14:07:09.250417");
        row("whole milliseconds", localTime(2024, 3, 5, 14, 7, 9, 250, 0), "2024-03-05T14:07:09.250");
        // The three millisecond digits are written even when they are zero; only the last three
        // digits are optional.
        row("zero milliseconds", localTime(2024, 11, 30, 0, 0, 0, 0, 0), "2024-11-30T00:00:00.000");
        // A single microsecond is enough to bring in all six digits.
        row("one microsecond", localTime(2024, 11, 30, 23, 59, 59, 0, 1), "2024-11-30T23:59:59.000001");
        row("last microsecond", localTime(1999, 12, 31, 23, 59, 59, 999, 999), "1999-12-31T23:59:59.999999");
    }
    void timestampShowsMicrosecondsOnlyWhenNotZero() {
        QFETCH(qint64, time);
        QFETCH(QString, expected);
        QCOMPARE(ComparisonHistoryStore::formatTimestamp(Clock::time_point(std::chrono::microseconds(time))), expected);
    }

    void systemClockTimestampHasOneOfTheTwoShapes() {
        QTemporaryDir dir;
        auto prefs = await(PreferenceStore::openAt(dir.filePath("preferences.json")));
        // No clock is passed, so the history's default one is used.
        ComparisonHistoryStore history([prefs] { return QtFuture::makeReadyFuture(prefs); });
        const QString before = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
        await(history.add("a.pdf", "b.pdf", "/a.pdf", "/b.pdf"));
        const QString after = QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss.zzz");
        const QString timestamp = await(history.load()).value(0).timestamp;
        // The fraction has three or six digits, depending on whether the call happened to fall on
        // a whole millisecond.
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$").match(timestamp).hasMatch(),
                 qPrintable(timestamp));
        // Local time: between the local clock readings around the call.
        QVERIFY2(timestamp.left(23) >= before && timestamp.left(23) <= after, qPrintable(timestamp));
    }

    // Pairs are recognised by their paths alone. The third add therefore replaces the first entry,
    // names and time included, and leaves two entries instead of three.
    void repeatedPairMovesToTheFrontWithNewNamesAndTime() {
        Fixture f;
        f.add("A", "B");
        f.add("C", "D");
        await(f.history.add("renamed1.pdf", "renamed2.pdf", "/docs/A.pdf", "/docs/B.pdf"));
        const auto entries = await(f.history.load());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0], (ComparisonHistoryEntry{"/docs/A.pdf", "/docs/B.pdf", "renamed1.pdf", "renamed2.pdf",
                                                      "2024-03-05T14:07:12.250"}));
        QCOMPARE(entries[1].path1, "/docs/C.pdf");
    }

    // Swapping the files or changing the case of a path makes a different comparison, so all three
    // are kept, newest first.
    void orderOfThePairAndLetterCaseMatter() {
        Fixture f;
        f.add("A", "B");
        f.add("B", "A");
        f.add("a", "B");
        QCOMPARE(f.pairs(), (QStringList{"a/B", "B/A", "A/B"}));
    }

    void keepsTheTenMostRecent() {
        Fixture f;
        for (int i = 1; i <= 11; ++i)
            f.add(QString("x%1").arg(i), QString("y%1").arg(i));
        // The raw list is checked as well, which shows that the eleventh add trims what is stored
        // and not just what load() returns. The oldest pair, x1/y1, is the one dropped.
        QCOMPARE(f.stored().size(), 10);
        const QStringList pairs = f.pairs();
        QCOMPARE(pairs.size(), 10);
        QCOMPARE(pairs.first(), "x11/y11");
        QCOMPARE(pairs.last(), "x2/y2");
    }

    void textThatIsNotAnObjectEmptiesLoadButStaysUntilPushedOut_data() {
        QTest::addColumn<QString>("broken");
        QTest::newRow("not json") << "{broken";
        QTest::newRow("json list") << "[\"/docs/A.pdf\",\"/docs/B.pdf\"]";
        QTest::newRow("json text") << "\"/docs/A.pdf\"";
        QTest::newRow("empty text") << "";
    }
    // One such text makes the whole load come back empty, even with a good entry next to it.
    // Adding still works and keeps the text, which ages like any other entry.
    void textThatIsNotAnObjectEmptiesLoadButStaysUntilPushedOut() {
        QFETCH(QString, broken);
        Fixture f;
        f.store({broken});
        QVERIFY(await(f.history.load()).isEmpty());
        f.add("A", "B");
        QCOMPARE(f.stored().size(), 2);
        QCOMPARE(f.stored().last(), broken);
        QVERIFY(await(f.history.load()).isEmpty());
        // One broken text, A/B and these eight make ten, the most that is kept, so the next add
        // pushes the broken one out and load() works again.
        for (int i = 0; i < 8; ++i)
            f.add(QString("x%1").arg(i), "y");
        QCOMPARE(f.stored().last(), broken);  // ten texts, the broken one still the tenth
        f.add("last", "y");
        QVERIFY(!f.stored().contains(broken));
        QCOMPARE(await(f.history.load()).size(), 10);
    }

    void objectsWithMissingOrNonTextMembersAreStoredButNotLoaded() {
        Fixture f;
        // In turn: no timestamp, a number where a name belongs, and an object without members.
        const QStringList odd{"{\"path1\":\"/docs/P.pdf\",\"path2\":\"/docs/Q.pdf\",\"name1\":\"P.pdf\",\"name2\":\"Q.pdf\"}",
                              "{\"path1\":\"/docs/P.pdf\",\"path2\":\"/docs/Q.pdf\",\"name1\":1,\"name2\":\"Q.pdf\",\"timestamp\":\"t\"}",
                              "{}"};
        f.store(odd);
        QVERIFY(await(f.history.load()).isEmpty());
        f.add("A", "B");
        QCOMPARE(f.stored().mid(1), odd);
        // Such objects are skipped one by one, while a text that is no object at all empties the
        // whole load.
        QCOMPARE(f.pairs(), QStringList{"A/B"});
        // The same pair counts as the same comparison whatever else the object holds.
        f.add("P", "Q");
        // Four texts were stored. Adding P/Q removes both odd texts with the same two paths and
        // puts one new text in front: 4 - 2 + 1 = 3.
        QCOMPARE(f.stored().size(), 3);
        QCOMPARE(f.stored().last(), "{}");
        QCOMPARE(f.pairs(), (QStringList{"P/Q", "A/B"}));
    }

    // A value of another type under the key is not the history's to overwrite: load() treats it as
    // no history, and add() gives up without replacing it.
    void wrongValueUnderTheKeyLoadsEmptyAndIsLeftAlone() {
        Fixture f;
        await(f.prefs->setString("recent_comparisons", "not a list"));
        QVERIFY(await(f.history.load()).isEmpty());
        await(f.history.add("a.pdf", "b.pdf", "/a.pdf", "/b.pdf"));  // ends silently
        QCOMPARE(f.prefs->getString("recent_comparisons"), std::optional<QString>("not a list"));
    }

    void logsASavedComparisonOnlyWhenTheWriteSucceeded() {
        {
            Fixture f;
            // Started after the fixture is set up, so that the capture covers the add and not the
            // opening of the store.
            LogCapture log;
            f.add("a", "b");
            QCOMPARE(log.lines(), QStringList{"Saved comparison to history: a.pdf vs b.pdf"});
        }
        QTemporaryDir dir;
        QFile blocker(dir.filePath("blocker"));  // the store's folder is a file: every write fails
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // Opening succeeds despite the unusable folder; the trouble shows only when something is
        // written.
        auto prefs = await(PreferenceStore::openAt(dir.filePath("blocker/preferences.json")));
        ComparisonHistoryStore history([prefs] { return QtFuture::makeReadyFuture(prefs); });
        LogCapture log;
        await(history.add("a.pdf", "b.pdf", "/a.pdf", "/b.pdf"));
        // The add itself still ends normally, but without the line that would claim the comparison
        // was saved.
        QCOMPARE(log.lines(), QStringList());
    }

    void failingStoreYieldsEmptyAndSilence() {
        // The store's future already carries an exception, so each call meets the failure as soon
        // as it asks for the store.
        ComparisonHistoryStore history([] {
            return QtFuture::makeExceptionalFuture<std::shared_ptr<PreferenceStore>>(std::make_exception_ptr(std::runtime_error("no store")));
        });
        QVERIFY(await(history.load()).isEmpty());
        // Nothing is returned that could be compared; the check is that this call and the next one
        // end without an error reaching the test.
        await(history.add("a.pdf", "b.pdf", "/a.pdf", "/b.pdf"));
        await(history.clear());
    }

    void clearRemovesTheKey() {
        Fixture f;
        await(f.history.clear());  // absent key: nothing happens
        QCOMPARE(f.stored(), QStringList{"<absent>"});
        f.add("A", "B");
        // Adds a text that load() cannot read, because clear() has to remove the key whatever the
        // list holds.
        f.store(f.stored() << "{broken");
        await(f.history.clear());
        QCOMPARE(f.stored(), QStringList{"<absent>"});
        QVERIFY(await(f.history.load()).isEmpty());
    }

    void datePartIsTheTextBeforeTheFirstT_data() {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("date");
        QTest::newRow("full") << "2024-03-05T14:07:09.250" << "2024-03-05";
        // Without a T the whole text is returned, so an odd timestamp still shows something.
        QTest::newRow("no T") << "2024-03-05 14:07" << "2024-03-05 14:07";
        QTest::newRow("two Ts") << "xTyTz" << "x";
        QTest::newRow("empty") << "" << "";
    }
    void datePartIsTheTextBeforeTheFirstT() {
        QFETCH(QString, timestamp);
        QFETCH(QString, date);
        QCOMPARE(ComparisonHistoryStore::datePart(timestamp), date);
    }
};

QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_historystore.moc"
