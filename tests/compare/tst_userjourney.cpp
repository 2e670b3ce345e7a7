// User journeys with real documents and real viewers, as a user would go through them: compare
// two files, highlight text in the right pane from its selection, see it listed, recolour it,
// comment by right click, save, go back, reopen the comparison from the recent list; and a
// highlight over several pages, listed and saved with each page's own text.
#include "await.h"
#include "qpdfjson.h"
#include "support/testpdf.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "compare/annotationlistpanel.h"
#include "compare/comparisonscreen.h"
#include "home/historystore.h"
#include "home/homescreen.h"
#include "l10n/appstrings.h"
#include "pdf/documentviewercontroller.h"
#include "platform/pendingwrites.h"
#include "platform/preferencestore.h"
#include "platform/snackbarhost.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace kelvora;

namespace {

QString writePdf(const QTemporaryDir &dir, const QString &name) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(pdf::test::makePdf(QList<pdf::test::TestPage>(3)));
    return file.fileName();
}

pdf::DocumentViewerController *real(pdf::ViewerController *controller) {
    return static_cast<pdf::DocumentViewerController *>(controller);
}

// Three lines in Courier 20 pt (every character 12 pt wide) from x 72, baselines 92, 122 and 152
// points from the top of a 612 × 792 page: "Line one of page one", … "Line three of page four".
const QStringList kOrdinals = {"one", "two", "three", "four"};
QString pageLine(int line, int page) {
    return QStringLiteral("Line %1 of page %2").arg(kOrdinals[line], kOrdinals[page - 1]);
}
QString writeLinedPdf(const QTemporaryDir &dir, const QString &name, int pages) {
    QList<pdf::test::TestPage> list;
    for (int page = 1; page <= pages; ++page) {
        QByteArray content = "BT /F2 20 Tf 72 700 Td";
        for (int line = 0; line < 3; ++line)
            content += (line ? " 0 -30 Td (" : " (") + pageLine(line, page).toLatin1() + ") Tj";
        list << pdf::test::TestPage{612, 792, 0, content + " ET\n"};
    }
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(pdf::test::makePdf(list));
    return file.fileName();
}
// A point in column `column` of line `line` of such a page, in page points.
QRectF onLine(int line, int column, double fraction) {
    return QRectF(72 + 12 * (column + fraction), 92 + 30 * line - 5, 1, 1);
}

// A comparison screen on the application's real viewers, attached and loaded.
std::unique_ptr<ComparisonScreen> openComparison(SnackBarHost &snacks, const QList<QVariant> &args) {
    auto screen = std::make_unique<ComparisonScreen>(
        &snacks, pdf::ViewerControllerFactory{[](QObject *parent) -> pdf::ViewerController * {
            return new pdf::DocumentViewerController(parent);
        }});
    screen->setFirstFile(args[0].toString());
    screen->setSecondFile(args[1].toString());
    screen->setFirstName(args[2].toString());
    screen->setSecondName(args[3].toString());
    screen->attach();
    for (auto *c : {screen->firstController(), screen->secondController()})
        real(c)->setViewportSize(QSizeF(612, 700));
    return screen;
}

}  // namespace

class TestUserJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void highlightRecolourCommentSaveAndReopen() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        QTemporaryDir dir;
        const QString a = writePdf(dir, "a.pdf"), b = writePdf(dir, "b.pdf");
        auto store = testing::await(PreferenceStore::openAt(dir.filePath("preferences.json")));
        auto history = std::make_shared<ComparisonHistoryStore>(
            [store] { return QtFuture::makeReadyFuture(store); });
        SnackBarHost snacks;
        HomeScreen home(history);
        home.setSnackBars(&snacks);

        // Home: both files chosen, compare.
        home.dropFiles(0, {QUrl::fromLocalFile(a)});
        home.dropFiles(1, {QUrl::fromLocalFile(b)});
        QSignalSpy requested(&home, &HomeScreen::comparisonRequested);
        home.startComparison();
        QCOMPARE(requested.count(), 1);
        auto screen = openComparison(snacks, requested.takeFirst());
        QTRY_COMPARE(screen->secondPageCount(), 3);
        auto *right = real(screen->secondController());

        // Select "Page 1" in the right pane (24 pt text at 72, 300 in PDF space, y up) and
        // highlight it from the viewer's menu.
        const QRectF line = right->toViewport(1, QRectF(70, 792 - 300 - 16, 90, 4));
        QVERIFY(right->beginTextSelection(line.topLeft()));
        right->extendTextSelection(line.topRight());
        QCOMPARE(right->selectedText(), QString("Page 1"));
        QCOMPARE(screen->pendingSelectionText(), std::optional<QString>("Page 1"));
        auto *highlight = right->markupSelection(pdf::MarkupKind::Highlight);
        QVERIFY(highlight);
        QCOMPARE(highlight->selectionText(), std::optional<QString>("Page 1"));

        // Listed with its text.
        screen->annotationPanel()->refresh();
        QCOMPARE(screen->annotationPanel()->count(), 1);
        QCOMPARE(AnnotationListPanel::titleOf(*highlight), QString("Page 1"));

        // Selected in the pane, recoloured in the edit dialog.
        right->selectAnnotation(highlight);
        QCOMPARE(screen->floatingAction(), QString("edit_annotation"));
        EditAnnotationDialogState edit(*screen);
        QCOMPARE(edit.editColor(), QColor::fromRgba(0xFFFFEB3B));
        edit.pickSwatch(7);  // cyan accent
        edit.save();
        QCOMPARE(highlight->color(), QColor::fromRgba(0xFF18FFFF));

        // A comment by right click on the first page of the right pane.
        connect(screen.get(), &ComparisonScreen::commentDialogRequested, this, [](QObject *state) {
            auto *dialog = qobject_cast<CommentDialogState *>(state);
            dialog->setText("Check the wording");
            dialog->save();
        });
        const QPointF click = right->toViewport(1, QRectF(300, 200, 1, 1)).topLeft();
        screen->secondaryClick(false, click, click);
        screen->chooseAddComment(right, 1, "b.pdf");
        QTRY_COMPARE(right->annotationList().size(), 2);  // the pane shows the note at once

        // Save both, then back to the home screen.
        screen->saveAnnotatedDocuments();
        QTRY_COMPARE(snacks.text(), AppStrings::annotationsSavedToPdf());
        screen->detach();
        screen.reset();
        home.comparisonClosed();
        QTRY_COMPARE(home.property("historyRows").toList().size(), 1);

        // The file holds the recoloured highlight and the note, once each, for any reader.
        QCOMPARE(QProcess::execute("qpdf", {"--check", b}), 0);
        const auto readHighlights = testing::annotationsByQpdf(b, "/Highlight");
        const auto readNotes = testing::annotationsByQpdf(b, "/Text");
        QVERIFY(readHighlights && readNotes);
        const QList<QJsonObject> &highlights = *readHighlights, &notes = *readNotes;
        QCOMPARE(highlights.size(), 1);
        QCOMPARE(notes.size(), 1);
        const QJsonArray colour = highlights[0]["/C"].toArray();
        QVERIFY(qAbs(colour[0].toDouble() - 0x18 / 255.0) < 0.01 && qAbs(colour[1].toDouble() - 1) < 0.01 &&
                qAbs(colour[2].toDouble() - 1) < 0.01);
        QCOMPARE(notes[0]["/Contents"].toString(), QString("u:Check the wording"));
        const auto inA = testing::annotationsByQpdf(a);
        QVERIFY(inA && inA->isEmpty());

        // Reopened from the recent list: both annotations are there.
        home.reopenComparison(0);
        QCOMPARE(requested.count(), 1);
        auto again = openComparison(snacks, requested.takeFirst());
        QTRY_COMPARE(again->secondPageCount(), 3);
        QTRY_COMPARE(again->secondController()->annotationList().size(), 2);
        const auto list = again->secondController()->annotationList();
        QCOMPARE(list.size(), 2);
        QStringList kinds;
        for (auto *annotation : list)
            kinds << annotation->kindTypeName();
        kinds.sort();
        QCOMPARE(kinds, QStringList({"HighlightAnnotation", "StickyNoteAnnotation"}));
        for (auto *annotation : list)
            if (annotation->kindTypeName() == "HighlightAnnotation")
                QCOMPARE(annotation->color().rgb(), QColor::fromRgba(0xFF18FFFF).rgb());
        again->detach();
    }

    // A highlight from page 1 to page 4 is one annotation a page, each listed with the text it
    // marks on its own page at once, each carrying that text in the file, and the selection is
    // used up: no Save button is left over.
    void highlightOverPagesKeepsEachPagesText() {
        if (QStandardPaths::findExecutable("qpdf").isEmpty())
            QSKIP("qpdf is not installed");
        QTemporaryDir dir;
        const QString a = writeLinedPdf(dir, "a.pdf", 4), b = writeLinedPdf(dir, "b.pdf", 4);
        SnackBarHost snacks;
        auto screen = openComparison(snacks, {a, b, "a.pdf", "b.pdf"});
        QTRY_COMPARE(screen->firstPageCount(), 4);
        // Saving writes both documents: the second must have loaded too (it may come later).
        QTRY_COMPARE(screen->secondPageCount(), 4);
        auto *left = real(screen->firstController());
        QTRY_VERIFY(!left->annotationsPending());

        // From the start of page 1's third line to the end of page 4's first line.
        QVERIFY(left->beginTextSelection(left->toViewport(1, onLine(2, 0, 0.2)).topLeft()));
        left->extendTextSelection(left->toViewport(4, onLine(0, 20, 0.8)).topLeft());
        const QStringList pageTexts = {
            pageLine(2, 1),
            QStringList{pageLine(0, 2), pageLine(1, 2), pageLine(2, 2)}.join('\n'),
            QStringList{pageLine(0, 3), pageLine(1, 3), pageLine(2, 3)}.join('\n'),
            pageLine(0, 4),
        };
        QCOMPARE(left->selectedText(), pageTexts.join('\n'));
        QCOMPARE(screen->pendingSelectionText(), std::optional(pageTexts.join('\n')));
        QCOMPARE(screen->floatingAction(), QString("save_text_annotation"));

        // Highlighted from the viewer's menu.
        QVERIFY(left->markupSelection(pdf::MarkupKind::Highlight));
        QVERIFY(!screen->pendingSelectionText());
        QCOMPARE(screen->floatingAction(), QString());
        QStringList listed;
        for (const QVariant &entry : screen->annotationPanel()->entries())
            listed << entry.toMap().value("title").toString();
        QCOMPARE(listed, pageTexts);

        // Saved: each page's highlight holds its page's text for any reader.
        screen->saveAnnotatedDocuments();
        QTRY_COMPARE(snacks.text(), AppStrings::annotationsSavedToPdf());
        QTRY_COMPARE(pendingFileWrites(), 0);
        const auto perPage = testing::annotationsByQpdfPerPage(a, "/Highlight");
        QVERIFY(perPage);
        QStringList inFile;
        for (const QList<QJsonObject> &page : *perPage) {
            QCOMPARE(page.size(), 1);
            inFile << page[0]["/Contents"].toString();
        }
        QStringList expected;
        for (const QString &text : pageTexts)
            expected << "u:" + text;
        QCOMPARE(inFile, expected);
        screen->detach();

        // Read again from the file, the list says the same.
        auto again = openComparison(snacks, {a, b, "a.pdf", "b.pdf"});
        QTRY_COMPARE(again->firstController()->annotationList().size(), 4);
        QStringList reread;
        for (const QVariant &entry : again->annotationPanel()->entries())
            reread << entry.toMap().value("title").toString();
        QCOMPARE(reread, pageTexts);
        again->detach();
    }
};

QTEST_MAIN(TestUserJourney)
#include "tst_userjourney.moc"
