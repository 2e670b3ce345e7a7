// The comparison screen on the real viewer and real files: what the user made reaches the files,
// whatever order comments and saves come in.
#include "annotations/annotationdialogs.h"
#include "compare/comparisonscreen.h"
#include "platform/filereplace.h"
#include "l10n/appstrings.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/engine/pdfdocument.h"
#include "platform/snackbarhost.h"
#include "support/testpdf.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <memory>

using namespace kelvora;
using namespace kelvora::pdf;
using namespace kelvora::pdf::test;

namespace {

// A point inside column `column` of line `line` of twoLineContent(), in page points.
QPointF at(int line, int column) { return QPointF(72 + 12 * (column + 0.5), (line == 0 ? 92 : 122) - 5); }

QByteArray twoLinePdf(int pages) {
    QList<TestPage> list;
    for (int i = 0; i < pages; ++i)
        list.append(TestPage{612, 792, 0, twoLineContent()});
    return makePdf(list);
}

// The annotations of a file, by subtype, as the engine reads the file afresh.
QStringList subtypesIn(const QString &path) {
    QStringList subtypes;
    for (const PdfAnnotation &a : PdfDocument::open(path)->allAnnotations())
        subtypes << a.subtype;
    subtypes.sort();
    return subtypes;
}

bool qpdfAccepts(const QString &path) {
    if (QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty())
        return true;
    return QProcess::execute(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}) == 0;
}

ViewerControllerFactory realViewers() {
    return {[](QObject *parent) -> ViewerController * { return new DocumentViewerController(parent); }};
}

// A comparison screen on two real viewer panes, shown, with both documents and their own
// annotations read.
struct RealScreen {
    SnackBarHost snackBars;
    std::unique_ptr<ComparisonScreen> screen;
    DocumentViewerController *first = nullptr;
    DocumentViewerController *second = nullptr;

    RealScreen(const QString &a, const QString &b, bool waitForAnnotations = true) {
        screen = std::make_unique<ComparisonScreen>(&snackBars, realViewers());
        first = static_cast<DocumentViewerController *>(screen->firstController());
        second = static_cast<DocumentViewerController *>(screen->secondController());
        for (auto *pane : {first, second})
            pane->setViewportSize({612, 500});  // zoom 1: viewport points are page points on page 1
        screen->setFirstFile(a);
        screen->setSecondFile(b);
        screen->setFirstName(QFileInfo(a).fileName());
        screen->setSecondName(QFileInfo(b).fileName());
        QSignalSpy firstListed(first, &ViewerController::annotationsChanged);
        QSignalSpy secondListed(second, &ViewerController::annotationsChanged);
        QSignalSpy firstLoaded(first, &ViewerController::documentLoaded);
        QSignalSpy secondLoaded(second, &ViewerController::documentLoaded);
        screen->attach();
        auto waitFor = [](QSignalSpy &spy) { return !spy.isEmpty() || spy.wait(10000); };
        if (!waitFor(firstLoaded) || !waitFor(secondLoaded))
            qFatal("the documents did not load");
        if (waitForAnnotations && (!waitFor(firstListed) || !waitFor(secondListed)))
            qFatal("the annotations were not read");
    }

    // Highlights a word of the pane's first page.
    static void highlight(DocumentViewerController *pane, int line, int column) {
        QVERIFY(pane->selectWordAt(at(line, column)));
        QVERIFY(pane->markupSelection(MarkupKind::Highlight));
    }

    void comment(bool firstPane, const QString &text) {
        screen->secondaryClick(firstPane, QPointF(300, 200), QPointF(300, 200));
        screen->addCommentToDocument(Qt::yellow, firstPane ? first : second, 1, QPointF(300, 200), text);
    }

    // Saves and waits for the save and every other write to end; true when the save succeeded.
    bool save() {
        std::optional<bool> result;
        screen->saveAnnotatedDocuments([&](bool ok) { result = ok; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
            qFatal("the save did not end");
        settle();
        return *result;
    }

    static void settle() {
        if (!QTest::qWaitFor([] { return pendingFileWrites() == 0; }, 10000))
            qFatal("writes did not end");
        QCoreApplication::processEvents();
    }
};

}  // namespace

class TestSavingOrder : public QObject {
    Q_OBJECT
    TestFiles m_files;

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

    // A comment writes its file at once; a save asked for just before or just after it lands
    // before or after its write. Either way the file ends with the markup and the note, once each.
    void commentAndSaveInBothOrders_data() {
        QTest::addColumn<bool>("commentFirst");
        QTest::newRow("comment, then save") << true;
        QTest::newRow("save, then comment") << false;
    }
    void commentAndSaveInBothOrders() {
        QFETCH(bool, commentFirst);
        const QString a = m_files.write(twoLinePdf(2));
        const QString b = m_files.write(twoLinePdf(1));
        RealScreen s(a, b);
        RealScreen::highlight(s.first, 0, 5);
        std::optional<bool> saved;
        if (commentFirst)
            s.comment(true, QStringLiteral("checked"));
        s.screen->saveAnnotatedDocuments([&](bool ok) { saved = ok; });
        if (!commentFirst)
            s.comment(true, QStringLiteral("checked"));
        QVERIFY(QTest::qWaitFor([&] { return saved.has_value(); }, 10000));
        RealScreen::settle();
        QVERIFY(*saved);
        QCOMPARE(subtypesIn(a), (QStringList{QStringLiteral("Highlight"), QStringLiteral("Text")}));
        QVERIFY(qpdfAccepts(a));
        QVERIFY(!QFile::exists(a + QStringLiteral(".tmp")));
        QVERIFY(!s.snackBars.text().contains(QStringLiteral("Error")));

        // The pane holds what the file holds: another save changes nothing in the count.
        QVERIFY(s.save());
        QCOMPARE(subtypesIn(a), (QStringList{QStringLiteral("Highlight"), QStringLiteral("Text")}));
        QCOMPARE(s.first->annotationList().size(), 2);
    }

    // One file in both panes, also through a symlink, is one document: markup from either pane
    // shows in both, and saving writes it all once; a comment from the first pane survives.
    void oneFileInBothPanes_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("same name") << false;
        QTest::newRow("through a symlink") << true;
    }
    void oneFileInBothPanes() {
        QFETCH(bool, throughLink);
        const QString a = m_files.write(twoLinePdf(2));
        QString b = a;
        if (throughLink) {
            b = m_files.filePath(QStringLiteral("link-%1.pdf").arg(QFileInfo(a).baseName()));
            QVERIFY(QFile::link(a, b));
        }
        RealScreen s(a, b);
        QVERIFY(s.screen->showsOneFile());
        QCOMPARE(s.first->document(), s.second->document());

        RealScreen::highlight(s.first, 0, 5);
        RealScreen::highlight(s.second, 1, 3);
        QCOMPARE(s.first->annotationList().size(), 2);
        QCOMPARE(s.second->annotationList().size(), 2);
        QVERIFY(s.first->hasUnsavedChanges() && s.second->hasUnsavedChanges());
        s.comment(true, QStringLiteral("from the left"));
        RealScreen::settle();
        QCOMPARE(s.second->annotationList().size(), 3);
        QVERIFY(s.save());
        QCOMPARE(subtypesIn(a), (QStringList{QStringLiteral("Highlight"), QStringLiteral("Highlight"),
                                             QStringLiteral("Text")}));
        QVERIFY(qpdfAccepts(a));
        QVERIFY(!s.first->hasUnsavedChanges() && !s.second->hasUnsavedChanges());
        if (throughLink)
            QVERIFY(QFileInfo(b).isSymLink());

        // A deletion or a new colour in one pane is the other pane's too.
        ViewerAnnotation *right = s.second->annotationList().first();
        ViewerAnnotation *left = s.first->annotationList().first();
        QSignalSpy recoloured(left, &ViewerAnnotation::colorChanged);
        right->setColor(Qt::green);
        QCOMPARE(recoloured.size(), 1);
        QCOMPARE(left->color().rgb(), QColor(Qt::green).rgb());
        s.second->deleteAnnotation(right);
        QCOMPARE(s.first->annotationList().size(), 2);
        QVERIFY(!s.first->annotationList().contains(left));
        QVERIFY(s.save());
        QCOMPARE(subtypesIn(a), (QStringList{QStringLiteral("Highlight"), QStringLiteral("Text")}));
    }

    // Clearing right after opening a long annotated file removes and counts also the annotations
    // still being read in the background; none of them comes back, and the saved file has none.
    void clearDuringTheBackgroundRead() {
        constexpr int kPages = 40;
        const auto source = PdfDocument::openBytes(makePdf(uniformPages(kPages)));
        for (int i = 0; i < kPages; ++i) {
            Note note;
            note.rect = UserSpaceRect(100, 100, 20, 20);
            source->addNote(i, note);
        }
        const QString a = m_files.write(source->save());
        const QString b = m_files.write(twoLinePdf(1));
        // Cleared the moment the document shows: its own annotations are still being read.
        SnackBarHost snackBars;
        ComparisonScreen screen(&snackBars, realViewers());
        auto *first = static_cast<DocumentViewerController *>(screen.firstController());
        screen.setFirstFile(a);
        screen.setSecondFile(b);
        ClearAnnotationsDialogState dialog(screen);
        bool pendingWhenCleared = false;
        connect(first, &ViewerController::documentLoaded, &dialog, [&] {
            pendingWhenCleared = first->annotationsPending();
            dialog.clearFirst();
        });
        screen.attach();
        QTRY_COMPARE(snackBars.text(), AppStrings::text("clearedFromFirst", {{"count", kPages}}));
        QVERIFY(pendingWhenCleared);
        QVERIFY(!first->annotationsPending());
        QCOMPARE(first->annotationList().size(), 0);
        std::optional<bool> saved;
        screen.saveAnnotatedDocuments([&](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        RealScreen::settle();
        QVERIFY(*saved);
        QCOMPARE(subtypesIn(a), QStringList());
    }

    // A comment whose file write fails leaves neither the file nor the pane with the note.
    void aFailedCommentLeavesNoNoteInThePane() {
        const QString a = m_files.write(twoLinePdf(1));
        const QString b = m_files.write(twoLinePdf(1));
        RealScreen s(a, b);
        // A folder where the temporary file goes: the write cannot make it.
        QVERIFY(QDir().mkdir(a + QStringLiteral(".tmp")));
        s.comment(true, QStringLiteral("lost"));
        QCOMPARE(s.first->annotationList().size(), 1);  // shown while the file is written
        QTRY_COMPARE(s.snackBars.text(), QStringLiteral("Error adding comment: ") + qt_error_string(EEXIST));
        QCOMPARE(s.first->annotationList().size(), 0);
        QVERIFY(!s.first->hasUnsavedChanges());
        QVERIFY(QDir().rmdir(a + QStringLiteral(".tmp")));
        QVERIFY(s.save());
        QCOMPARE(subtypesIn(a), QStringList());
    }
};

QTEST_MAIN(TestSavingOrder)
#include "tst_savingorder.moc"
