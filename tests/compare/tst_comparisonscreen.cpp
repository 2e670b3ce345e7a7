// The comparison screen's rules, driven through fake panes and a real clock.
#include "screenfixture.h"

#include "annotations/annotationdialogs.h"
#include "compare/annotationlistpanel.h"
#include "l10n/appstrings.h"
#include "platform/icons.h"
#include "platform/serviceregistry.h"
#include "platform/statuscolors.h"

#include <QSignalSpy>
#include <QTest>

using namespace kelvora;
using namespace kelvora::testing;

namespace {

// fromRgba reads the number as 0xAARRGGBB, so the leading FF makes each colour opaque. The tests
// use these four both as the snack-bar backgrounds they expect and as the colours of annotations
// they make.
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kRed = QColor::fromRgba(0xFFF44336);

// Looks through the pane's recorded calls by prefix, so "goToPage(9)" and "goToPage(2)" both count
// and the argument does not matter. Other recorded calls are ignored, which lets a test say that a
// pane stayed where it was without listing everything it was asked.
bool moved(const FakeViewerController *pane) {
    for (const QString &call : pane->calls)
        if (call.startsWith(QLatin1String("goToPage")) || call.startsWith(QLatin1String("scrollToOffset")) ||
            call.startsWith(QLatin1String("setZoom")))
            return true;
    return false;
}

}  // namespace

// QTest runs the private slots as test functions, and a slot whose name ends in _data supplies the
// rows for the one it is named after. The tests make their own screen, so pane state does not
// carry over. What is shared is process-wide: the language held by AppStrings and the contents of
// ServiceRegistry. A test that changes either has to put it back.
class TestComparisonScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests. They compare against literal English text such as "From:
    // a.pdf (Page 3)", so the strings have to be loaded, in English, before a screen is made.
    void initTestCase() { AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en"))); }

    void initialState() {
        ScreenFixture f(0, 0, false);
        ComparisonScreen &s = *f.screen;
        QCOMPARE(s.firstPage(), 1);
        QCOMPARE(s.secondPage(), 1);
        QCOMPARE(s.firstPageCount(), 0);
        QCOMPARE(s.secondPageCount(), 0);
        QVERIFY(s.scrollSyncEnabled());
        QVERIFY(s.zoomSyncEnabled());
        QVERIFY(!s.syncInProgress());
        QVERIFY(s.firstPaneActive());
        QVERIFY(!s.pendingSelectionText() && !s.pendingSelectionSource() && !s.pendingSelectionPage());
        QVERIFY(!s.selectedAnnotation() && !s.selectedAnnotationController());
        QVERIFY(!s.annotationPanelVisible());
        QVERIFY(s.contextMenuInFirstPane());
        QVERIFY(!s.contextMenuPosition());
        // The shares are relative to one another, not fractions of the width: 1.0 and 1.0 means
        // two equal panes.
        QCOMPARE(s.firstPaneShare(), 1.0);
        QCOMPARE(s.secondPaneShare(), 1.0);
        QVERIFY(!s.dividerDragging());
        QVERIFY(s.firstController() != s.secondController());
        // Nothing loaded: no step is possible and the bar shows page 1 of both with a total of 0.
        QCOMPARE(s.commonPageCount(), 0);
        QVERIFY(!s.canGoNext());
        QVERIFY(!s.canGoPrevious());
        QCOMPARE(s.floatingAction(), QString());
    }

    void lifecycleSubscribesThenUnsubscribesAndReleasesInOrder() {
        ScreenFixture f;
        // The fixture hands over a screen that is already attached, so the listener is there
        // without a call to attach() here.
        QCOMPARE(f.first->listenerCount(), 1);
        QCOMPARE(f.second->listenerCount(), 1);
        f.screen->detach();
        // Both listeners go before either viewer is released. In the reverse order a viewer being
        // torn down could still notify a screen that had already let go of the other one.
        QCOMPARE(f.lifecycle, QStringList({"first.removeChangeListener", "second.removeChangeListener",
                                           "first.release", "second.release"}));
        QCOMPARE(f.first->listenerCount(), 0);
        // Destroying the screen afterwards must not release a second time.
        f.screen.reset();
        // The log still holds the four entries from detach(). A fifth would mean that the
        // destructor had repeated part of the teardown.
        QCOMPARE(f.lifecycle.size(), 4);
    }

    // The panes come from the factory, belong to the screen and open the files once the screen
    // is attached; a screen QML makes takes the factory registered in the service registry.
    void panesComeFromTheFactory() {
        QList<FakeViewerController *> made;
        // The lambda records the controllers in creation order, first pane and then second, and
        // passes the parent on so that Qt's parent-child ownership ties them to the screen. It
        // captures the list by reference, and so does a copy of the factory, so the list has to
        // outlive them both.
        const pdf::ViewerControllerFactory factory{[&made](QObject *parent) -> pdf::ViewerController * {
            made << new FakeViewerController(parent);
            return made.last();
        }};
        {
            ComparisonScreen screen(nullptr, factory);
            QCOMPARE(made.size(), 2);
            QCOMPARE(screen.firstController(), made[0]);
            QCOMPARE(made[1]->parent(), &screen);
            screen.setFirstFile(QStringLiteral("/nonexistent/a.pdf"));
            screen.setSecondFile(QStringLiteral("/nonexistent/b.pdf"));
            // Setting a file before attach() just stores the path. If it loaded at once, a viewer
            // could report its document before the screen was listening.
            QVERIFY(made[0]->loaded.isEmpty());
            screen.attach();
            QCOMPARE(made[0]->loaded, QStringList({"/nonexistent/a.pdf"}));
            QCOMPARE(made[1]->loaded, QStringList({"/nonexistent/b.pdf"}));
        }
        // The controllers were children of the screen that has just gone out of scope, so the
        // pointers left in the list are dangling. Clearing it also makes the indices below start
        // from 0 again.
        made.clear();
        // The registered creator refers to the local factory, so it must not be run after this
        // test returns. The reset at the end removes it and leaves the registry empty for the
        // tests that follow.
        ServiceRegistry::instance().registerLazySingleton<pdf::ViewerControllerFactory>(
            [&factory] { return std::make_shared<pdf::ViewerControllerFactory>(factory); });
        {
            ComparisonScreen screen;
            QCOMPARE(made.size(), 2);
            QCOMPARE(screen.secondController(), made[1]);
        }
        ServiceRegistry::instance().reset();
    }

    void viewerEventsUpdateState() {
        ScreenFixture f(12, 5);
        ComparisonScreen &s = *f.screen;
        QCOMPARE(s.firstPageCount(), 12);
        QCOMPARE(s.secondPageCount(), 5);
        // Steps are limited by the shorter document: of 12 and 5 pages, 5 are common to both.
        QCOMPARE(s.commonPageCount(), 5);

        s.toggleScrollSync();  // keep the page handler from moving the other pane here
        Q_EMIT f.second->pageChanged(4);
        QCOMPARE(s.secondPage(), 4);

        // A selection records the pane's name and current page; a cleared one is pending no more.
        Q_EMIT f.second->textSelectionChanged(QStringLiteral("beta"));
        QCOMPARE(s.pendingSelectionText(), std::optional<QString>("beta"));
        QCOMPARE(s.pendingSelectionSource(), std::optional<QString>("b.pdf"));
        // The selection signal carries text but no page. The 4 is the page this pane last
        // reported, which is why pageChanged is emitted before the selection.
        QCOMPARE(s.pendingSelectionPage(), std::optional<int>(4));
        Q_EMIT f.second->textSelectionChanged(QString());
        QVERIFY(!s.pendingSelectionText() && !s.pendingSelectionSource() && !s.pendingSelectionPage());
        // Only spaces still count.
        Q_EMIT f.first->textSelectionChanged(QStringLiteral("  "));
        QCOMPARE(s.pendingSelectionText(), std::optional<QString>("  "));
        QCOMPARE(s.pendingSelectionSource(), std::optional<QString>("a.pdf"));
        // The first pane has reported no page change, so its selection is recorded on the starting
        // page, 1.
        QCOMPARE(s.pendingSelectionPage(), std::optional<int>(1));

        FakeAnnotation selected(2, kRed, QStringLiteral("HighlightAnnotation"));
        Q_EMIT f.second->annotationSelected(&selected);
        QCOMPARE(s.selectedAnnotation(), &selected);
        // The controller is kept along with the annotation, so that a later edit goes to the pane
        // the annotation belongs to and not to whichever pane is active.
        QCOMPARE(s.selectedAnnotationController(), f.second);
    }

    // An annotation added without a text of its own takes the text pending in its pane; one
    // that names its text keeps it, and the other pane's pending text is no annotation's there.
    void annotationAddedTakesPendingText() {
        ScreenFixture f;
        FakeAnnotation bare(1, kRed, QStringLiteral("HighlightAnnotation"));
        Q_EMIT f.first->annotationAdded(&bare);
        QVERIFY(!bare.selectionText());  // nothing pending: no text

        Q_EMIT f.first->textSelectionChanged(QStringLiteral("marked words"));
        FakeAnnotation marked(1, kRed, QStringLiteral("UnderlineAnnotation"));
        Q_EMIT f.first->annotationAdded(&marked);
        QCOMPARE(marked.selectionText(), std::optional<QString>("marked words"));
        FakeAnnotation ownText(2, kRed, QStringLiteral("HighlightAnnotation"));
        ownText.setSelectionText(QStringLiteral("page two's words"));
        // "marked words" is still pending at this point, so this shows that an annotation's own
        // text is not overwritten, not merely that there was nothing to overwrite it with.
        Q_EMIT f.first->annotationAdded(&ownText);
        QCOMPARE(ownText.selectionText(), std::optional<QString>("page two's words"));
        FakeAnnotation elsewhere(1, kRed, QStringLiteral("HighlightAnnotation"));
        Q_EMIT f.second->annotationAdded(&elsewhere);
        QVERIFY(!elsewhere.selectionText());

        // The file's own annotations, listed after the document showed, refresh the screen
        // without taking the pending text.
        QSignalSpy changed(f.screen.get(), &ComparisonScreen::annotationsChanged);
        FakeAnnotation existing(3, kRed, QStringLiteral("SquigglyAnnotation"));
        f.second->annotations.append(&existing);
        Q_EMIT f.second->annotationsChanged();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!existing.selectionText());
    }

    void floatingButtonEditWinsOverSave() {
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        QSignalSpy saveDialog(&s, &ComparisonScreen::saveAnnotationDialogRequested);
        QSignalSpy editDialog(&s, &ComparisonScreen::editAnnotationDialogRequested);
        s.openSaveAnnotationDialog();
        s.openEditAnnotationDialog();
        // Both open calls are harmless without a target: they emit no request, so the view never
        // has to show a dialog with nothing behind it.
        QCOMPARE(saveDialog.count() + editDialog.count(), 0);  // nothing to act on

        Q_EMIT f.first->textSelectionChanged(QStringLiteral("x"));
        QCOMPARE(s.floatingAction(), QStringLiteral("save_text_annotation"));
        // Held by a unique_ptr so that the test can destroy it at a chosen moment further down,
        // while the screen still has it selected.
        auto annotation = std::make_unique<FakeAnnotation>(1, kRed, QStringLiteral("HighlightAnnotation"));
        Q_EMIT f.first->annotationSelected(annotation.get());
        QCOMPARE(s.floatingAction(), QStringLiteral("edit_annotation"));
        s.openEditAnnotationDialog();
        QCOMPARE(editDialog.count(), 1);

        s.clearSelectedAnnotation();
        // Selecting the annotation hid the pending text "x" but did not use it up, so dropping the
        // annotation brings the save action back.
        QCOMPARE(s.floatingAction(), QStringLiteral("save_text_annotation"));
        s.openSaveAnnotationDialog();
        QCOMPARE(saveDialog.count(), 1);
        Q_EMIT f.first->textSelectionChanged(QString());
        QCOMPARE(s.floatingAction(), QString());

        // An annotation its viewer has dropped is no longer offered for editing.
        Q_EMIT f.first->annotationSelected(annotation.get());
        // No viewer signal announces the destruction, so the screen has to notice by itself that
        // its selected annotation is gone. Keeping a plain pointer would make the next
        // floatingAction() read freed memory.
        annotation.reset();
        QCOMPARE(s.floatingAction(), QString());
        s.openEditAnnotationDialog();
        // The count stays at the 1 from the earlier request: asking to edit a destroyed annotation
        // emits nothing.
        QCOMPARE(editDialog.count(), 1);
    }

    // The pending selection is text selected in a pane and not yet marked up: it ends when the
    // viewer's menu or the Save dialog marks it up and when the viewer clears it (Escape, a
    // click), and the latest selection of either pane is the pending one. The floating Save
    // button and the dialog follow it exactly.
    void pendingSelectionFollowsTheViewers_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("pendingText");  // empty: nothing pending
        QTest::addColumn<QString>("pendingSource");
        // 0 stands for no pending page. The test turns the empty optional into 0 with value_or, so
        // one int column serves both cases.
        QTest::addColumn<int>("pendingPage");
        // An entry is written as kind, page and text with single spaces between them. The test
        // builds the same form from the annotations it finds, and cuts the text back out to get
        // the expected panel titles.
        QTest::addColumn<QStringList>("firstPaneMarkup");  // kind and text of each markup made
        QTest::addColumn<QString>("message");
        // A selection that crosses a page break is pending as one text, its parts joined by a line
        // break, and is recorded under the page where it starts, here 3. Marking it up splits it
        // into one annotation for each of the two pages.
        const QString twoPages = QStringLiteral("end of page three\nstart of page four");
        QTest::newRow("marked from the viewer's menu")
            << "menu" << QString() << QString() << 0
            << QStringList{"HighlightAnnotation 3 end of page three", "HighlightAnnotation 4 start of page four"}
            << QString();
        QTest::newRow("marked through the dialog")
            << "dialog" << QString() << QString() << 0
            << QStringList{"UnderlineAnnotation 3 end of page three", "UnderlineAnnotation 4 start of page four"}
            << "Underline saved!";
        QTest::newRow("cleared by Escape") << "escape" << QString() << QString() << 0 << QStringList() << QString();
        QTest::newRow("replaced by a selection in the other pane")
            << "other" << "other words" << "b.pdf" << 6 << QStringList() << QString();
        // This row needs the screen to know the selection of both panes. If it kept just the
        // latest one, clearing the second pane's would leave nothing pending, although the first
        // pane still shows its own.
        QTest::newRow("the replacing selection cleared: the first pane's is pending again")
            << "other, cleared" << twoPages << "a.pdf" << 3 << QStringList() << QString();
        QTest::newRow("replaced by a new selection in the same pane")
            << "same" << "new words" << "a.pdf" << 5 << QStringList() << QString();
    }
    void pendingSelectionFollowsTheViewers() {
        QFETCH(QString, action);
        QFETCH(QString, pendingText);
        QFETCH(QString, pendingSource);
        QFETCH(int, pendingPage);
        QFETCH(QStringList, firstPaneMarkup);
        QFETCH(QString, message);
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        s.toggleScrollSync();  // the panes keep their own pages
        // Pages 3 and 6 differ on purpose: a pending page taken from the wrong pane would then
        // show up in the comparison.
        ScreenFixture::reportPage(f.first, 3);
        ScreenFixture::reportPage(f.second, 6);
        f.first->select({{3, QStringLiteral("end of page three")}, {4, QStringLiteral("start of page four")}});
        QCOMPARE(s.pendingSelectionText(), std::optional<QString>("end of page three\nstart of page four"));
        QCOMPARE(s.pendingSelectionSource(), std::optional<QString>("a.pdf"));
        QCOMPARE(s.pendingSelectionPage(), std::optional<int>(3));
        QCOMPARE(s.floatingAction(), QStringLiteral("save_text_annotation"));
        f.snackBars.dismiss();
        // Switching scroll sync above has already shown a message. Dismissing it and noting the
        // serial lets the check at the end tell a new message from that earlier one, whose text
        // may still be readable.
        const int serial = f.snackBars.serial();

        QSignalSpy dialogs(&s, &ComparisonScreen::saveAnnotationDialogRequested);
        if (action == "menu") {
            QVERIFY(f.first->markupSelection(pdf::MarkupKind::Highlight));
        } else if (action == "dialog") {
            s.openSaveAnnotationDialog();
            QCOMPARE(dialogs.count(), 1);
            // The request carries the dialog's state object as a QObject pointer, and the test
            // plays the part of the dialog by calling it directly. takeFirst also removes the
            // request from the spy, so the count at the end of the test starts from zero in this
            // row as in the others.
            auto *dialog = qobject_cast<SaveAnnotationDialogState *>(dialogs.takeFirst().at(0).value<QObject *>());
            QVERIFY(dialog);
            QCOMPARE(dialog->sourceText(), QStringLiteral("From: a.pdf (Page 3)"));
            dialog->chooseType(QStringLiteral("Underline"));
            dialog->save();
        } else if (action == "escape") {
            f.first->clearSelection();
        } else if (action.startsWith("other")) {
            f.second->select({{6, QStringLiteral("other words")}});
            if (action.endsWith("cleared"))
                f.second->clearSelection();
        } else if (action == "same") {
            ScreenFixture::reportPage(f.first, 5);
            f.first->select({{5, QStringLiteral("new words")}});
        }

        QCOMPARE(s.pendingSelectionText().value_or(QString()), pendingText);
        QCOMPARE(s.pendingSelectionSource().value_or(QString()), pendingSource);
        QCOMPARE(s.pendingSelectionPage().value_or(0), pendingPage);
        // The button is derived from the pending text alone here, since no annotation has been
        // selected in this test.
        QCOMPARE(s.floatingAction(), pendingText.isEmpty() ? QString() : QStringLiteral("save_text_annotation"));
        // Each page's markup carries its own page's text, in the pane's list as well.
        QStringList made;
        for (pdf::ViewerAnnotation *a : f.first->annotations)
            made << QStringLiteral("%1 %2 %3").arg(a->kindTypeName()).arg(a->pageNumber()).arg(a->selectionTextOrEmpty());
        QCOMPARE(made, firstPaneMarkup);
        QStringList titles;
        for (const QVariant &entry : s.annotationPanel()->entries())
            titles << entry.toMap().value("title").toString();
        QStringList expectedTitles;
        for (const QString &markup : firstPaneMarkup)
            expectedTitles << markup.section(QLatin1Char(' '), 2);
        QCOMPARE(titles, expectedTitles);
        // An unchanged serial means that no message came up, and it is compared as empty text.
        // Reading the text without this check could pick up the scroll sync message.
        QCOMPARE(f.snackBars.serial() != serial ? f.snackBars.text() : QString(), message);
        // The dialog is offered exactly while something is pending.
        s.openSaveAnnotationDialog();
        QCOMPARE(dialogs.count(), pendingText.isEmpty() ? 0 : 1);
    }

    // Saving from the dialog when nothing can be marked any more says so and makes nothing: the
    // selection went while the dialog was open, or the viewer could not make the markup.
    void saveWithNothingToMarkReportsNoSuccess_data() {
        // True clears the selection behind the open dialog. False leaves it in place and makes the
        // viewer fail to create the markup. Both end in the same error message, but they differ in
        // what is pending afterwards.
        QTest::addColumn<bool>("selectionGone");
        QTest::newRow("selection gone while the dialog was open") << true;
        QTest::newRow("the viewer makes nothing") << false;
    }
    void saveWithNothingToMarkReportsNoSuccess() {
        QFETCH(bool, selectionGone);
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        QSignalSpy dialogs(&s, &ComparisonScreen::saveAnnotationDialogRequested);
        f.second->select({{1, QStringLiteral("words")}});
        s.openSaveAnnotationDialog();
        QCOMPARE(dialogs.count(), 1);
        auto *dialog = qobject_cast<SaveAnnotationDialogState *>(dialogs.at(0).at(0).value<QObject *>());
        if (selectionGone)
            f.second->clearSelection();
        else
            f.second->markupFails = true;
        // The dialog was opened while the words were still selected, so it cannot rely on what was
        // true then. Whether anything was marked has to be judged by what the viewer does at the
        // moment of saving.
        dialog->save();
        QVERIFY(f.first->annotations.isEmpty() && f.second->annotations.isEmpty());
        QCOMPARE(f.snackBars.text(), AppStrings::markupNotSaved());
        QCOMPARE(f.snackBars.background(), StatusColors::error());
        // A viewer that kept its selection keeps it pending: the user may try again.
        QCOMPARE(s.floatingAction(), selectionGone ? QString() : QStringLiteral("save_text_annotation"));
    }

    // A screen made without a snack-bar host: the dialogs' confirmations show nothing, and
    // what they do still happens.
    void dialogsWorkWithoutASnackBarHost() {
        FakeViewerController *first = nullptr;
        // The factory is called once for each of the two panes, and the null check keeps the first
        // controller it makes, which is the first pane's.
        ComparisonScreen screen(nullptr, pdf::ViewerControllerFactory{[&first](QObject *) -> pdf::ViewerController * {
                                    auto *controller = new FakeViewerController;
                                    if (!first)
                                        first = controller;
                                    return controller;
                                }});
        screen.attach();
        FakeAnnotation note(1, kRed, QStringLiteral("HighlightAnnotation"));
        first->annotations << &note;

        QSignalSpy saveDialog(&screen, &ComparisonScreen::saveAnnotationDialogRequested);
        QSignalSpy editDialog(&screen, &ComparisonScreen::editAnnotationDialogRequested);
        QSignalSpy clearDialog(&screen, &ComparisonScreen::clearAnnotationsDialogRequested);
        first->select({{1, QStringLiteral("x")}});
        screen.openSaveAnnotationDialog();
        // Called by name through the meta-object, as a QML dialog would do it. invokeMethod
        // returns false when there is no invokable method of that name, so the check also covers
        // that save can be reached from QML.
        QVERIFY(QMetaObject::invokeMethod(saveDialog.at(0).at(0).value<QObject *>(), "save"));
        QVERIFY(!screen.pendingSelectionText());
        // The note put in the list by hand and the markup just saved from the pending "x" make
        // two.
        QCOMPARE(first->annotations.size(), 2);

        Q_EMIT first->annotationSelected(&note);
        screen.openEditAnnotationDialog();
        QObject *edit = editDialog.at(0).at(0).value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(edit, "pickSwatch", Q_ARG(int, 2)));
        QVERIFY(QMetaObject::invokeMethod(edit, "save"));
        // The test does not depend on which colour swatch 2 holds, just on its not being the red
        // the note started with.
        QVERIFY(note.color() != kRed);

        screen.openClearAnnotationsDialog();
        QVERIFY(QMetaObject::invokeMethod(clearDialog.at(0).at(0).value<QObject *>(), "clearFirst"));
        QVERIFY(first->annotations.isEmpty());
        // The note is declared after the screen and is therefore destroyed before it. Detaching
        // here ends the screen's connection to the viewers while the note still exists.
        screen.detach();
    }

    void pointerInput() {
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        QSignalSpy menu(&s, &ComparisonScreen::openPaneContextMenu);
        // The flag says whether the click fell in the first pane, so false makes the second pane
        // the active one.
        s.primaryClick(false);
        QVERIFY(!s.firstPaneActive());
        s.primaryClick(true);
        QVERIFY(s.firstPaneActive());

        // With the coupling off, the page 3 reported next stays with the second pane and does not
        // send the first one there too.
        s.toggleScrollSync();
        Q_EMIT f.second->pageChanged(3);
        // A right click activates its pane as well as opening the menu. The two points have
        // different uses: the first is kept as contextMenuPosition, while the second goes out with
        // the signal, after the pane's controller, its current page and its file name.
        s.secondaryClick(false, QPointF(40, 60), QPointF(900, 200));
        QVERIFY(!s.firstPaneActive());
        QVERIFY(!s.contextMenuInFirstPane());
        QCOMPARE(s.contextMenuPosition(), std::optional<QPointF>(QPointF(40, 60)));
        QCOMPARE(menu.count(), 1);
        const auto args = menu.takeFirst();
        QCOMPARE(args.at(0).value<pdf::ViewerController *>(), f.second);
        QCOMPARE(args.at(1).toInt(), 3);
        QCOMPARE(args.at(2).toString(), QStringLiteral("b.pdf"));
        QCOMPARE(args.at(3).toPointF(), QPointF(900, 200));
    }

    void dividerClampsEachShareOnItsOwn() {
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        // From shares of 1.0 and 1.0, a move of 200 is worth 1.0. 1000 would give 6.0 and -4.0,
        // which are held at the limits 2.5 and 0.3. The integer weights are the shares times 100.
        s.resizePanes(1000);
        QCOMPARE(s.firstPaneShare(), 2.5);
        QCOMPARE(s.secondPaneShare(), 0.3);
        QCOMPARE(s.firstPaneWeight(), 250);
        QCOMPARE(s.secondPaneWeight(), 30);
        // The move starts from the clamped shares, not from the overshoot: 2.5 - 1.0 = 1.5 and 0.3
        // + 1.0 = 1.3. Since the two are clamped separately, their sum is now 2.8 and no longer
        // 2.0, so nothing may assume a fixed total.
        s.resizePanes(-200);
        QCOMPARE(s.firstPaneShare(), 1.5);
        QCOMPARE(s.secondPaneShare(), 1.3);
        QCOMPARE(s.firstPaneWeight(), 150);
        QCOMPARE(s.secondPaneWeight(), 130);

        // Drives the shares apart first, so that equalizing has something to undo.
        s.resizePanes(1000);
        s.equalizePanels();
        QCOMPARE(s.firstPaneShare(), 1.0);
        QCOMPARE(s.secondPaneShare(), 1.0);
        QCOMPARE(f.snackBars.text(), AppStrings::panelsEqualized());
        QCOMPARE(f.snackBars.background(), kGreen);
        QCOMPARE(f.snackBars.durationMs(), 1000);
        // Also shown when the shares are already equal.
        f.snackBars.dismiss();
        s.equalizePanels();
        QVERIFY(f.snackBars.isVisible());
    }

    // The pane that failed keeps the reason, in the active language; the red message says it too.
    void loadFailureTellsWhy_data() {
        QTest::addColumn<pdf::LoadFailure>("reason");
        QTest::addColumn<QString>("language");
        // The screen keeps a string key for the failure, not the finished sentence, so the key
        // column is the same in whatever language is active. The text column holds the sentence
        // expected in that row's language.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        using R = pdf::LoadFailure;
        QTest::newRow("missing") << R::FileNotFound << "en" << "loadFailedMissing" << "The file does not exist.";
        QTest::newRow("unreadable") << R::FileUnreadable << "en" << "loadFailedUnreadable" << "The file cannot be read.";
        QTest::newRow("not a PDF") << R::NotPdf << "de" << "loadFailedNotPdf" << "Die Datei ist kein PDF-Dokument.";
        QTest::newRow("damaged") << R::Damaged << "tr" << "loadFailedDamaged" << "Dosya onarılamayacak kadar hasarlı.";
        QTest::newRow("password") << R::PasswordProtected << "en" << "loadFailedPassword"
                                  << "The file is protected with a password.";
        QTest::newRow("other") << R::Other << "de" << "loadFailedOther" << "Die Datei kann nicht angezeigt werden.";
    }
    void loadFailureTellsWhy() {
        QFETCH(pdf::LoadFailure, reason);
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // The language has to be active before the failure is reported, because the message is put
        // together at that moment.
        AppStrings::init(&AppLocalizations::Delegate::load(language));
        ScreenFixture f(0, 0, false);
        Q_EMIT f.second->loadFailed(QStringLiteral("short English text"), reason);
        // Back to English before the first check. A failing QCOMPARE returns from the function at
        // once, and if the switch came later the remaining tests would run in German or Turkish.
        // The message already shown keeps its language, as the text check below relies on.
        AppStrings::init(&AppLocalizations::Delegate::load(QStringLiteral("en")));
        QCOMPARE(f.screen->secondLoadFailure(), key);
        QCOMPARE(f.screen->firstLoadFailure(), QString());
        // Comparing just the ending leaves room for an introduction before the reason. It also
        // shows that the viewer's own "short English text" is not what the user is given as the
        // reason.
        QVERIFY2(f.snackBars.text().endsWith(text), qPrintable(f.snackBars.text()));
        QCOMPARE(f.snackBars.background(), kRed);
        QCOMPARE(f.snackBars.durationMs(), 4000);
        // The other pane keeps working; when it fails as well, both panes say so.
        Q_EMIT f.first->documentLoaded(3);
        QCOMPARE(f.screen->firstPageCount(), 3);
        QCOMPARE(f.screen->secondPageCount(), 0);
        Q_EMIT f.first->loadFailed(QString(), pdf::LoadFailure::FileNotFound);
        QCOMPARE(f.screen->firstLoadFailure(), QStringLiteral("loadFailedMissing"));
        QCOMPARE(f.screen->secondLoadFailure(), key);
    }

    // Each change notifies its own concern only: a scroll or a page change does not make the
    // view re-read the selection or the annotation panel its lists.
    void signalsPerConcern_data() {
        QTest::addColumn<QString>("action");
        // The names have to stand in the order of the names list in the test below, because the
        // fired signals are collected in that order and not in the order of emission.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("page reported") << "page" << QStringList{"pagesChanged"};
        QTest::newRow("document loaded") << "loaded" << QStringList{"pagesChanged", "annotationsChanged"};
        QTest::newRow("scroll sync switched") << "scrollSync" << QStringList{"couplingChanged"};
        QTest::newRow("zoom sync switched") << "zoomSync" << QStringList{"couplingChanged"};
        QTest::newRow("other pane clicked") << "click" << QStringList{"activePaneChanged"};
        QTest::newRow("context menu") << "menu" << QStringList{"activePaneChanged", "contextMenuChanged"};
        QTest::newRow("text selected") << "select" << QStringList{"selectionChanged"};
        QTest::newRow("annotation selected") << "annotation" << QStringList{"selectionChanged"};
        QTest::newRow("annotations listed") << "listed" << QStringList{"annotationsChanged"};
        QTest::newRow("panel toggled") << "panel" << QStringList{"annotationPanelVisibleChanged"};
        QTest::newRow("load failed") << "failed" << QStringList{"loadFailuresChanged"};
        QTest::newRow("divider moved") << "divider" << QStringList{"sharesChanged"};
    }
    void signalsPerConcern() {
        QFETCH(QString, action);
        QFETCH(QStringList, expected);
        ScreenFixture f(10, 10);
        ComparisonScreen &s = *f.screen;
        s.toggleScrollSync();  // a page report moves no pane, so its echo reports nothing
        // inputsChanged is expected by no row; it is watched so that an action which emits it by
        // mistake fails.
        const QStringList names{"pagesChanged", "couplingChanged", "activePaneChanged", "selectionChanged",
                                "contextMenuChanged", "annotationPanelVisibleChanged", "loadFailuresChanged",
                                "annotationsChanged", "sharesChanged", "inputsChanged"};
        // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds
        // pointers to the spies. They are created after the toggle above, whose couplingChanged is
        // therefore not counted.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const QString &name : names) {
            // The signals are looked up by name at run time. indexOfSignal gives -1 for an unknown
            // one, so a renamed signal fails with its name instead of being silently left
            // unwatched.
            const int index = s.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(qPrintable(name + "()")));
            QVERIFY2(index >= 0, qPrintable(name));
            spies.push_back(std::make_unique<QSignalSpy>(&s, s.metaObject()->method(index)));
        }
        FakeAnnotation note(1, kRed, QStringLiteral("HighlightAnnotation"));
        if (action == "page")
            Q_EMIT f.first->pageChanged(4);
        else if (action == "loaded")
            Q_EMIT f.second->documentLoaded(7);
        else if (action == "scrollSync")
            s.toggleScrollSync();
        else if (action == "zoomSync")
            s.toggleZoomSync();
        else if (action == "click")
            s.primaryClick(false);
        else if (action == "menu")
            s.secondaryClick(false, QPointF(1, 2), QPointF(3, 4));
        else if (action == "select")
            Q_EMIT f.first->textSelectionChanged(QStringLiteral("words"));
        else if (action == "annotation")
            Q_EMIT f.first->annotationSelected(&note);
        else if (action == "listed")
            Q_EMIT f.second->annotationsChanged();
        else if (action == "panel")
            s.toggleAnnotationPanel();
        else if (action == "failed")
            Q_EMIT f.first->loadFailed(QString(), pdf::LoadFailure::Damaged);
        else if (action == "divider")
            s.resizePanes(20);
        QStringList fired;
        // A signal counts once however often it was emitted: the rows fix which concerns are
        // notified, not how many times.
        for (size_t i = 0; i < spies.size(); ++i)
            if (!spies[i]->isEmpty())
                fired << names[int(i)];
        QCOMPARE(fired, expected);
    }

    // ---- coupling (PaneSync does it; tst_panesync holds its rules) ----

    // The screen hands the pane shares to the sync and sends page steps and zoom steps of the
    // active pane through it.
    void screenDrivesTheSync() {
        ScreenFixture f(12, 5);
        ComparisonScreen &s = *f.screen;
        QSignalSpy guard(&s, &ComparisonScreen::syncInProgressChanged);
        s.resizePanes(100);  // shares 1.5 and 0.5
        // The offset is scaled by the ratio of the shares: 900 * 0.5 / 1.5 = 300, which is the
        // position the second pane is sent to.
        ScreenFixture::scrollTo(f.first, QPointF(0, 900));
        QCOMPARE(f.second->calls, QStringList({"scrollToOffset(0,300)"}));
        QVERIFY(s.syncInProgress());
        QCOMPARE(guard.count(), 1);
        // The flag stays up for a while after the move and drops on a timer, so this waits with
        // the event loop running. The steps below then start with no sync in progress.
        QTRY_VERIFY(!s.syncInProgress());

        f.clearCalls();
        s.nextPage();
        QCOMPARE(f.first->calls, QStringList({"goToPage(2)"}));
        QCOMPARE(f.second->calls, QStringList({"goToPage(2)"}));
        Q_EMIT f.first->pageChanged(5);
        QCOMPARE(s.firstPage(), 5);
        // The first document has 12 pages and could go on, but the second ends at 5, so the common
        // step stops there.
        QVERIFY(!s.canGoNext());  // the common end

        // With zoom sync off, the zoom step reaches the active pane alone: the second goes from
        // 1.0 to 1.5 and the first stays at 1.0.
        s.toggleZoomSync();
        s.primaryClick(false);
        s.zoomIn();
        QCOMPARE(f.first->currentZoom, 1.0);
        QCOMPARE(f.second->currentZoom, 1.5);
    }

    // The page field goes to a page of the first document, the second following; anything that
    // names no such page moves nothing.
    void pageFieldJumps_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");  // 0: refused
        // The spaces around the number are part of the test: they are ignored, and the jump goes
        // to page 9.
        QTest::newRow("a page") << " 9 " << 9;
        // The limit is the first document's length, 12, and not the common one. For 11 the first
        // pane jumps, while the second, with 10 pages, is sent nowhere.
        QTest::newRow("beyond the second document's end") << "11" << 11;
        QTest::newRow("the last") << "12" << 12;
        QTest::newRow("past the end") << "13" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("no number") << "nine" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void pageFieldJumps() {
        QFETCH(QString, typed);
        QFETCH(int, page);
        ScreenFixture f(12, 10);
        QCOMPARE(f.screen->jumpToPage(typed), page > 0);
        QCOMPARE(f.first->calls, page > 0 ? QStringList{QStringLiteral("goToPage(%1)").arg(page)} : QStringList());
        // The second pane follows up to its own last page, 10. Beyond that it gets no call at all,
        // rather than being moved to its end.
        QCOMPARE(f.second->calls, page > 0 && page <= 10 ? QStringList{QStringLiteral("goToPage(%1)").arg(page)} : QStringList());
    }

    void dividerDragSilencesListeners() {
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        s.setDividerDragging(true);
        s.resizePanes(40);
        // Both zoom and offset change during the drag, so a sync of either kind that ignored the
        // dragging flag would show up as a move of the second pane.
        f.first->currentZoom = 1.5;
        ScreenFixture::scrollTo(f.first, QPointF(0, 700));
        QVERIFY(!moved(f.second));
        s.setDividerDragging(false);
        // Nothing about the first pane changes between the drag and this call. The notification by
        // itself is enough to bring the second pane into line, so what happened during the drag is
        // caught up with and not lost.
        f.first->notify();
        QVERIFY(moved(f.second));
    }

    void toggles_data() {
        // True runs the test on the scroll switch and false on the zoom switch. The two share
        // their course but differ in their messages, in the colour for switching on and in what
        // switching on does to the right pane.
        QTest::addColumn<bool>("scroll");
        QTest::newRow("scroll sync") << true;
        QTest::newRow("zoom sync") << false;
    }
    void toggles() {
        QFETCH(bool, scroll);
        ScreenFixture f;
        ComparisonScreen &s = *f.screen;
        // The panes differ, but turning a switch off moves nothing.
        f.first->currentZoom = 2.0;
        if (scroll)
            f.first->offset = QPointF(0, 500);
        scroll ? s.toggleScrollSync() : s.toggleZoomSync();
        QCOMPARE(scroll ? s.scrollSyncEnabled() : s.zoomSyncEnabled(), false);
        QCOMPARE(f.snackBars.text(), scroll ? AppStrings::scrollSyncOffMessage() : AppStrings::zoomSyncOffMessage());
        QCOMPARE(f.snackBars.background(), kOrange);
        QCOMPARE(f.snackBars.durationMs(), 2000);
        QCOMPARE(f.snackBars.icon(), IconTable::cancel());
        QVERIFY(!moved(f.second));

        s.primaryClick(false);  // the left pane's zoom wins whichever pane is active
        scroll ? s.toggleScrollSync() : s.toggleZoomSync();
        QCOMPARE(scroll ? s.scrollSyncEnabled() : s.zoomSyncEnabled(), true);
        QCOMPARE(f.snackBars.text(), scroll ? AppStrings::scrollSyncOnMessage() : AppStrings::zoomSyncOnMessage());
        QCOMPARE(f.snackBars.background(), scroll ? kGreen : kBlue);
        QCOMPARE(f.snackBars.icon(), IconTable::checkCircle());
        // Scroll sync aligns nothing until a pane notifies; zoom sync copies the left zoom at once.
        QCOMPARE(f.second->calls, scroll ? QStringList() : QStringList({"setZoom(2)"}));
        // Switching on leaves no sync in progress behind it, even where the zoom was copied at
        // once, so the next notification of a pane is not held back.
        QVERIFY(!s.syncInProgress());
    }

    // ---- annotation panel ----

    void panelTitlesAndOrder() {
        ScreenFixture f;
        FakeAnnotation a1(3, kRed, QStringLiteral("HighlightAnnotation"));
        // The underscore shows where the kind's name is treated differently: a title made from
        // page and kind keeps it, "Page 9 - Free_Text", while the subtitle replaces it with a
        // space, "Free Text". The "Annotation" ending is dropped in both.
        FakeAnnotation a2(9, kBlue, QStringLiteral("Free_TextAnnotation"));
        FakeAnnotation b1(2, kGreen, QStringLiteral("StrikethroughAnnotation"));
        a1.setSelectionText(QStringLiteral("first line\nsecond line\nthird line"));
        a2.setSelectionText(QString());  // present but empty: titled by page and kind
        f.first->annotations = {&a1, &a2};
        // The second pane's annotation is on page 2, lower than both of the first pane's, and
        // still comes last: the list goes pane by pane and is not sorted by page across them.
        f.second->annotations = {&b1};
        AnnotationListPanel *panel = f.screen->annotationPanel();
        QCOMPARE(panel->count(), 0);  // read on a rebuild
        panel->refresh();
        QCOMPARE(panel->count(), 3);
        const QVariantList entries = panel->entries();
        QCOMPARE(entries[0].toMap()["title"].toString(), QStringLiteral("first line\nsecond line\nthird line"));
        QCOMPARE(entries[0].toMap()["subtitle"].toString(), QStringLiteral("Highlight • a.pdf - Page 3"));
        QCOMPARE(entries[1].toMap()["title"].toString(), QStringLiteral("Page 9 - Free_Text"));
        QCOMPARE(entries[1].toMap()["subtitle"].toString(), QStringLiteral("Free Text • a.pdf - Page 9"));
        QCOMPARE(entries[2].toMap()["title"].toString(), QStringLiteral("Page 2 - Strikethrough"));
        QCOMPARE(entries[2].toMap()["subtitle"].toString(), QStringLiteral("Strikethrough • b.pdf - Page 2"));
        QCOMPARE(entries[2].toMap()["color"].value<QColor>(), kGreen);

        QCOMPARE(shortAnnotationKind(QStringLiteral("UnderlineAnnotation")), QStringLiteral("Underline"));
        QCOMPARE(shortAnnotationKind(QStringLiteral("SquigglyAnnotation")), QStringLiteral("Squiggly"));

        // A state change of the screen (an added annotation) rebuilds the list.
        FakeAnnotation b2(4, kRed, QStringLiteral("UnderlineAnnotation"));
        // It is put in the viewer's list before the signal, since the panel rebuilds by reading
        // the viewers' lists and would otherwise not find it.
        f.second->annotations.append(&b2);
        Q_EMIT f.second->annotationAdded(&b2);
        QCOMPARE(panel->count(), 4);
    }

    void panelGoTo() {
        ScreenFixture f(10, 10);
        FakeAnnotation a(9, kRed, QStringLiteral("HighlightAnnotation"));
        f.first->annotations = {&a};
        AnnotationListPanel *panel = f.screen->annotationPanel();
        panel->refresh();
        // Drops whatever the panes recorded during setup, so the comparisons below see just the
        // calls that the jump causes.
        f.clearCalls();
        panel->goToAnnotation(0);
        QCOMPARE(f.first->calls, QStringList({"goToPage(9)"}));
        QCOMPARE(f.snackBars.text(), QStringLiteral("📄 Navigated to page 9"));
        QCOMPARE(f.snackBars.background(), kBlue);
        QCOMPARE(f.snackBars.durationMs(), 1000);
        // Once the left viewer reports page 9, scroll sync takes the right pane along.
        Q_EMIT f.first->pageChanged(9);
        QCOMPARE(f.second->calls, QStringList({"goToPage(9)"}));
        QVERIFY(f.screen->firstPaneActive());
    }

    void panelDeleteUsesCapturedAnnotation() {
        ScreenFixture f;
        FakeAnnotation a(1, kRed, QStringLiteral("HighlightAnnotation"));
        FakeAnnotation b(2, kRed, QStringLiteral("UnderlineAnnotation"));
        FakeAnnotation c(5, kRed, QStringLiteral("StrikethroughAnnotation"));
        f.first->annotations = {&a};
        f.second->annotations = {&b};
        AnnotationListPanel *panel = f.screen->annotationPanel();
        panel->refresh();
        QSignalSpy dialog(panel, &AnnotationListPanel::deleteConfirmationRequested);

        // Cancelling changes nothing and shows nothing.
        panel->requestDelete(1);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("Delete Annotation"));
        QCOMPARE(dialog.at(0).at(1).toString(),
                 QStringLiteral("Are you sure you want to delete this UnderlineAnnotation annotation?"));
        panel->cancelDelete();
        QCOMPARE(panel->count(), 2);
        QVERIFY(!f.snackBars.isVisible());

        // The list changes while the dialog is open: the captured entry is still the one deleted.
        panel->requestDelete(1);
        // The list now reads c, a, b, so index 1 has come to mean a. Had the panel remembered the
        // index and not the annotation, confirming would delete a from the first pane; instead b
        // goes and the first pane keeps both of its own.
        f.first->annotations.prepend(&c);
        panel->refresh();
        panel->confirmDelete();
        QCOMPARE(f.second->annotations, QList<pdf::ViewerAnnotation *>());
        QCOMPARE(f.first->annotations.size(), 2);
        QCOMPARE(panel->count(), 2);
        QCOMPARE(f.snackBars.text(), QStringLiteral("✅ Annotation deleted!"));
        QCOMPARE(f.snackBars.background(), kGreen);
        QCOMPARE(f.snackBars.durationMs(), 2000);

        // Deleting the last ones leaves the empty state.
        panel->requestDelete(0);
        panel->confirmDelete();
        panel->requestDelete(0);
        panel->confirmDelete();
        QCOMPARE(panel->count(), 0);
    }
};

// Makes a QCoreApplication, not a GUI application, so the tests need no display, yet they have the
// event loop that the timed checks wait on. The .moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestComparisonScreen)
#include "tst_comparisonscreen.moc"
