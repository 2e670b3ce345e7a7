/*
 * Drives the real application window with simulated mouse clicks and checks what the home screen,
 * its dialogs and the page stack show in return. Each test builds its own App, which points the
 * preferences at a temporary folder, loads the root QML and records warnings. Items are then
 * looked up by object name, clicked at their centre and read back through properties. Results that
 * depend on transitions or popups are polled with eventually, and each test ends by requiring an
 * empty warning list.
 */
#include "await.h"
#include "accessibility.h"
#include "capitalisedtexts.h"
#include "qmlenvironment.h"
#include "qmlwarnings.h"

#include "home/homeqmltypes.h"
#include "home/homescreen.h"
#include "app/commandline.h"
#include "platform/filepicker.h"
#include "platform/icons.h"
#include "platform/preferencestore.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using kelvora::testing::await;
using kelvora::testing::eventually;
using kelvora::testing::QmlEnvironment;
using kelvora::testing::WarningTrap;

namespace {

// The whole app window over a temporary preferences folder, with the home screen on its stack.
struct App {
    // Declared first so that it is destroyed last: the folder must outlive the environment, whose
    // preferences live in it.
    QTemporaryDir dir;
    // Declared before env, so it exists while the environment is built and is still there when the
    // environment goes.
    WarningTrap warnings;
    std::unique_ptr<QmlEnvironment> env;
    // Belongs to the QML engine inside env, so it must not be used after env is reset. It stays
    // null when loading yields no root object or the root is not a window.
    QQuickWindow *window = nullptr;
    // Stays false when there is no window or it did not appear in time; the constructor only
    // records this and leaves the check to the test.
    bool exposed = false;

    explicit App(const QString &systemLanguage = "en") {
        // The path is replaced first, then the shared store is reset, and only then is the
        // environment built. In another order the window could come up on preferences from outside
        // the temporary folder or from the previous test.
        PreferenceStore::setDefaultFilePathOverride(dir.filePath("preferences.json"));
        PreferenceStore::resetShared();
        env = std::make_unique<QmlEnvironment>(systemLanguage);
        // Has to run before the load below, because QML can only use types that are already
        // registered.
        registerHomeQmlTypes();
        // The shared environment sets the style again for every window; that warning is not ours.
        warnings.clear();
        env->engine().load(QUrl("qrc:/kelvora/qml/AppRoot.qml"));
        window = env->engine().rootObjects().isEmpty() ? nullptr
                                                       : qobject_cast<QQuickWindow *>(env->engine().rootObjects().first());
        if (window) {
            window->resize(800, 700);
            exposed = QTest::qWaitForWindowExposed(window);
        }
    }
    // Tears down in the opposite order to the constructor: window and engine first, while the
    // store is still the temporary one, then the store, then the path, so the next test starts
    // from a neutral state.
    ~App() {
        env.reset();
        PreferenceStore::resetShared();
        PreferenceStore::setDefaultFilePathOverride({});
    }

    // Items are searched in the visual tree, which also holds open popups (in the overlay).
    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }
    // Depth-first search that tests the item itself before its children, so the first match in
    // child order wins when a name occurs twice. Returns null when nothing matches.
    static QQuickItem *find(QQuickItem *from, const QString &name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    // Searches the QObject tree instead of the visual one, which reaches things that are not
    // items, such as dialogs, the file picker and the home screen state. Gives null when the name
    // or the type does not match.
    template <class T = QObject>
    T *object(const QString &name) const { return window->findChild<T *>(name); }
    HomeScreen *home() const { return object<HomeScreen>("homeScreenState"); }

    // A failed check here leaves only this helper; the failure is recorded, but the calling test
    // carries on with its next line.
    void click(const QString &name) {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable("no item " + name));
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name + " is hidden or disabled"));
        // The click needs window coordinates, while the item knows only its own. An unscaled item
        // of 200 by 50 placed at (100, 300) in the scene is clicked at (200, 325).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        // Lets queued work triggered by the click run, so callers can check immediate effects at
        // once. Anything animated still needs eventually.
        QCoreApplication::processEvents();
    }
    // Creates or overwrites a stub holding just a PDF header line. The file is closed when f
    // leaves scope, so its content is written before the caller uses the path.
    QString file(const QString &name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write("%PDF-1.4\n");
        return dir.filePath(name);
    }
    // The user taps a card and picks a file in the dialog.
    void pick(const QString &card, const QString &name) {
        // The tap has to come first, since it is what makes the picker pending and opens the
        // dialog; the test then answers the picker directly instead of operating the dialog.
        click(card);
        auto *picker = object<DialogFilePicker>("filePicker");
        // On failure the current notice text is printed, as it may tell why no request is pending.
        QVERIFY2(picker && picker->isPending(), qPrintable(env->snackBars().text()));
        // The dialog the tap opened answers; then it goes away as it does after a choice.
        QObject *dialog = object("pdfFileDialog");
        QVERIFY(dialog && dialog->property("visible").toBool());
        picker->accept(QUrl::fromLocalFile(file(name)));
        QMetaObject::invokeMethod(dialog, "close");
        // Both waits matter before returning: a dialog still open could catch the next click, and
        // a request still pending would blur the next pick.
        QVERIFY(eventually([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(eventually([&] { return !picker->isPending(); }));
        QCoreApplication::processEvents();
    }
    // Visibility includes the item's ancestors. A missing item also counts as not shown, so a
    // negated check holds for sections that are hidden and for those not created at all.
    bool shown(const QString &name) const {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    bool enabled(const QString &name) const {
        QQuickItem *i = item(name);
        return i && i->isEnabled();
    }
    // The home screen alone gives 1, a page opened on top of it gives 2.
    int depth() const { return object("navigation")->property("depth").toInt(); }
};

}  // namespace

// Qt Test calls each private slot as a separate test, and a slot ending in _data supplies the rows
// for the slot of the same name.
class HomeViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsWithoutWarningsAndFollowsTheSelection() {
        App app;
        QVERIFY(app.window && app.exposed);
        QVERIFY(app.home());
        QCOMPARE(app.item("firstPdfCard")->findChild<QObject *>("cardFileName")->property("text").toString(),
                 "Tap to select PDF");

        // Nothing chosen.
        QVERIFY(!app.enabled("compareButton"));
        QVERIFY(!app.shown("clearSelectionButton"));
        QVERIFY(!app.shown("viewButtons"));
        QVERIFY(!app.shown("recentComparisons"));

        // One chosen.
        app.pick("firstPdfCard", "a.pdf");
        QCOMPARE(app.home()->firstName(), "a.pdf");
        QCOMPARE(app.env->snackBars().text(), "First PDF selected: a.pdf");
        QVERIFY(!app.enabled("compareButton"));
        // One file is not enough for this button: it appears only with the complete pair.
        QVERIFY(!app.shown("clearSelectionButton"));
        QVERIFY(!app.shown("viewButtons"));

        // Both chosen.
        app.pick("secondPdfCard", "b.pdf");
        QVERIFY(app.enabled("compareButton"));
        QVERIFY(app.shown("clearSelectionButton"));
        QVERIFY(app.shown("viewButtons"));
        QVERIFY(app.shown("viewFirstButton") && app.shown("viewSecondButton"));
        // Both cards use the same inner object names, so the lookup starts at the card and not at
        // the window.
        QCOMPARE(app.item("secondPdfCard")->findChild<QObject *>("cardStatus")->property("text").toString(),
                 IconTable::fileChosen());
        // Joining the list and comparing it with an empty string makes a failure print the
        // offending texts themselves.
        QCOMPARE(testing::capitalisedTexts(app.window).join(QLatin1Char('\n')), QString());
        QCOMPARE(testing::unnamedIconButtons(app.window).join(QLatin1Char('\n')), QString());
        QCOMPARE(testing::accessibleName(app.item("clearSelectionButton")), "Clear Selection");

        // Compare: the placeholder comparison page gets the pair; back home, the pair is listed.
        app.click("compareButton");
        QCOMPARE(app.depth(), 2);
        QObject *page = app.object<QObject>("navigation")->property("currentItem").value<QObject *>();
        QCOMPARE(page->objectName(), "comparisonPage");
        QCOMPARE(page->property("firstFile").toString(), app.dir.filePath("a.pdf"));
        QCOMPARE(page->property("secondName").toString(), "b.pdf");
        // The new page counts in the depth at once, but its transition may still run. Waiting
        // until it ends keeps the computed click position from going stale.
        QVERIFY(eventually([&] { return !app.object<QObject>("navigation")->property("busy").toBool(); }));
        app.click("backButton");
        QVERIFY(eventually([&] { return app.depth() == 1 && app.shown("recentComparisons") && app.item("historyRow0"); }));
        QVERIFY(eventually([&] { return !app.object<QObject>("navigation")->property("busy").toBool(); }));
        QCOMPARE(app.item("historyRow0")->findChild<QObject *>("historyRowTitle")->property("text").toString(),
                 "a.pdf vs b.pdf");
        QCOMPARE(app.item("historyRow0")->findChild<QObject *>("historyRowSubtitle")->property("text").toString(),
                 "Last opened: " + QDate::currentDate().toString("yyyy-MM-dd"));
        // The selection survives the visit to the comparison page, so the same pair can be
        // compared again.
        QVERIFY(app.shown("compareButton") && app.enabled("compareButton"));

        // Clear selection, then clear history: the section goes away.
        app.click("clearSelectionButton");
        QVERIFY(!app.enabled("compareButton"));
        QVERIFY(!app.shown("viewButtons"));
        QCOMPARE(app.item("firstPdfCard")->findChild<QObject *>("cardStatus")->property("text").toString(),
                 IconTable::noFile());
        app.click("clearHistoryButton");
        QVERIFY(eventually([&] { return !app.shown("recentComparisons"); }));

        QCOMPARE(app.warnings.warnings(), QStringList());
    }

    void aRowWithAMissingFileStaysAndWarns() {
        App app;
        app.pick("firstPdfCard", "a.pdf");
        app.pick("secondPdfCard", "b.pdf");
        // Recording the pair goes through the state object here, not through the compare button.
        // The page still opens, which is why the test goes back from it below.
        app.home()->startComparison();
        app.home()->comparisonClosed();
        QVERIFY(eventually([&] { return app.item("historyRow0") != nullptr; }));
        QVERIFY(eventually([&] { return !app.object<QObject>("navigation")->property("busy").toBool(); }));
        // Deleted only after the row exists, so the row points to a pair of which one file is
        // gone.
        QFile::remove(app.dir.filePath("b.pdf"));
        QObject *navigation = app.object<QObject>("navigation");
        app.click("backButton");
        QVERIFY(eventually([&] { return app.depth() == 1 && !navigation->property("busy").toBool(); }));
        app.click("historyRow0");
        // No page was pushed: a successful comparison would already show a depth of 2 here, as in
        // the first test.
        QCOMPARE(app.depth(), 1);
        QCOMPARE(app.env->snackBars().text(), "One of the files no longer exists!");
        QVERIFY(app.item("historyRow0"));
        QCOMPARE(app.warnings.warnings(), QStringList());
    }

    void themeButtonOpensTheDialogWhichCallsTheController() {
        App app;
        ThemeController *theme = app.env->root().themeController();
        // Starts from a known mode, so that the later switches to Light and System are real
        // changes.
        await(theme->setThemeMode(ThemeMode::Dark));
        QCoreApplication::processEvents();
        QQuickItem *button = app.item("themeModeButton");
        QCOMPARE(button->property("text").toString(), IconTable::darkMode());

        app.click("themeModeButton");
        QObject *dialog = app.object<QObject>("appearanceDialog");
        QVERIFY(eventually([&] { return dialog->property("opened").toBool(); }));
        QCOMPARE(theme->themeMode(), ThemeMode::Dark);  // the button itself changes nothing
        // The number in the toggle's name is the mode's place: 0 is System, 1 is Light and 2 is
        // Dark, as the clicks below confirm.
        QVERIFY(app.item("themeModeToggle2")->property("highlighted").toBool());
        QCOMPARE(testing::capitalisedTexts(app.window).join(QLatin1Char('\n')), QString());
        QCOMPARE(testing::unnamedIconButtons(app.window).join(QLatin1Char('\n')), QString());
        QVERIFY(!app.item("themeModeToggle0")->property("highlighted").toBool());

        app.click("themeModeToggle1");
        QCOMPARE(theme->themeMode(), ThemeMode::Light);
        QVERIFY(app.item("themeModeToggle1")->property("highlighted").toBool());
        QCOMPARE(button->property("text").toString(), IconTable::lightMode());
        app.click("themeModeToggle0");
        QCOMPARE(theme->themeMode(), ThemeMode::System);

        // Created after the mode switches, so it counts only what the two chip taps cause. The
        // first tap changes the theme and the second does not, hence one signal.
        QSignalSpy changes(theme, &ThemeController::changed);
        app.click("visualThemeChip1");
        QCOMPARE(theme->visualTheme(), VisualTheme::Ocean);
        QVERIFY(app.item("visualThemeChip1")->property("selected").toBool());
        app.click("visualThemeChip1");  // tapping the selected chip keeps it
        QCOMPARE(theme->visualTheme(), VisualTheme::Ocean);
        QVERIFY(app.item("visualThemeChip1")->property("selected").toBool());
        QCOMPARE(changes.count(), 1);
        QVERIFY(dialog->property("visible").toBool());

        app.click("appearanceCloseButton");
        QVERIFY(eventually([&] { return !dialog->property("visible").toBool(); }));
        QCOMPARE(app.warnings.warnings(), QStringList());
    }

    void languageMenuShowsEnglishUntilChosenAndPassesEveryChoice() {
        App app("tr");  // a Turkish system, no language chosen
        LocaleController *locale = app.env->root().localeController();
        QObject *label = app.item("languageMenu")->findChild<QObject *>("languageMenuLabel");
        // The label is the Turkish word for English: the system language decides how the entry is
        // worded, not which language is current.
        QCOMPARE(label->property("text").toString(), QString::fromUtf8("İngilizce"));

        QSignalSpy changes(locale, &LocaleController::changed);
        app.click("languageMenu");
        // The entry is looked up on each poll, because it may not exist until the menu has opened.
        QVERIFY(eventually([&] { return app.item("languageEntry_de") && app.item("languageEntry_de")->isVisible(); }));
        app.click("languageEntry_de");
        QVERIFY(eventually([&] { return changes.count() == 1; }));
        QCOMPARE(locale->localeCode(), "de");
        QCOMPARE(testing::capitalisedTexts(app.window).join(QLatin1Char('\n')), QString());
        QCOMPARE(label->property("text").toString(), "Deutsch");
        QCOMPARE(app.item("firstPdfCard")->findChild<QObject *>("cardTitle")->property("text").toString(), "Erstes PDF");

        // The current language again: still passed on (saved and notified once more).
        QVERIFY(eventually([&] { return !app.item("languageEntry_de") || !app.item("languageEntry_de")->isVisible(); }));
        app.click("languageMenu");
        QVERIFY(eventually([&] { return app.item("languageEntry_de") && app.item("languageEntry_de")->isVisible(); }));
        app.click("languageEntry_de");
        QVERIFY(eventually([&] { return changes.count() == 2; }));
        QCOMPARE(app.warnings.warnings(), QStringList());
    }

    // What main() hands over from the command line opens once the window is up. A notice shows
    // above the bottom bar of the screen shown, clear of its controls.
    void startupFilesOpenTheirScreen_data() {
        // An empty message skips the notice check. An empty bottomBar means the notice is measured
        // against the lower edge of the window.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("bottomBar");
        QTest::newRow("two files") << QStringList{"a.pdf", "b.pdf"} << "comparisonPage" << QString() << "pageBar";
        QTest::newRow("one file") << QStringList{"a.pdf"} << "documentViewerPage" << QString() << "navigationBar";
        QTest::newRow("missing file") << QStringList{"a.pdf", "gone.pdf"} << "homeScreen"
                                      << "Error loading PDF: File not found: " << QString();
    }
    void startupFilesOpenTheirScreen() {
        QFETCH(QStringList, files);
        QFETCH(QString, page);
        QFETCH(QString, message);
        QFETCH(QString, bottomBar);
        // Separate from the folder inside App, because the files must exist before App is built.
        // Being declared earlier, it also outlives the window.
        QTemporaryDir folder;
        QStringList arguments;
        for (const QString &name : files) {
            arguments << folder.filePath(name);
            // This name goes on the command line without a file behind it, which produces the
            // missing file case.
            if (name != "gone.pdf") {
                QFile file(arguments.last());
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4\n") > 0);
            }
        }
        // Must be set before App is constructed, since the home screen picks it up while the
        // window comes up.
        HomeScreen::setStartupCommandLine(parseCommandLine(arguments));
        App app;
        QVERIFY(app.window);
        QObject *navigation = app.object<QObject>("navigation");
        QVERIFY(eventually([&] {
            auto *current = navigation->property("currentItem").value<QObject *>();
            return current && current->objectName() == page && !navigation->property("busy").toBool();
        }));
        QCOMPARE(app.depth(), page == "homeScreen" ? 1 : 2);
        if (!message.isEmpty())
            QVERIFY2(app.env->snackBars().text().startsWith(message), qPrintable(app.env->snackBars().text()));
        for (const bool floating : {false, true}) {
            app.env->snackBars().show({QStringLiteral("Saved"), QColor(Qt::darkGreen), 5000, {}, false, floating});
            QQuickItem *notice = app.item("snackBar");
            QVERIFY(notice && eventually([&] { return notice->isVisible(); }));
            const double noticeBottom = notice->mapToScene(QPointF(0, notice->height())).y();
            QQuickItem *bar = bottomBar.isEmpty() ? nullptr : app.item(bottomBar);
            QVERIFY(bottomBar.isEmpty() || bar);
            const double clearFrom = bar ? bar->mapToScene(QPointF(0, 0)).y() : app.window->height();
            // The notice may touch the bar but not overlap it, and the gap must stay under 13.
            // With the bar starting at 640, the notice has to end above 627 and at most at 640.
            QVERIFY2(noticeBottom <= clearFrom && noticeBottom > clearFrom - 13,
                     qPrintable(QStringLiteral("notice ends at %1, the bar starts at %2").arg(noticeBottom).arg(clearFrom)));
            // Floating controls of the page learn how high it reaches.
            const double top = notice->mapToScene(QPointF(0, 0)).y() - (floating ? 12 : 0);
            // The covered height runs from the bar up to the top of the notice, plus 12 for a
            // floating one. With the bar at 640 and the notice top at 580 that is 60, or 72 when
            // floating.
            QCOMPARE(app.env->snackBars().coveredHeight(), clearFrom - top);
        }
        app.env->snackBars().dismiss();
        QVERIFY(eventually([&] { return app.env->snackBars().coveredHeight() == 0; }));
        // The first file becomes the selection in every row, even when the second one is missing.
        QCOMPARE(app.home()->firstName(), "a.pdf");
        QCOMPARE(app.warnings.warnings(), QStringList());
    }
};

// The test class is declared in a source file, so the generated moc code has to be included after
// it.
QTEST_MAIN(HomeViewTest)
#include "tst_homeview.moc"
