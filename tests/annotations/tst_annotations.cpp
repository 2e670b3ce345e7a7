/*
 * Tests the state objects behind the annotation dialogs without any QML. Each test that needs a
 * context builds its own, calls the state as a dialog would and reads the outcome from the fake
 * viewers, the annotation or the snack bar. The tests share only the application's language, which
 * initTestCase() sets to English and the saving test switches to German and back. Annotations
 * still being read from a file are simulated by the fake viewer, where the test itself decides
 * when reading ends.
 */
#include "fakeviewercontroller.h"

#include "annotations/annotationdialogs.h"
#include "annotations/commentdialog.h"
#include "l10n/appstrings.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvora;
using kelvora::testing::FakeAnnotation;
using kelvora::testing::FakeViewerController;

namespace {

// Used both as the expected background of a success message and as a filler for annotations whose
// colour does not matter.
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);

// The comparison screen as the dialogs see it.
struct FakeContext : AnnotationContext {
    FakeViewerController first, second;
    SnackBarHost snacks;
    std::optional<QString> text, source;
    std::optional<int> page;
    QPointer<pdf::ViewerAnnotation> selected;
    // Kept apart from the pointer because the two can differ: when the viewer deletes the
    // annotation, the QPointer turns null while the selection still counts as held.
    bool selectionHeld = false;

    pdf::ViewerController &firstViewer() override { return first; }
    pdf::ViewerController &secondViewer() override { return second; }
    QString firstDocumentName() const override { return "a.pdf"; }
    QString secondDocumentName() const override { return "b.pdf"; }
    void showMessage(const SnackBarHost::Message &message) override { snacks.show(message); }
    std::optional<QString> pendingText() const override { return text; }
    std::optional<QString> pendingSource() const override { return source; }
    std::optional<int> pendingPage() const override { return page; }
    // What the dialog asked to mark; the viewer makes the markup only while `markable`.
    QList<pdf::MarkupKind> marked;
    bool markable = true;
    bool markPendingSelection(pdf::MarkupKind kind) override {
        // Recorded before the outcome is decided, so a test can also see a request that marked
        // nothing. The pending selection is given up only on success.
        marked << kind;
        if (!markable || !text)
            return false;
        text.reset(), source.reset(), page.reset();
        return true;
    }
    QPointer<pdf::ViewerAnnotation> selectedViewerAnnotation() const override { return selected; }
    bool hasSelectedAnnotation() const override { return selectionHeld; }
    void clearSelectedAnnotation() override { selected = nullptr, selectionHeld = false; }

    void select(pdf::ViewerAnnotation *annotation) { selected = annotation, selectionHeld = true; }
};

QColor rgba(QRgb value) { return QColor::fromRgba(value); }

}  // namespace

class AnnotationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load("en")); }

    void markupKeysAndTargetsMap() {
        QCOMPARE(markupKindFromKey("Highlight"), pdf::MarkupKind::Highlight);
        QCOMPARE(markupKindFromKey("Underline"), pdf::MarkupKind::Underline);
        QCOMPARE(markupKindFromKey("Squiggly"), pdf::MarkupKind::Strikethrough);  // every other key
        // The short name is the viewer's type name without its "Annotation" ending.
        QCOMPARE(shortAnnotationKind("StrikethroughAnnotation"), QString("Strikethrough"));
        QCOMPARE(documentTargetFromKey("Second"), DocumentTarget::Second);
    }

    void colourDialogWritesOnlyTheChosenDocumentAndType() {
        FakeContext context;
        AnnotationColorDialogState dialog(context);
        QSignalSpy closed(&dialog, &AnnotationColorDialogState::closeRequested);
        QCOMPARE(dialog.target(), QString("Both"));
        QCOMPARE(dialog.type(), QString("Highlight"));

        dialog.chooseTarget("Second");
        dialog.chooseType("Underline");
        dialog.pickSwatch(2);  // blue accent
        // Picking a swatch is the whole action: it stores the colour and asks to close, with no
        // separate save.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(context.second.markupDefaultColor(pdf::MarkupKind::Underline), rgba(0xFF448AFF));
        // The first viewer, and the other type in the second, must still hold the fake's default
        // colours.
        QCOMPARE(context.first.markupDefaultColor(pdf::MarkupKind::Underline), rgba(0xFF4CAF50));
        QCOMPARE(context.second.markupDefaultColor(pdf::MarkupKind::Highlight), rgba(0xFFFFEB3B));
        QVERIFY(!context.snacks.isVisible());  // no message

        // A new opening starts over; with the initial choice both viewers get the colour.
        AnnotationColorDialogState again(context);
        // Nothing was chosen in this dialog, so the pick goes to highlights in both documents,
        // although the previous dialog ended on the second document and underlines.
        again.pickSwatch(1);
        QCOMPARE(context.first.markupDefaultColor(pdf::MarkupKind::Highlight), rgba(0xFFFFFF00));
        QCOMPARE(context.second.markupDefaultColor(pdf::MarkupKind::Highlight), rgba(0xFFFFFF00));
    }

    void colourDialogShowsTheFirstViewersColourForBoth() {
        FakeContext context;
        context.first.setMarkupDefaultColor(pdf::MarkupKind::Highlight, rgba(0xFF7C4DFF));
        AnnotationColorDialogState dialog(context);
        // With both documents as target there may be two different colours but only one can be
        // shown, and the first viewer's wins. The second viewer still has its default yellow,
        // which appears once it is chosen alone.
        QCOMPARE(dialog.currentColor(), rgba(0xFF7C4DFF));
        dialog.chooseTarget("Second");
        QCOMPARE(dialog.currentColor(), rgba(0xFFFFEB3B));
        // The same colour stands at both ends of the palette, so a swatch is identified by its
        // index and not by its colour.
        QCOMPARE(AnnotationColorDialogState::palette().first(), AnnotationColorDialogState::palette().last());
    }

    // Saving marks the selection up with the chosen type and says so with the type's English
    // key; when nothing could be marked it says that instead, never that something was saved.
    void savingMarksTheSelectionAndNamesTheEnglishKey_data() {
        QTest::addColumn<bool>("markable");
        QTest::newRow("marked") << true;
        QTest::newRow("nothing marked") << false;
    }
    void savingMarksTheSelectionAndNamesTheEnglishKey() {
        QFETCH(bool, markable);
        FakeContext context;
        context.markable = markable;
        // One character over the preview's limit: 151 are cut to 150 plus "...", while the 150 of
        // the check further down stay whole.
        context.text = QString(151, 'x');
        context.source = "b.pdf";
        context.page = 4;
        // German is needed to show that the type's key stays English, since in an English sentence
        // a translated name would look the same.
        AppStrings::init(&AppLocalizations::Delegate::load("de"));
        SaveAnnotationDialogState dialog(context);
        QCOMPARE(dialog.sourceText(), QString("Von: b.pdf (Seite 4)"));
        QCOMPARE(dialog.previewText(), QString(150, 'x') + "...");
        QCOMPARE(SaveAnnotationDialogState::preview(QString(150, 'y')), QString(150, 'y'));
        dialog.chooseType("Underline");
        QCOMPARE(dialog.tint(), rgba(0xFF2196F3));
        QSignalSpy closed(&dialog, &SaveAnnotationDialogState::closeRequested);
        dialog.save();
        // Switched back before the checks below, because a failing QCOMPARE returns at once and
        // would leave the later tests running in German.
        AppStrings::init(&AppLocalizations::Delegate::load("en"));
        // The dialog closes whether or not anything was marked, and in both cases the viewer was
        // asked exactly once.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(context.marked, QList<pdf::MarkupKind>{pdf::MarkupKind::Underline});
        // The text was built during save(), so it is still German although the language is English
        // again.
        if (markable) {
            QCOMPARE(context.snacks.text(), QString("Underline gespeichert!"));
            QCOMPARE(context.snacks.background(), kGreen);
            QCOMPARE(context.snacks.durationMs(), 2000);
        } else {
            QCOMPARE(context.snacks.text(), QString("Nichts wurde markiert. Bitte den Text erneut auswählen und noch "
                                                    "einmal versuchen."));
            QCOMPARE(context.snacks.background(), StatusColors::error());
        }
    }

    void editStartsFromMarkupColourOrYellow_data() {
        // `color` is what the annotation has, `start` what the dialog begins with, and `marked`
        // the index of the highlighted swatch, or -1 for none.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("start");
        QTest::addColumn<int>("marked");
        // 0xFF448AFF is the swatch at index 2, the same one the colour test picks.
        QTest::newRow("blue highlight") << "HighlightAnnotation" << rgba(0xFF448AFF) << rgba(0xFF448AFF) << 2;
        QTest::newRow("default yellow highlight") << "HighlightAnnotation" << rgba(0xFFFFEB3B) << rgba(0xFFFFEB3B) << -1;
        // For this kind and the next the annotation's own colour is not taken over: the dialog
        // starts from yellow. That yellow marks no swatch, just as for the highlight that has it
        // as its real colour.
        QTest::newRow("sticky note") << "StickyNoteAnnotation" << rgba(0xFF90CAF9) << rgba(0xFFFFEB3B) << -1;
        QTest::newRow("squiggly") << "SquigglyAnnotation" << rgba(0xFF18FFFF) << rgba(0xFFFFEB3B) << -1;
    }
    void editStartsFromMarkupColourOrYellow() {
        QFETCH(QString, kind);
        QFETCH(QColor, color);
        QFETCH(QColor, start);
        QFETCH(int, marked);
        FakeContext context;
        FakeAnnotation annotation(1, color, kind);
        context.select(&annotation);
        EditAnnotationDialogState dialog(context);
        QCOMPARE(dialog.editColor(), start);
        QCOMPARE(dialog.markedIndex(), marked);
        dialog.save();  // without a tap: the start colour is applied
        // Saving without a choice therefore recolours the sticky note from 0xFF90CAF9 to yellow,
        // while both highlights keep the colour they had.
        QCOMPARE(annotation.color(), start);
        QVERIFY(!context.hasSelectedAnnotation());
        QCOMPARE(context.snacks.text(), QString("✅ Annotation edited!"));
    }

    void editCancelAndDroppedAnnotation() {
        FakeContext context;
        // Created on the heap and without a parent, because the test itself deletes it while the
        // second dialog is open.
        auto *annotation = new FakeAnnotation(1, rgba(0xFF448AFF), "UnderlineAnnotation");
        context.select(annotation);
        {
            EditAnnotationDialogState dialog(context);
            dialog.pickSwatch(7);
            // A picked swatch is only a choice within the dialog until save(); cancelling leaves
            // the annotation's colour alone, yet still gives up the selection.
            dialog.cancel();
            QCOMPARE(annotation->color(), rgba(0xFF448AFF));
            QVERIFY(!context.hasSelectedAnnotation());
            QVERIFY(!context.snacks.isVisible());
        }
        // Cancelling cleared the selection, so the second dialog needs it set again.
        context.select(annotation);
        EditAnnotationDialogState dialog(context);
        dialog.pickSwatch(7);
        delete annotation;  // the viewer dropped it while the dialog was open
        // The annotation is gone by now, so there is nothing to recolour. The save must get
        // through that and still report success.
        dialog.save();
        QCOMPARE(context.snacks.text(), QString("✅ Annotation edited!"));
    }

    void clearingCountsWhatItRemovesAndEmptiesTheLists() {
        FakeContext context;
        for (int i = 0; i < 3; ++i)
            context.first.annotations << new FakeAnnotation(i + 1, kGreen, "HighlightAnnotation", &context.first);
        for (int i = 0; i < 2; ++i)
            context.second.annotations << new FakeAnnotation(i + 1, kGreen, "UnderlineAnnotation", &context.second);
        // A copy of the pointers, so the later comparison shows that the same annotations are
        // still listed in the same order, not merely as many.
        const auto firstList = context.first.annotations;

        ClearAnnotationsDialogState dialog(context);
        QSignalSpy closed(&dialog, &ClearAnnotationsDialogState::closeRequested);
        QCOMPARE(dialog.firstLabel(), QString("First PDF (a.pdf)"));
        QCOMPARE(ClearAnnotationsDialogState::clearViewerAnnotations(context.second), 2);
        // Each annotation is deleted through its viewer, one call apiece, instead of the list just
        // being emptied.
        QCOMPARE(context.second.calls.count("deleteAnnotation"), 2);
        QVERIFY(context.second.annotations.isEmpty());
        QCOMPARE(context.first.annotations, firstList);  // the other viewer is untouched

        // The second viewer was emptied above and gets two new annotations, so clearing both
        // removes 3 + 2 = 5.
        context.second.annotations << new FakeAnnotation(1, kGreen, "UnderlineAnnotation", &context.second)
                                   << new FakeAnnotation(1, kGreen, "UnderlineAnnotation", &context.second);
        dialog.clearBoth();
        QCOMPARE(closed.count(), 1);
        QVERIFY(context.first.annotations.isEmpty() && context.second.annotations.isEmpty());
        QCOMPARE(context.snacks.text(), QString("✅ Total 5 annotations cleared from both PDFs!"));
        QCOMPARE(context.snacks.durationMs(), 4000);

        // Clearing a viewer that is already empty is not an error: the message still comes, with a
        // count of 0.
        dialog.clearFirst();
        QCOMPARE(context.snacks.text(), QString("✅ 0 annotations cleared from first PDF!"));
    }

    // An annotation the viewer refuses to delete stays listed and is not counted.
    void refusedDeletionsAreNotCounted() {
        FakeContext context;
        for (int i = 0; i < 4; ++i)
            context.first.annotations << new FakeAnnotation(1, kGreen, "HighlightAnnotation", &context.first);
        // Taken from the middle of the list, so the annotations after it must still be reached: of
        // 4, the other 3 are deleted and counted.
        pdf::ViewerAnnotation *stuck = context.first.annotations[1];
        context.first.undeletable << stuck;
        ClearAnnotationsDialogState dialog(context);
        dialog.clearFirst();
        QCOMPARE(context.first.annotations, QList<pdf::ViewerAnnotation *>{stuck});
        QCOMPARE(context.snacks.text(), QString("✅ 3 annotations cleared from first PDF!"));
    }

    // Annotations still being read from the file are waited for, removed and counted; until then
    // nothing is removed or reported.
    void clearingWaitsForTheFilesAnnotations_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("message");
        // The first document has 1 annotation listed and 3 still being read, which makes 4. The
        // second adds 2 that are still being read, so both together give 6.
        QTest::newRow("first") << "first" << "✅ 4 annotations cleared from first PDF!";
        QTest::newRow("both") << "both" << "✅ Total 6 annotations cleared from both PDFs!";
    }
    void clearingWaitsForTheFilesAnnotations() {
        QFETCH(QString, which);
        QFETCH(QString, message);
        FakeContext context;
        context.first.annotations << new FakeAnnotation(1, kGreen, "HighlightAnnotation", &context.first);
        context.first.pending = true;
        for (int i = 0; i < 3; ++i)
            context.first.stillReading << new FakeAnnotation(i + 2, kGreen, "SquigglyAnnotation", &context.first);
        context.second.pending = true;
        context.second.stillReading << new FakeAnnotation(1, kGreen, "InkAnnotation", &context.second)
                                    << new FakeAnnotation(1, kGreen, "InkAnnotation", &context.second);
        ClearAnnotationsDialogState dialog(context);
        QSignalSpy closed(&dialog, &ClearAnnotationsDialogState::closeRequested);
        which == "first" ? dialog.clearFirst() : dialog.clearBoth();
        // The dialog asks to close at once and does not wait for the reading to end.
        QCOMPARE(closed.count(), 1);
        // Not even the annotation already listed is removed yet, so that one message can give the
        // full count later.
        QCOMPARE(context.first.calls.count("deleteAnnotation"), 0);
        QVERIFY(!context.snacks.isVisible());
        // Reading ends only now, after the close request, so the clearing has to be finished by
        // the viewer's report and not by another call to the dialog.
        context.first.finishReading();
        if (which == "both") {
            // The total covers both documents, so it cannot be given until the slower one has
            // finished as well.
            QVERIFY(!context.snacks.isVisible());  // the second is still reading
            context.second.finishReading();
            QVERIFY(context.second.annotations.isEmpty());
        }
        QVERIFY(context.first.annotations.isEmpty());
        QCOMPARE(context.snacks.text(), message);
    }

    void commentNeedsNonBlankTextAndSavesItTrimmed() {
        CommentDialogState dialog("a.pdf", 3);
        QSignalSpy finished(&dialog, &CommentDialogState::finished);
        // The first swatch is chosen from the start, so a comment can be saved without picking a
        // colour.
        QCOMPARE(dialog.chosenIndex(), 0);
        for (const QString &blank : {QString(), QString("   "), QString(" \n\t ")}) {
            dialog.setText(blank);
            QVERIFY(!dialog.canSave());
            // Called although canSave() is false: save() has to refuse blank text itself and not
            // rely on a disabled button.
            dialog.save();
        }
        QCOMPARE(finished.count(), 0);
        dialog.setText("  word \n");
        dialog.pickSwatch(3);
        dialog.save();
        QCOMPARE(finished.count(), 1);
        // Blanks and line breaks are cut at both ends only when saving, so "  word \n" is stored
        // as "word".
        QCOMPARE(dialog.result()->text, QString("word"));
        QCOMPARE(dialog.result()->color, rgba(0xFFEF9A9A));
    }

    void noteColourIsRoundedToWholeChannels() {
        const QColor rgb = noteColor(rgba(0xFF90CAF9));
        // Each channel has to come back as the same whole number. 0x90 is 144, about 0.565 of full
        // scale, and cutting off the fraction instead of rounding could turn it into 143.
        QCOMPARE(rgb.red(), 0x90);
        QCOMPARE(rgb.green(), 0xCA);
        QCOMPARE(rgb.blue(), 0xF9);
    }
};

// The state objects show no window, so a core application without a GUI is enough here.
QTEST_GUILESS_MAIN(AnnotationsTest)
#include "tst_annotations.moc"
