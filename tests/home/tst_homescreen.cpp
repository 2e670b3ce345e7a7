/*
 * Drives HomeScreen without a window and checks its slots, messages, signals and stored history. A
 * pick call leaves a request in FakePicker, which the test answers, cancels or fails; the screen
 * then updates a slot and reports through SnackBarHost. Opening a viewer or a comparison is seen
 * only as a signal, caught by a QSignalSpy. History goes through a real preference store and
 * reaches the screen later, so tests wait for it with eventually(). Expected messages are in
 * English, which initTestCase sets up before the other tests run.
 */
#include "await.h"

#include "home/homescreen.h"
#include "l10n/appstrings.h"
#include "platform/filepicker.h"
#include "platform/preferencestore.h"
#include "platform/snackbarhost.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

using namespace kelvora;
using kelvora::testing::await;
using kelvora::testing::eventually;

namespace {

// Answers each request when the test says so: with a file, a cancel, or a failure.
class FakePicker : public FilePicker {
public:
    // Returns a future that stays open until the test decides. The queue keeps the promise alive
    // meanwhile, since a QPromise destroyed before it finishes cancels its future.
    QFuture<std::optional<PickedFile>> pickPdf() override {
        auto promise = std::make_shared<QPromise<std::optional<PickedFile>>>();
        promise->start();
        m_open.push_back(promise);
        ++requests;
        return promise->future();
    }
    // Answers the oldest open request; std::nullopt stands for a cancelled dialog. Events are
    // processed before returning, so that a reaction the screen queued has run by the time the
    // caller checks.
    void answer(std::optional<PickedFile> file) {
        auto promise = take();
        promise->addResult(std::move(file));
        promise->finish();
        QCoreApplication::processEvents();
    }
    // The promise has to be finished after the exception is set, just as after a result. The error
    // text is what the message shows behind its prefix.
    void failWith(const char *error) {
        auto promise = take();
        promise->setException(std::make_exception_ptr(std::runtime_error(error)));
        promise->finish();
        QCoreApplication::processEvents();
    }
    int requests = 0;

private:
    // Requests are answered in the order they were made. One must be open, as front() on an empty
    // deque is undefined, so a pick call has to come before answer() or failWith().
    std::shared_ptr<QPromise<std::optional<PickedFile>>> take() {
        auto promise = m_open.front();
        m_open.pop_front();
        return promise;
    }
    std::deque<std::shared_ptr<QPromise<std::optional<PickedFile>>>> m_open;
};

// Everything a HomeScreen needs, wired to fakes or to a temporary folder. The order of the members
// matters: the screen comes last and is destroyed first, while the picker and the message host it
// points to still exist.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = await(PreferenceStore::openAt(dir.filePath("preferences.json")));
    // Uses the system clock, so tests compare timestamps with one another and not with fixed
    // texts.
    std::shared_ptr<ComparisonHistoryStore> history = std::make_shared<ComparisonHistoryStore>(
        [this] { return QtFuture::makeReadyFuture(prefs); });
    FakePicker picker;
    SnackBarHost snacks;
    std::unique_ptr<HomeScreen> screen;

    // The picker and the message host are passed as plain pointers and stay owned by the fixture.
    // The events are processed once so that work queued during setup does not land in the middle
    // of a test.
    Fixture() {
        screen = std::make_unique<HomeScreen>(history);
        screen->setFilePicker(&picker);
        screen->setSnackBars(&snacks);
        QCoreApplication::processEvents();
    }
    // A real file in the temporary folder.
    QString makeFile(const QString &name) {
        // Paths are compared as text, so the separators are made native here, once for all
        // callers.
        const QString path = QDir::toNativeSeparators(dir.filePath(name));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // This one line is all the content there is. It is enough for the command-line test to
        // accept the file, while fake.pdf, which lacks it, is refused.
        file.write("%PDF-1.4\n");
        return path;
    }
    // Performs a whole pick: the request first, then the file, then the answer to that request.
    // Using a name again rewrites the same file, which is how one file can end up in both slots.
    void choose(HomeScreen::Slot slot, const QString &name) {
        slot == HomeScreen::First ? screen->pickFirstPdf() : screen->pickSecondPdf();
        picker.answer(PickedFile{makeFile(name), name});
    }
    // Cuts the names out of the raw JSON text instead of asking the history, so it shows what was
    // really stored. The name is taken up to the next quote, so names that contain quotes would be
    // cut short.
    QStringList storedPairs() const {
        QStringList result;
        for (const auto &text : prefs->getStringList("recent_comparisons").value_or(QStringList()))
            result << text.section("\"name1\":\"", 1).section('"', 0, 0) + "/" +
                          text.section("\"name2\":\"", 1).section('"', 0, 0);
        return result;
    }
};

// fromRgba reads the value as 0xAARRGGBB. The leading FF is needed because comparing colours
// includes their alpha.
const QColor green = QColor::fromRgba(0xFF4CAF50);
const QColor orange = QColor::fromRgba(0xFFFF9800);
const QColor red = QColor::fromRgba(0xFFF44336);

}  // namespace

class HomeScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a fixed language the expected texts below could not be written out.
    // helpNamesEveryCommandInTheActiveLanguage switches the language and has to put English back.
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void pickingFillsOnlyItsSlotAndConfirms() {
        Fixture f;
        QSignalSpy changes(f.screen.get(), &HomeScreen::selectionChanged);
        f.choose(HomeScreen::First, "a.pdf");
        QCOMPARE(f.screen->firstFile(), f.dir.filePath("a.pdf"));
        QCOMPARE(f.screen->firstName(), "a.pdf");
        QCOMPARE(f.screen->secondFile(), QString());
        QVERIFY(!f.screen->bothChosen());
        // File and name change together, so one pick sends one signal and not two.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(f.snacks.lastMessage().text, "First PDF selected: a.pdf");
        QCOMPARE(f.snacks.lastMessage().background, green);
        QCOMPARE(f.snacks.lastMessage().durationMs, 2000);

        f.choose(HomeScreen::Second, "b.pdf");
        QCOMPARE(f.screen->secondName(), "b.pdf");
        QCOMPARE(f.screen->firstName(), "a.pdf");
        QVERIFY(f.screen->bothChosen());
        QCOMPARE(f.snacks.lastMessage().text, "Second PDF selected: b.pdf");

        // A new first file replaces only the first slot; the same file may fill both.
        f.choose(HomeScreen::First, "b.pdf");
        // Choosing the same file twice is allowed; the screen does not insist on two different
        // paths.
        QCOMPARE(f.screen->firstFile(), f.screen->secondFile());
        QCOMPARE(f.snacks.lastMessage().text, "First PDF selected: b.pdf");
    }

    void cancellingKeepsTheChoiceSilently() {
        Fixture f;
        f.choose(HomeScreen::First, "a.pdf");
        // The serial is compared and not the text, because showing "First PDF selected: a.pdf" a
        // second time would leave lastMessage() looking the same.
        const int shown = f.snacks.serial();
        f.screen->pickFirstPdf();
        f.picker.answer(std::nullopt);
        QCOMPARE(f.screen->firstName(), "a.pdf");
        QCOMPARE(f.snacks.serial(), shown);
    }

    void aFailingDialogShowsTheErrorAndKeepsTheChoice() {
        Fixture f;
        f.choose(HomeScreen::Second, "b.pdf");
        f.screen->pickSecondPdf();
        f.picker.failWith("dialog broke");
        QCOMPARE(f.screen->secondName(), "b.pdf");
        // The text of the exception is passed on behind a translated prefix, and the slot keeps
        // its earlier file.
        QCOMPARE(f.snacks.lastMessage().text, "Error selecting PDF: dialog broke");
        QCOMPARE(f.snacks.lastMessage().background, red);
        QCOMPARE(f.snacks.lastMessage().durationMs, 3000);

        // A second screen over the same history, given a message host but no picker.
        HomeScreen unwired(f.history);  // no picker: a failure too, not a crash
        unwired.setSnackBars(&f.snacks);
        unwired.pickFirstPdf();
        QVERIFY(f.snacks.lastMessage().text.startsWith("Error selecting PDF: "));
    }

    // Leaves two dialogs and two history calls open, then destroys the screen. What arrives
    // afterwards must not reach the destroyed object or show a message.
    void aClosedScreenShowsNothingWhenTheDialogReturns() {
        Fixture f;
        f.screen->pickFirstPdf();
        f.screen->pickSecondPdf();
        f.screen->reloadHistory();
        f.screen->clearHistory();
        f.screen.reset();
        // The first request gets a file and the second an error, so both ways a dialog can end are
        // tried after the screen is gone.
        f.picker.answer(PickedFile{"/x/a.pdf", "a.pdf"});
        f.picker.failWith("late");
        // Gives the event loop a turn, in which a late reaction of the history calls would show
        // up.
        QTest::qWait(0);
        QCOMPARE(f.snacks.serial(), 0);
    }

    void clearSelectionEmptiesBothSlotsAndKeepsHistory() {
        Fixture f;
        f.choose(HomeScreen::First, "a.pdf");
        f.choose(HomeScreen::Second, "b.pdf");
        f.screen->startComparison();
        // The entry is written and loaded after startComparison() has returned, so the test waits
        // until the screen shows it.
        QVERIFY(eventually([&] { return f.screen->hasHistory(); }));
        QSignalSpy changes(f.screen.get(), &HomeScreen::selectionChanged);
        f.screen->clearSelectedPdfs();
        // Both slots are emptied under one signal, so listeners do not see a state with only one
        // of them cleared.
        QCOMPARE(changes.count(), 1);
        QVERIFY(f.screen->firstFile().isEmpty() && f.screen->secondFile().isEmpty());
        QVERIFY(f.screen->firstName().isEmpty() && f.screen->secondName().isEmpty());
        QVERIFY(!f.screen->bothChosen());
        QCOMPARE(f.screen->history().size(), 1);
    }

    void compareWithoutBothFilesOnlyWarns_data() {
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("first only") << QStringList{"first"};
        QTest::newRow("second only") << QStringList{"second"};
    }
    void compareWithoutBothFilesOnlyWarns() {
        QFETCH(QStringList, chosen);
        Fixture f;
        if (chosen.contains("first"))
            f.choose(HomeScreen::First, "a.pdf");
        if (chosen.contains("second"))
            f.choose(HomeScreen::Second, "b.pdf");
        // Attached after the files are chosen, right before the call under test.
        QSignalSpy requested(f.screen.get(), &HomeScreen::comparisonRequested);
        f.screen->startComparison();
        QCOMPARE(requested.count(), 0);
        QCOMPARE(f.snacks.lastMessage().text, "Please select both PDF files");
        QCOMPARE(f.snacks.lastMessage().background, orange);
        QCOMPARE(f.snacks.lastMessage().durationMs, 4000);
        // A wrongly started write would land later, so the loop gets a turn before the store is
        // checked.
        QTest::qWait(0);
        // The key must not exist at all; an empty list under it would already mean that something
        // was written.
        QVERIFY(!f.prefs->getStringList("recent_comparisons").has_value());
    }

    void compareRecordsThePairAndOpensTheComparison() {
        Fixture f;
        f.choose(HomeScreen::First, "a.pdf");
        f.choose(HomeScreen::Second, "b.pdf");
        QSignalSpy requested(f.screen.get(), &HomeScreen::comparisonRequested);
        f.screen->startComparison();
        // Navigation does not wait for the history write.
        QCOMPARE(requested.count(), 1);
        // The signal carries both paths and then both names, the reverse of the order in which
        // add() takes them.
        QCOMPARE(requested[0], (QVariantList{f.dir.filePath("a.pdf"), f.dir.filePath("b.pdf"), "a.pdf", "b.pdf"}));
        QVERIFY(eventually([&] { return f.screen->hasHistory(); }));
        const ComparisonHistoryEntry first = f.screen->history().first();
        QCOMPARE(first.path1, f.dir.filePath("a.pdf"));
        QCOMPARE(first.path2, f.dir.filePath("b.pdf"));
        QCOMPARE(first.name1, "a.pdf");
        QCOMPARE(first.name2, "b.pdf");
        QCOMPARE(f.storedPairs(), QStringList{"a.pdf/b.pdf"});
        // The selection stays, so the pair can be compared again at once.
        QVERIFY(f.screen->bothChosen());
        const QVariantMap row = f.screen->historyRows().first().toMap();
        // The row shows only the part of the timestamp before the T, such as 2024-03-05 for
        // 2024-03-05T14:07:09.250.
        QCOMPARE(row.value("date").toString(), first.timestamp.section('T', 0, 0));
    }

    void closingTheComparisonReloadsTheHistory() {
        Fixture f;
        QVERIFY(eventually([&] { return !f.screen->hasHistory(); }));
        // Written behind the screen's back, as another comparison's add would land later.
        await(f.history->add("c.pdf", "d.pdf", "/c.pdf", "/d.pdf"));
        // The screen works on its own copy of the list, so an entry written straight to the store
        // stays invisible until the next reload.
        QCOMPARE(f.screen->history().size(), 0);
        f.screen->comparisonClosed();
        QVERIFY(eventually([&] { return f.screen->history().size() == 1; }));
        QCOMPARE(f.screen->history().first().name1, "c.pdf");
    }

    void reopeningNeedsBothFiles_data() {
        QTest::addColumn<bool>("firstExists");
        QTest::addColumn<bool>("secondExists");
        QTest::newRow("first missing") << false << true;
        QTest::newRow("second missing") << true << false;
        QTest::newRow("both missing") << false << false;
    }
    // The files exist while the history is loaded and disappear afterwards, so the check has to
    // happen at the moment of reopening.
    void reopeningNeedsBothFiles() {
        QFETCH(bool, firstExists);
        QFETCH(bool, secondExists);
        Fixture f;
        const QString a = f.makeFile("a.pdf");
        const QString b = f.makeFile("b.pdf");
        await(f.history->add("a.pdf", "b.pdf", a, b));
        // Fills one slot beforehand to show that a failed reopen leaves the selection alone,
        // including the empty second slot.
        f.choose(HomeScreen::First, "kept.pdf");
        f.screen->reloadHistory();
        QVERIFY(eventually([&] { return f.screen->hasHistory(); }));
        if (!firstExists)
            QFile::remove(a);
        if (!secondExists)
            QFile::remove(b);
        // Comparing the raw texts before and after shows that the entry is neither removed nor
        // given a new time.
        const QStringList storedBefore = f.prefs->getStringList("recent_comparisons").value();
        QSignalSpy requested(f.screen.get(), &HomeScreen::comparisonRequested);
        f.screen->reopenComparison(0);
        QCOMPARE(requested.count(), 0);
        QCOMPARE(f.snacks.lastMessage().text, "One of the files no longer exists!");
        QCOMPARE(f.snacks.lastMessage().background, red);
        QCOMPARE(f.snacks.lastMessage().durationMs, 4000);
        QCOMPARE(f.screen->firstName(), "kept.pdf");
        QVERIFY(f.screen->secondFile().isEmpty());
        QCOMPARE(f.screen->history().size(), 1);
        QCOMPARE(f.prefs->getStringList("recent_comparisons").value(), storedBefore);
    }

    void reopeningFillsBothSlotsWithoutWritingTheHistory() {
        Fixture f;
        const QString a = f.makeFile("a.pdf");
        const QString b = f.makeFile("b.pdf");
        const QString c = f.makeFile("c.pdf");
        await(f.history->add("a.pdf", "b.pdf", a, b));
        // Added last, so it becomes row 0 and the pair a.pdf and b.pdf moves to row 1. Its name
        // differs from the file name c.pdf on purpose, for the last check below.
        await(f.history->add("Named C.pdf", "b.pdf", c, b));
        f.screen->reloadHistory();
        QVERIFY(eventually([&] { return f.screen->history().size() == 2; }));
        const QStringList storedBefore = f.prefs->getStringList("recent_comparisons").value();
        QSignalSpy requested(f.screen.get(), &HomeScreen::comparisonRequested);
        // Picks the older entry: recording it again would move it to the front, which the
        // comparison with storedBefore would reveal.
        f.screen->reopenComparison(1);
        QCOMPARE(requested.count(), 1);
        QCOMPARE(requested[0], (QVariantList{a, b, "a.pdf", "b.pdf"}));
        QCOMPARE(f.screen->firstFile(), a);
        QCOMPARE(f.screen->secondFile(), b);
        QCOMPARE(f.screen->firstName(), "a.pdf");
        QCOMPARE(f.screen->secondName(), "b.pdf");
        // Back from the comparison: same order, same timestamps.
        f.screen->comparisonClosed();
        // The list already has two entries before the reload, so the wait below could succeed at
        // once; this turn of the event loop gives the reload a chance to run first.
        QTest::qWait(0);
        QVERIFY(eventually([&] { return f.screen->history().size() == 2; }));
        QCOMPARE(f.prefs->getStringList("recent_comparisons").value(), storedBefore);
        QCOMPARE(f.screen->history().at(1).name1, "a.pdf");
        // Names come from the entry, not from the file on disk.
        f.screen->reopenComparison(0);
        QCOMPARE(f.screen->firstName(), "Named C.pdf");
    }

    void clearHistoryEmptiesTheListAndTheStore() {
        Fixture f;
        await(f.history->add("a.pdf", "b.pdf", "/a.pdf", "/b.pdf"));
        f.screen->reloadHistory();
        QVERIFY(eventually([&] { return f.screen->hasHistory(); }));
        // Returns before the store is cleared, hence the wait on the next line.
        f.screen->clearHistory();
        QVERIFY(eventually([&] { return !f.screen->hasHistory(); }));
        QVERIFY(!f.prefs->getStringList("recent_comparisons").has_value());
        f.prefs->waitForWrites();
        // Opening the file anew shows that the key is gone from disk too. waitForWrites() has to
        // come first, or the old content might still be read.
        auto reread = await(PreferenceStore::openAt(f.dir.filePath("preferences.json")));
        QVERIFY(!reread->getStringList("recent_comparisons").has_value());
    }

    void viewButtonsOpenTheSingleViewerWithTheSlotLabel() {
        Fixture f;
        f.choose(HomeScreen::First, "a.pdf");
        f.choose(HomeScreen::Second, "b.pdf");
        QSignalSpy opened(f.screen.get(), &HomeScreen::singleViewerRequested);
        f.screen->viewFirst();
        f.screen->viewSecond();
        QCOMPARE(opened.count(), 2);
        // The arguments are path, name and the label of the slot, which comes from the translated
        // strings.
        QCOMPARE(opened[0], (QVariantList{f.dir.filePath("a.pdf"), "a.pdf", "First PDF"}));
        QCOMPARE(opened[1], (QVariantList{f.dir.filePath("b.pdf"), "b.pdf", "Second PDF"}));
        QTest::qWait(0);
        // Viewing a single file is not a comparison and leaves no trace in the history.
        QVERIFY(!f.prefs->getStringList("recent_comparisons").has_value());
    }

    void droppedFilesFillASlotOnlyWhenTheyArePdfs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("pdf") << "dropped.pdf" << false << "Second PDF selected: dropped.pdf";
        // The extension is accepted in either case, and the name is shown as it is spelled on
        // disk.
        QTest::newRow("upper-case extension") << "SCAN.PDF" << false << "Second PDF selected: SCAN.PDF";
        QTest::newRow("text file") << "notes.txt" << false << "Error selecting PDF: \"notes.txt\" is not a PDF file";
        // The name alone would pass, so a folder shows that the kind of the dropped item is
        // checked too.
        QTest::newRow("folder named like a pdf") << "folder.pdf" << true
                                                 << "Error selecting PDF: \"folder.pdf\" is not a PDF file";
    }
    void droppedFilesFillASlotOnlyWhenTheyArePdfs() {
        QFETCH(QString, name);
        QFETCH(bool, makeFolder);
        QFETCH(QString, message);
        Fixture f;
        // The comma operator creates the folder first and then yields its path; otherwise
        // makeFile() creates a file and returns its path.
        const QString path = makeFolder ? (QDir(f.dir.path()).mkdir(name), f.dir.filePath(name)) : f.makeFile(name);
        f.screen->dropFiles(HomeScreen::Second, {QUrl::fromLocalFile(path)});
        QCOMPARE(f.snacks.lastMessage().text, message);
        // Derived from the expected message: a row whose text starts with "Second" is one where
        // the slot must be filled.
        const bool accepted = message.startsWith("Second");
        QCOMPARE(f.snacks.lastMessage().background, accepted ? green : red);
        QCOMPARE(f.screen->secondName(), accepted ? name : QString());
        QCOMPARE(f.screen->secondFile(), accepted ? QDir::toNativeSeparators(path) : QString());
        QVERIFY(f.screen->firstFile().isEmpty());
    }

    // Files dropped together or beside the cards: which slots they fill, and the message.
    void droppingFillsSlotsInTheOrderDropped_data() {
        QTest::addColumn<QStringList>("before");  // first and second slot before the drop
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("message");
        const QStringList empty{"", ""};
        // With two files the card under the pointer does not matter: the first file dropped goes
        // to the first slot, as the next row confirms for the other card.
        QTest::newRow("two on the first card") << empty << QStringList{"b.pdf", "a.pdf"} << int(HomeScreen::First)
                                               << QStringList{"b.pdf", "a.pdf"} << "PDFs selected: b.pdf and a.pdf";
        QTest::newRow("two on the second card") << empty << QStringList{"b.pdf", "a.pdf"} << int(HomeScreen::Second)
                                                << QStringList{"b.pdf", "a.pdf"} << "PDFs selected: b.pdf and a.pdf";
        QTest::newRow("two beside the cards") << QStringList{"x.pdf", "y.pdf"} << QStringList{"a.pdf", "b.pdf"}
                                              << int(HomeScreen::Anywhere) << QStringList{"a.pdf", "b.pdf"}
                                              << "PDFs selected: a.pdf and b.pdf";
        // The refused file does not use up a slot, so a.pdf moves up to the first one. The error
        // is the last message shown, even though a file was accepted.
        QTest::newRow("a pdf and a text file") << empty << QStringList{"notes.txt", "a.pdf"} << int(HomeScreen::First)
                                               << QStringList{"a.pdf", ""}
                                               << "Error selecting PDF: \"notes.txt\" is not a PDF file";
        // The first two files are still taken, while the message reports how many were given in
        // all.
        QTest::newRow("three") << empty << QStringList{"a.pdf", "b.pdf", "c.pdf"} << int(HomeScreen::Anywhere)
                               << QStringList{"a.pdf", "b.pdf"}
                               << "Error selecting PDF: At most two PDF files can be opened at once (3 given)";
        QTest::newRow("one beside empty cards") << empty << QStringList{"a.pdf"} << int(HomeScreen::Anywhere)
                                                << QStringList{"a.pdf", ""} << "First PDF selected: a.pdf";
        // A file dropped beside the cards goes to the first empty slot. If both are taken, it
        // replaces the first, as the next row shows.
        QTest::newRow("one beside, first chosen") << QStringList{"x.pdf", ""} << QStringList{"a.pdf"}
                                                  << int(HomeScreen::Anywhere) << QStringList{"x.pdf", "a.pdf"}
                                                  << "Second PDF selected: a.pdf";
        QTest::newRow("one beside, both chosen") << QStringList{"x.pdf", "y.pdf"} << QStringList{"a.pdf"}
                                                 << int(HomeScreen::Anywhere) << QStringList{"a.pdf", "y.pdf"}
                                                 << "First PDF selected: a.pdf";
    }
    void droppingFillsSlotsInTheOrderDropped() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, dropped);
        QFETCH(int, slot);
        QFETCH(QStringList, after);
        QFETCH(QString, message);
        Fixture f;
        // Sets up the earlier selection through the picker. The confirmations this causes are
        // harmless, as only the last message is checked.
        for (int i : {0, 1})
            if (!before[i].isEmpty())
                f.choose(i == 0 ? HomeScreen::First : HomeScreen::Second, before[i]);
        QList<QUrl> urls;
        for (const QString &name : dropped)
            urls << QUrl::fromLocalFile(f.makeFile(name));
        // Both spies are attached after the setup, so they count only what the drop causes.
        QSignalSpy compared(f.screen.get(), &HomeScreen::comparisonRequested);
        QSignalSpy viewed(f.screen.get(), &HomeScreen::singleViewerRequested);
        f.screen->dropFiles(slot, urls);
        QCOMPARE((QStringList{f.screen->firstName(), f.screen->secondName()}), after);
        QCOMPARE(f.snacks.lastMessage().text, message);
        QCOMPARE(f.snacks.lastMessage().background, message.startsWith("Error") ? red : green);
        QCOMPARE(compared.count() + viewed.count(), 0);  // dropping starts nothing on its own
    }

    // Argument lists as a shell or a file manager passes them → the screen that opens, the red
    // message shown, and what the two cards hold afterwards. "@" stands for the test's folder.
    void commandLineOpensTheRightScreen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("cards");
        const QString none;
        QTest::newRow("nothing") << QStringList{} << "home" << none << QStringList{"", ""};
        QTest::newRow("one pdf") << QStringList{"@/a.pdf"} << "viewer" << none << QStringList{"a.pdf", ""};
        QTest::newRow("two pdfs") << QStringList{"@/a.pdf", "@/b.pdf"} << "comparison" << none
                                  << QStringList{"a.pdf", "b.pdf"};
        QTest::newRow("two pdfs, other order") << QStringList{"@/b.pdf", "@/a.pdf"} << "comparison" << none
                                               << QStringList{"b.pdf", "a.pdf"};
        // Resolved against the current folder, which the test sets to its temporary one.
        QTest::newRow("relative path") << QStringList{"a.pdf"} << "viewer" << none << QStringList{"a.pdf", ""};
        QTest::newRow("file url") << QStringList{"file://@/a.pdf", "b.pdf"} << "comparison" << none
                                  << QStringList{"a.pdf", "b.pdf"};
        // A file without an extension is accepted for its content, whereas "text file named pdf"
        // is refused in spite of its name.
        QTest::newRow("pdf without extension") << QStringList{"@/scan"} << "viewer" << none << QStringList{"scan", ""};
        // After "--" an argument is a file even when it begins with a dash.
        QTest::newRow("dash file after --") << QStringList{"--", "-x.pdf"} << "viewer" << none
                                            << QStringList{"-x.pdf", ""};
        QTest::newRow("missing file") << QStringList{"@/missing.pdf"} << "home"
                                      << "Error loading PDF: File not found: @/missing.pdf" << QStringList{"", ""};
        // The file that can be opened keeps its card, but no viewer opens, since two files were
        // asked for and one of them failed.
        QTest::newRow("second missing") << QStringList{"@/a.pdf", "@/missing.pdf"} << "home"
                                        << "Error loading PDF: File not found: @/missing.pdf"
                                        << QStringList{"a.pdf", ""};
        // The refused first file leaves no gap: b.pdf goes to the first card.
        QTest::newRow("text file") << QStringList{"@/notes.txt", "@/b.pdf"} << "home"
                                   << "Error loading PDF: \"notes.txt\" is not a PDF file" << QStringList{"b.pdf", ""};
        QTest::newRow("text file named pdf") << QStringList{"@/fake.pdf"} << "home"
                                             << "Error loading PDF: \"fake.pdf\" is not a PDF file"
                                             << QStringList{"", ""};
        QTest::newRow("folder") << QStringList{"@/folder.pdf"} << "home"
                                << "Error loading PDF: \"folder.pdf\" is not a PDF file" << QStringList{"", ""};
        // One wrong option keeps the comparison from opening, but both files stay on the cards, so
        // the user can start it from there.
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "@/a.pdf", "@/b.pdf"} << "home"
                                        << "Unknown option: --frobnicate" << QStringList{"a.pdf", "b.pdf"};
        QTest::newRow("three files") << QStringList{"@/a.pdf", "@/b.pdf", "@/scan"} << "home"
                                     << "At most two PDF files can be opened at once (3 given)"
                                     << QStringList{"a.pdf", "b.pdf"};
        // The cards stay empty although a file is named, because a help request is not passed on
        // to the screen.
        QTest::newRow("help") << QStringList{"@/a.pdf", "--help"} << "help" << none << QStringList{"", ""};
        QTest::newRow("short help") << QStringList{"-h"} << "help" << none << QStringList{"", ""};
        QTest::newRow("version") << QStringList{"--version"} << "version" << none << QStringList{"", ""};
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << "help" << none
                                                << QStringList{"", ""};
    }
    void commandLineOpensTheRightScreen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, screen);
        QFETCH(QString, message);
        QFETCH(QStringList, cards);
        Fixture f;
        f.makeFile("a.pdf");
        f.makeFile("b.pdf");
        f.makeFile("scan");
        f.makeFile("-x.pdf");
        QFile text(f.dir.filePath("notes.txt")), fake(f.dir.filePath("fake.pdf"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("plain words\n") > 0);
        QVERIFY(fake.open(QIODevice::WriteOnly) && fake.write("not a PDF at all\n") > 0);
        // Closing writes the buffered text out, so that the screen finds the content when it looks
        // into the files.
        text.close();
        fake.close();
        QVERIFY(QDir(f.dir.path()).mkdir("folder.pdf"));
        const QString previous = QDir::currentPath();
        QDir::setCurrent(f.dir.path());
        // Restores the working folder even when a failed check returns early. Being declared after
        // the fixture, the guard runs before the temporary folder is removed, which some systems
        // refuse for the current folder.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        const QString folder = QDir::toNativeSeparators(f.dir.path());
        for (QString &argument : arguments)
            argument = argument.startsWith("file://@/") ? QUrl::fromLocalFile(f.dir.filePath(argument.mid(9))).toString()
                                                        : argument.replace("@", folder);
        message.replace("@", folder);

        const CommandLine commandLine = parseCommandLine(arguments);
        QSignalSpy compared(f.screen.get(), &HomeScreen::comparisonRequested);
        QSignalSpy viewed(f.screen.get(), &HomeScreen::singleViewerRequested);
        // Help and version are answered without a screen, so just the Start action is handed over.
        if (commandLine.action == CommandLine::Action::Start)
            f.screen->openCommandLine(commandLine);
        // Names the outcome in the words of the table: the parsed action decides first, then
        // whichever signal was sent, and "home" when there was none.
        const QString opened = commandLine.action == CommandLine::Action::Help      ? "help"
                               : commandLine.action == CommandLine::Action::Version ? "version"
                               : !compared.isEmpty()                                ? "comparison"
                               : !viewed.isEmpty()                                  ? "viewer"
                                                                                    : "home";
        QCOMPARE(opened, screen);
        // The signals are counted together, so opening both a viewer and a comparison, or one of
        // them twice, fails too.
        QCOMPARE(compared.count() + viewed.count(), screen == "comparison" || screen == "viewer" ? 1 : 0);
        // A serial of 0 means no message was shown, and lastMessage() is then not consulted. Rows
        // without a message also rule out the usual confirmation of a chosen file.
        QCOMPARE(f.snacks.serial() > 0 ? f.snacks.lastMessage().text : QString(), message);
        if (!message.isEmpty()) {
            QCOMPARE(f.snacks.lastMessage().background, red);
            // Stays a second longer than the 3000 ms an error from the file dialog gets.
            QCOMPARE(f.snacks.lastMessage().durationMs, 4000);
        }
        QCOMPARE((QStringList{f.screen->firstName(), f.screen->secondName()}), cards);
        if (screen == "viewer") {
            // The expected path is rebuilt from the card's name, so relative paths and file URLs
            // must have been turned into full native paths.
            QCOMPARE(viewed[0][0].toString(), QDir::toNativeSeparators(f.dir.filePath(cards[0])));
            QCOMPARE(viewed[0][2].toString(), "First PDF");
        }
        if (screen == "comparison") {
            QCOMPARE(compared[0][0].toString(), QDir::toNativeSeparators(f.dir.filePath(cards[0])));
            QCOMPARE(compared[0][1].toString(), QDir::toNativeSeparators(f.dir.filePath(cards[1])));
            // Recorded in the recent comparisons as the compare button records it.
            QVERIFY(eventually([&] { return f.screen->hasHistory(); }));
            // Joined with a slash, the cards have the same form as storedPairs() gives, for
            // example "b.pdf/a.pdf" when the arguments came in that order.
            QCOMPARE(f.storedPairs(), QStringList{cards.join('/')});
        } else {
            // For all other outcomes nothing may be recorded, checked after a turn of the event
            // loop as a late write would otherwise be missed.
            QTest::qWait(0);
            QVERIFY(!f.prefs->getStringList("recent_comparisons").has_value());
        }
    }

    void theStartupCommandLineOpensOnce() {
        Fixture f;
        // The command line is set on the class and not on one screen, so it can be stored before a
        // screen exists.
        HomeScreen::setStartupCommandLine(parseCommandLine({f.makeFile("a.pdf")}));
        QSignalSpy viewed(f.screen.get(), &HomeScreen::singleViewerRequested);
        f.screen->openStartupCommandLine();
        // The first call uses the stored command line up, so a second one must not open the viewer
        // again.
        f.screen->openStartupCommandLine();
        QCOMPARE(viewed.count(), 1);
    }

    void helpNamesEveryCommandInTheActiveLanguage() {
        const QString english = usageText();
        // Commands and options are the same in each language; only the explanations around them
        // are translated.
        for (const char *line : {"kelvora FILE.pdf", "kelvora FIRST.pdf SECOND.pdf", "kelvora --help", "kelvora --version",
                                 "kelvora diff FIRST.pdf SECOND.pdf [--json] [--report FILE] [--ignore-case] [--include-headers]",
                                 "kelvora diff FIRST_DIR SECOND_DIR [--json] [--report DIR] [--jobs N]", "kelvora diff --help"})
            QVERIFY2(english.contains(line), line);
        QVERIFY(english.contains("exit status 0: no differences, 1: differences, 2: trouble"));
        // usageText() has to look its strings up on each call, or it would still answer in English
        // after this switch.
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        // The language is shared by the whole process, so it is put back even if a check below
        // fails and returns early.
        const auto restore = qScopeGuard([] { AppStrings::init(&AppLocalizations::Delegate::load("en")); });
        QVERIFY(usageText().startsWith("Aufruf:\n"));
        QVERIFY(usageText().contains("Öffnet den Vergleich der beiden Dateien"));
        QVERIFY(versionText().startsWith("Kelvora "));
    }
};

// A QCoreApplication is enough, because the screen under test is a plain object that asks for
// windows by signal.
QTEST_GUILESS_MAIN(HomeScreenTest)
#include "tst_homescreen.moc"
