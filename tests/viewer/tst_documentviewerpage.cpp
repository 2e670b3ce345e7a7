// The single-document viewer page in a window, with the real viewer on a generated PDF.
#include "viewer/documentviewerscreen.h"
#include "pdf/ui/findbar.h"

#include "await.h"
#include "accessibility.h"
#include "capitalisedtexts.h"
#include "itemtree.h"
#include "qmlwarnings.h"
#include "qpdfjson.h"
#include "support/lockedpdf.h"
#include "support/testpdf.h"

#include "app/approotstate.h"
#include "app/qmltypes.h"
#include "app/settingscontrollers.h"
#include "app/settingsstores.h"
#include "pdf/registerqmltypes.h"
#include "pdf/textsearch.h"
#include "l10n/appstrings.h"
#include "pdf/ui/questiondialog.h"
#include "platform/icons.h"
#include "platform/pendingwrites.h"
#include "platform/preferencestore.h"
#include "platform/snackbarhost.h"
#include "platform/systemappearance.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using kelvora::testing::await;
using kelvora::testing::findItem;

namespace {

// A window holding a navigation stack with the page pushed as the home screen pushes it.
const char *kHarness = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1000; height: 700; visible: true
    property string filePath
    StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: Item {}
    }
    function open(path) {
        navigation.push("viewer/DocumentViewerPage.qml", { filePath: path, fileName: "ten.pdf", label: "First PDF" })
    }
})";

}  // namespace

// The tests share one engine, one root state and one preference store, all made in initTestCase().
// What each test gets afresh is the window: openPage() loads the harness and pushes the page, and
// cleanup() deletes the window again with the page in it.
class TestDocumentViewerPage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<PreferenceStore> m_store;
    std::unique_ptr<ControllerScope<LocaleController>> m_localeScope;
    std::unique_ptr<ControllerScope<ThemeController>> m_themeScope;
    SystemAppearance m_system;
    std::unique_ptr<AppRootState> m_root;
    SnackBarHost m_snackBars;
    // Path of the generated ten-page file. Tests that write to a document work on a copy of it.
    QString m_tenPages;

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The window of the current test, set by openPage() and deleted by cleanup(). find() needs it
    // to be set.
    QQuickWindow *m_window = nullptr;

    // One engine for the run: the app's singletons can belong to one engine only.
    QQuickItem *openPage(const QString &path) {
        // The count is compared with the one before the load instead of with a fixed number,
        // because the engine serves several loads in one run.
        const int before = m_engine->rootObjects().size();
        // The URL gives the text a place in the resources, so the relative path in open() resolves
        // to qrc:/kelvora/qml/viewer/DocumentViewerPage.qml.
        m_engine->loadData(kHarness, QUrl(QStringLiteral("qrc:/kelvora/qml/ViewerHarness.qml")));
        if (m_engine->rootObjects().size() != before + 1)
            return nullptr;
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().last());
        // The parameter of the QML function has no type, so it has to be passed as a QVariant. The
        // call is direct, so the push has been carried out when it returns.
        QMetaObject::invokeMethod(m_window, "open", Q_ARG(QVariant, path));
        return m_window->findChild<QQuickItem *>("documentViewerPage");
    }
    template <class T = QQuickItem>
    T *find(const char *name) const {
        // Follows QObject parents and yields null if no object of type T has the name, so a wrong
        // type looks the same as a missing object.
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // Emits the button's clicked signal without a mouse event. The signal would go out from a
    // disabled button as well, hence the check before it. A failed check leaves only this helper;
    // the calling test is marked as failed but runs on.
    static void click(QObject *button) {
        QVERIFY(button);
        QVERIFY(button->property("enabled").toBool());
        QMetaObject::invokeMethod(button, "clicked");
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_store = await(PreferenceStore::openAt(m_dir.filePath("preferences.json")));
        // A local copy for the lambdas to capture by value, so that each of them shares ownership
        // of the store and needs no pointer to the test object.
        auto store = m_store;
        m_localeScope = std::make_unique<ControllerScope<LocaleController>>(
            [store] { return std::make_shared<LocaleController>(std::make_shared<LocaleSettingsStore>(store)); });
        m_themeScope = std::make_unique<ControllerScope<ThemeController>>(
            [store] { return std::make_shared<ThemeController>(std::make_shared<ThemeSettingsStore>(store)); });
        m_root = std::make_unique<AppRootState>(*m_localeScope, *m_themeScope, m_system);
        // The texts expected below are English, so the language is set here and not taken from the
        // machine the test runs on.
        m_root->setSystemLanguages({QStringLiteral("en-US")});
        // Types and singletons are registered before the engine loads any QML that imports them.
        registerAppQmlTypes(m_root.get(), &m_snackBars);
        pdf::registerQmlTypes();
        pdf::registerFindBarQmlTypes();
        registerViewerQmlTypes();
        pdf::registerViewerControllerFactory();
        m_engine = std::make_unique<QQmlApplicationEngine>();

        m_tenPages = m_dir.filePath("ten.pdf");
        // The file object closes, and so flushes, at the end of this function, before the first
        // test opens the document.
        QFile file(m_tenPages);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf::test::makePdf(pdf::test::uniformPages(10)));
    }

    // QTest calls this after each test function, and the password test also calls it between its
    // two rounds. Resetting the pointer makes a further call harmless, since deleting null does
    // nothing.
    void cleanup() {
        delete m_window;
        m_window = nullptr;
    }

    // The engine is destroyed while the root state and the snack bar host registered with QML are
    // still alive.
    void cleanupTestCase() { m_engine.reset(); }

    void loadsWithoutWarningsAndNavigates() {
        // Installed before the page is loaded, so warnings from creating it count as well as those
        // from the steps that follow.
        testing::WarningTrap warnings;
        QQuickItem *page = openPage(m_tenPages);
        QVERIFY(page);
        auto *screen = page->property("screen").value<DocumentViewerScreen *>();
        QVERIFY(screen);
        // The document is not expected to be loaded yet when the page is pushed; this runs the
        // event loop until its page count arrives.
        QTRY_COMPARE(screen->pageCount(), 10);

        for (const char *name : {"backButton", "titleLabel", "titleFileName", "pageCounter", "zoomInButton",
                                 "zoomOutButton", "fitButton", "saveAnnotationsButton", "documentViewer", "navigationBar", "firstPageButton",
                                 "previousPageButton", "pageChip", "nextPageButton", "lastPageButton"}) {
            QQuickItem *item = find(name);
            QVERIFY2(item, name);
            QVERIFY2(item->isVisible(), name);
        }
        QCOMPARE(find("titleLabel")->property("text").toString(), QStringLiteral("First PDF"));
        QCOMPARE(find("titleFileName")->property("text").toString(), QStringLiteral("ten.pdf"));
        QCOMPARE(find("pageCounter")->property("text").toString(), QStringLiteral("1 / 10"));
        // On page 1 there is nothing to go back to, so both backward buttons are off. The Tab
        // order below depends on this.
        QVERIFY(!find("firstPageButton")->isEnabled());
        QVERIFY(!find("previousPageButton")->isEnabled());

        // Screen readers hear what each icon button does; Tab runs along the bar, into the
        // document, then along the navigation bar (the disabled buttons are passed over).
        QCOMPARE(testing::unnamedIconButtons(m_window).join(QLatin1Char('\n')), QString());
        QCOMPARE(testing::accessibleName(find("documentViewer")), QStringLiteral("ten.pdf"));
        QCOMPARE(testing::accessibleName(find("nextPageButton")), QStringLiteral("Next Page"));
        find("backButton")->forceActiveFocus(Qt::TabFocusReason);
        QStringList visited;
        // Ten presses go once round: nine other stops, then the back button where the focus
        // started. "none" keeps the place of a step that left no item focused, so a mismatch shows
        // where the chain broke.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            visited << (m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString("none"));
        }
        QCOMPARE(visited, (QStringList{"findButton", "zoomInButton", "zoomOutButton", "fitButton",
                                       "saveAnnotationsButton", "documentViewer",
                                       "pageChip", "nextPageButton", "lastPageButton", "backButton"}));

        click(find("lastPageButton"));
        QTRY_COMPARE(screen->currentPage(), 10);
        QCOMPARE(find("pageCounter")->property("text").toString(), QStringLiteral("10 / 10"));
        // The last page mirrors the first: forward is off and backward is on.
        QVERIFY(!find("nextPageButton")->isEnabled());
        QVERIFY(find("firstPageButton")->isEnabled());

        click(find("zoomInButton"));
        // Compared without waiting, so the new zoom has to be in place as soon as the click
        // returns.
        QCOMPARE(screen->viewerController()->zoom(), 1.5);

        // The jump dialog stays open on input that names no page and closes on one that does.
        click(find("pageChip"));
        // A popup is a QObject but not a QQuickItem, so find() with its default type would not see
        // it.
        QObject *dialog = m_window->findChild<QObject *>("jumpDialog");
        QVERIFY(dialog);
        // A popup's "opened" turns true only once its enter transition is over, which is later
        // than "visible".
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(find("pageNumberLabel")->property("text").toString(), QStringLiteral("Page number (1-10)"));
        QQuickItem *field = find("pageNumberField");
        QTRY_VERIFY(field->hasActiveFocus());
        // Its buttons read as the message tables write them, like every other dialog's.
        QCOMPARE(find("cancelJumpButton")->property("text").toString(), QStringLiteral("Cancel"));
        QCOMPARE(testing::capitalisedTexts(m_window).join(QLatin1Char('\n')), QString());
        // In the dialog Tab goes from the field to Cancel and Jump, and round to the field.
        QStringList inDialog;
        // Three presses close the circle: two buttons, then the field again. A focus that escaped
        // from the dialog would show up as another name.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(m_window, Qt::Key_Tab);
            inDialog << (m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString("none"));
        }
        QCOMPARE(inDialog, (QStringList{"cancelJumpButton", "jumpButton", "pageNumberField"}));
        // One past the last page of ten, the nearest number that names no page.
        field->setProperty("text", QStringLiteral("11"));
        click(find("jumpButton"));
        QVERIFY(dialog->property("visible").toBool());
        // The blanks around the number must not matter: this has to lead to page 3.
        field->setProperty("text", QStringLiteral(" 3 "));
        click(find("jumpButton"));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_COMPARE(screen->currentPage(), 3);
        QCOMPARE(find("pageChipText")->property("text").toString(), QStringLiteral("Page 3 of 10"));
        // Checked at the end so that it covers the dialog and the navigation too; the warnings
        // themselves become the failure message.
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
    }

    // Ctrl+F, typing, Enter / Shift+Enter, F3 and Escape, as a reader uses them.
    void findBarSearchesStepsAndCloses() {
        testing::WarningTrap warnings;
        QQuickItem *page = openPage(m_tenPages);
        QVERIFY(page);
        auto *screen = page->property("screen").value<DocumentViewerScreen *>();
        QTRY_COMPARE(screen->pageCount(), 10);
        // The keys below are sent to the window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        auto *search = screen->viewerController()->property("search").value<pdf::TextSearch *>();
        QVERIFY(search);
        QVERIFY(!find("findBar")->isVisible());

        QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find("findBar")->isVisible());
        QQuickItem *field = find("findField");
        QTRY_VERIFY(field->hasActiveFocus());
        // Sent key by key to whatever has the focus, which also shows that the bar took it. The
        // query is in lower case, while the pages say "Page".
        for (const char c : QByteArray("page 1"))  // "Page 1" and "Page 10"
            QTest::keyClick(m_window, c);
        // Being idle is not enough: that can also be true between two letters. Only together with
        // the full query does it mean that the results belong to "page 1" and not to a shorter
        // beginning of it.
        QTRY_VERIFY(!search->isSearching() && search->query() == "page 1");
        QCOMPARE(search->count(), 2);
        QCOMPARE(find("firstFindSummary")->property("text").toString(), QStringLiteral("1 of 2"));
        QCOMPARE(testing::capitalisedTexts(m_window).join(QLatin1Char('\n')), QString());

        QTest::keyClick(m_window, Qt::Key_Return);
        // Indexes count from 0 while the summary counts from 1: "1 of 2" is index 0, and Enter
        // moves on to index 1, the match on page 10.
        QCOMPARE(search->currentIndex(), 1);
        QTRY_COMPARE(screen->currentPage(), 10);  // the view follows to the match on the last page
        QTest::keyClick(m_window, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(search->currentIndex(), 0);
        QTRY_COMPARE(screen->currentPage(), 1);
        // F3 steps like Enter, and with Shift it steps back, so the pair goes from index 0 to 1
        // and returns to 0.
        QTest::keyClick(m_window, Qt::Key_F3);
        QCOMPARE(search->currentIndex(), 1);
        QTest::keyClick(m_window, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(search->currentIndex(), 0);
        QCOMPARE(find("firstFindSummary")->property("text").toString(), QStringLiteral("1 of 2"));

        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(!find("findBar")->isVisible());
        // Closing the bar also drops the matches, and the focus goes back to the document so that
        // its keys work again.
        QCOMPARE(search->count(), 0);
        QTRY_VERIFY(find("documentViewer")->hasActiveFocus());
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
    }

    // A protected file: the dialog names it, keeps the password hidden, says when it was wrong,
    // and opens the file with the right one; Cancel ends in the usual load error.
    void passwordDialogOpensAProtectedFile() {
        testing::WarningTrap warnings;
        pdf::test::TestFiles files;
        const QString locked = pdf::test::writeLocked(files, "locked.pdf", pdf::test::makePdf(pdf::test::uniformPages(3)));
        // The first round enters a wrong password and then the right one; the second opens the
        // same file again and cancels.
        for (const bool cancel : {false, true}) {
            QQuickItem *page = openPage(locked);
            QVERIFY(page);
            auto *screen = page->property("screen").value<DocumentViewerScreen *>();
            QObject *dialog = m_window->findChild<QObject *>("passwordDialog");
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            QCOMPARE(find("passwordPrompt")->property("text").toString(),
                     QStringLiteral("\"locked.pdf\" is protected by a password. Enter it to open the file."));
            QQuickItem *field = find("passwordField");
            QCOMPARE(field->property("echoMode").toInt(), 2);  // TextInput.Password
            QTRY_VERIFY(field->hasActiveFocus());
            QCOMPARE(testing::capitalisedTexts(m_window).join(QLatin1Char('\n')), QString());
            if (cancel) {
                click(find("cancelPasswordButton"));
                QTRY_VERIFY(!dialog->property("visible").toBool());
                // Cancelling closes the dialog first; the load error may follow later, so the
                // message is waited for.
                QTRY_COMPARE(m_snackBars.text(), QStringLiteral("Error loading PDF: The PDF file is password-protected"));
                QCOMPARE(screen->pageCount(), 0);
                // The window of this round is left to the cleanup() that QTest runs after the
                // test.
                break;
            }
            // Typed as real keys and not set as a property, so the focus and the masking are
            // tested as well.
            for (const char c : QByteArray("wrong"))
                QTest::keyClick(m_window, c);
            // Never shown: the field displays mask characters only.
            QCOMPARE(field->property("text").toString(), QStringLiteral("wrong"));
            // One mask character for each of the five letters typed.
            QCOMPARE(field->property("displayText").toString().size(), 5);
            QVERIFY(!field->property("displayText").toString().contains(QStringLiteral("w")));
            QTest::keyClick(m_window, Qt::Key_Return);
            QTRY_VERIFY(find("passwordWrong")->isVisible());
            QVERIFY(dialog->property("visible").toBool());
            // A refused password is cleared, so the next attempt starts from an empty field.
            QCOMPARE(field->property("text").toString(), QString());
            field->setProperty("text", QString::fromUtf8(pdf::test::kTestPassword));
            click(find("openPasswordButton"));
            QTRY_COMPARE(screen->pageCount(), 3);
            QTRY_VERIFY(!dialog->property("visible").toBool());
            // After the file has opened, the field must not go on holding the password.
            QCOMPARE(field->property("text").toString(), QString());
            // Done by hand because QTest cleans up only after the whole function. Without it the
            // next openPage() would overwrite m_window and leave this window open.
            cleanup();
        }
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
    }

    void missingFileShowsErrorAndNoNavigation() {
        testing::WarningTrap warnings;
        QQuickItem *page = openPage(m_dir.filePath("missing.pdf"));
        QVERIFY(page);
        QTRY_VERIFY(m_snackBars.isVisible());
        QVERIFY(m_snackBars.text().startsWith(QStringLiteral("Error loading PDF: ")));
        // The message has to go on after the prefix, so an error without a reason fails here.
        QVERIFY(m_snackBars.text().size() > QStringLiteral("Error loading PDF: ").size());
        QCOMPARE(m_snackBars.background(), QColor::fromRgba(0xFFF44336));
        // With no document there are no pages to move between or to count.
        QVERIFY(!find("navigationBar")->isVisible());
        QVERIFY(!find("pageCounter")->isVisible());
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
    }

    // Markup made in the viewer is saved into the file by Ctrl+S, and leaving with more markup
    // asks first; its Save writes the file before the page goes. qpdf, an independent reader,
    // counts the highlights in the file.
    void savesMarkupAndAsksBeforeLeaving() {
        testing::WarningTrap warnings;
        const QString path = m_dir.filePath("marked.pdf");
        // QFile::copy() does not overwrite, so an existing file has to go first. The copy keeps
        // the shared ten-page file free of highlights.
        QFile::remove(path);
        QVERIFY(QFile::copy(m_tenPages, path));
        QQuickItem *page = openPage(path);
        QVERIFY(page);
        auto *screen = page->property("screen").value<DocumentViewerScreen *>();
        QTRY_COMPARE(screen->pageCount(), 10);
        auto *navigation = m_window->findChild<QQuickItem *>("navigation");
        // The stack holds the empty first item and the page, so 2 means the page is there and 1,
        // further down, that it has gone.
        QTRY_COMPARE(navigation->property("depth").toInt(), 2);
        pdf::ViewerController *controller = screen->viewerController();
        const QColor yellow = QColor::fromRgba(0xFFFFEB3B);

        QVERIFY(controller->addTextMarkup(1, {pdf::DisplayedRect(72, 72, 200, 20)}, pdf::MarkupKind::Highlight, yellow));
        QVERIFY(screen->hasUnsavedChanges());
        QVERIFY(find("saveAnnotationsButton")->isVisible());
        // The shortcut is meant for the active window, so the window is activated and waited for
        // before Ctrl+S is sent.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(m_snackBars.text(), AppStrings::annotationsSavedToPdf());
        QVERIFY(!screen->hasUnsavedChanges());
        // qpdf reads the file from disk, so no write may still be under way when it starts.
        QTRY_COMPARE(pendingFileWrites(), 0);
        auto highlights = testing::annotationsByQpdf(path, "/Highlight");
        // An empty optional means qpdf could not read the file, which is a different failure from
        // finding no highlights.
        QVERIFY(highlights);
        QCOMPARE(highlights->size(), 1);

        // More markup, then back: the question names the file; Save writes it and the page goes.
        QVERIFY(controller->addTextMarkup(2, {pdf::DisplayedRect(72, 72, 200, 20)}, pdf::MarkupKind::Highlight, yellow));
        click(find("backButton"));
        QObject *dialog = nullptr;
        // The dialog need not exist right after the click, so each try looks it up again and then
        // tests whether it has opened.
        QTRY_VERIFY((dialog = m_window->findChild<QObject *>("questionDialog")) && dialog->property("opened").toBool());
        // The page has to stay for as long as the question is unanswered.
        QCOMPARE(navigation->property("depth").toInt(), 2);
        auto *question = qobject_cast<QuestionDialogState *>(dialog->property("state").value<QObject *>());
        QVERIFY(question);
        QCOMPARE(question->title(), AppStrings::unsavedChangesTitle());
        QCOMPARE(question->text(), QStringLiteral("Annotation changes in these documents are not saved yet:\n• ten.pdf"));
        // Searched through the footer's child items, which also finds items that have no QObject
        // parent and that findChild() would miss.
        QObject *saveButton = findItem(dialog->property("footer").value<QQuickItem *>(), "saveButton");
        QVERIFY(saveButton);
        QMetaObject::invokeMethod(saveButton, "clicked");
        QTRY_COMPARE(navigation->property("depth").toInt(), 1);
        QTRY_COMPARE(pendingFileWrites(), 0);
        highlights = testing::annotationsByQpdf(path, "/Highlight");
        QVERIFY(highlights);
        // The highlight saved with Ctrl+S and the new one: the second save must add to the first
        // without losing or doubling it.
        QCOMPARE(highlights->size(), 2);
        QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
    }
};

// Written out instead of using QTEST_MAIN because the style has to be set before any QML with
// controls is loaded, and the icon font has to be loaded once the application object exists.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconTable::loadFont();
    TestDocumentViewerPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentviewerpage.moc"
