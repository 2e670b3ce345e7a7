/*
 * Checks how the stored theme and language settings are loaded, changed and saved, and how the
 * root state follows them. Most tests put a PreferenceStore on a file in a temporary folder, build
 * the controllers over it and compare their values, their changed signals and the captured log
 * lines. The later tests wrap the controllers in ControllerScope objects and give these to
 * AppRootState, whose title, colours and texts must follow. The startup test goes through the
 * shared store and the service registry, which are process-wide and have to be reset around it.
 */
#include "await.h"
#include "logcapture.h"

#include "app/approotstate.h"
#include "app/services.h"
#include "app/settingscontrollers.h"
#include "l10n/appstrings.h"
#include "pdf/viewertexts.h"
#include "platform/preferencestore.h"
#include "platform/serviceregistry.h"
#include "platform/systemappearance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;
using kelvora::testing::await;
using kelvora::testing::LogCapture;

namespace {

// A store whose file holds the given JSON text.
std::shared_ptr<PreferenceStore> storeWith(const QTemporaryDir &dir, const QByteArray &json) {
    const QString path = dir.filePath("preferences.json");
    // Empty text creates no file at all, so the store is opened on a path that does not exist, as
    // on a first start.
    if (!json.isEmpty()) {
        // The QFile ends with this block, so its data is flushed before the store opens the path.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }
    return await(PreferenceStore::openAt(path));
}

// A store whose writes fail: its folder is a regular file.
std::shared_ptr<PreferenceStore> unwritableStore(const QTemporaryDir &dir) {
    // No folder can be made where a regular file has that name, so the failure does not depend on
    // permissions and also happens for an administrator. Opening still yields a usable store; only
    // saving fails.
    QFile blocker(dir.filePath("blocker"));
    blocker.open(QIODevice::WriteOnly);
    return await(PreferenceStore::openAt(dir.filePath("blocker/preferences.json")));
}

// Opens the path again instead of asking the store under test, so the answer comes from what was
// saved. "<absent>" tells a missing key apart from an empty value.
QString stored(const QTemporaryDir &dir, const QString &key) {
    return await(PreferenceStore::openAt(dir.filePath("preferences.json")))->getString(key).value_or("<absent>");
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nothingStoredGivesDefaultsAndOneThemeLine() {
        QTemporaryDir dir;
        auto store = storeWith(dir, {});
        // Capturing starts after the store is open, so the expected lines come from the
        // controllers alone.
        LogCapture log;
        LocaleController locale(std::make_shared<LocaleSettingsStore>(store));
        ThemeController theme(std::make_shared<ThemeSettingsStore>(store));
        // A missing language stays unset and logs nothing, while the theme controller writes its
        // summary line even when it only has defaults.
        QVERIFY(!locale.locale().has_value());
        QCOMPARE(theme.themeMode(), ThemeMode::System);
        QCOMPARE(theme.visualTheme(), VisualTheme::Blue);
        QCOMPARE(log.settingsLines(), QStringList{"🎨 Loaded Theme: Mode=system, Visual=blue"});
    }

    // An empty locale column stands for no stored language. Enum values are held as int, so the
    // test body casts the controller's values as well.
    void storedValuesAreReadCaseSensitively_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("visual");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("all set") << QByteArray(R"({"app_theme_mode":"dark","app_visual_theme":"forest","app_locale":"de"})")
                                 << int(ThemeMode::Dark) << int(VisualTheme::Forest) << "de"
                                 << QStringList{"📖 Loaded locale: de", "🌍 Loaded saved locale: de",
                                                "🎨 Loaded Theme: Mode=dark, Visual=forest"};
        // "Dark" is not "dark", so the value counts as unknown and the mode falls back to System
        // without an error line.
        QTest::newRow("wrong case") << QByteArray(R"({"app_theme_mode":"Dark"})") << int(ThemeMode::System)
                                    << int(VisualTheme::Blue) << "" << QStringList{"🎨 Loaded Theme: Mode=system, Visual=blue"};
        QTest::newRow("unknown colour theme") << QByteArray(R"({"app_visual_theme":"green"})") << int(ThemeMode::System)
                                              << int(VisualTheme::Blue) << ""
                                              << QStringList{"🎨 Loaded Theme: Mode=system, Visual=blue"};
        // The code "fr" is kept and reported as loaded although the app has no French texts; the
        // controller does not check it against the languages on offer.
        QTest::newRow("unsupported language kept") << QByteArray(R"({"app_locale":"fr"})") << int(ThemeMode::System)
                                                   << int(VisualTheme::Blue) << "fr"
                                                   << QStringList{"📖 Loaded locale: fr", "🌍 Loaded saved locale: fr",
                                                                  "🎨 Loaded Theme: Mode=system, Visual=blue"};
    }
    void storedValuesAreReadCaseSensitively() {
        QFETCH(QByteArray, json);
        QFETCH(int, mode);
        QFETCH(int, visual);
        QFETCH(QString, locale);
        QFETCH(QStringList, log);
        QTemporaryDir dir;
        auto store = storeWith(dir, json);
        LogCapture capture;
        // The language controller is built first, which fixes the order of the expected log lines.
        LocaleController localeController(std::make_shared<LocaleSettingsStore>(store));
        ThemeController themeController(std::make_shared<ThemeSettingsStore>(store));
        QCOMPARE(int(themeController.themeMode()), mode);
        QCOMPARE(int(themeController.visualTheme()), visual);
        QCOMPARE(localeController.localeCode(), locale);
        QCOMPARE(capture.settingsLines(), log);
    }

    // A number, a list and a boolean stand where text belongs. Each bad value is logged and
    // replaced by its default on its own, so one broken entry does not stop the others from
    // loading.
    void nonTextValuesAreLoggedAndDefaulted() {
        QTemporaryDir dir;
        auto store = storeWith(dir, R"({"app_theme_mode":3,"app_visual_theme":["ocean"],"app_locale":true})");
        LogCapture log;
        LocaleController locale(std::make_shared<LocaleSettingsStore>(store));
        ThemeController theme(std::make_shared<ThemeSettingsStore>(store));
        QVERIFY(!locale.locale().has_value());
        QCOMPARE(theme.themeMode(), ThemeMode::System);
        QCOMPARE(theme.visualTheme(), VisualTheme::Blue);
        const QStringList lines = log.settingsLines();
        // Three errors and the theme summary. The count is checked first because the lines below
        // are read by index.
        QCOMPARE(lines.size(), 4);
        // Only the start of each error is fixed, as the rest is the detail of the failure. The
        // language error must also name its key.
        QVERIFY(lines[0].startsWith("❌ Error loading locale: ") && lines[0].contains("app_locale"));
        QVERIFY(lines[1].startsWith("❌ Error loading ThemeMode: "));
        QVERIFY(lines[2].startsWith("❌ Error loading VisualTheme: "));
        QCOMPARE(lines[3], QString("🎨 Loaded Theme: Mode=system, Visual=blue"));
    }

    void themeChangesApplyAtOnceAndPersistOnlyWhenChanged() {
        QTemporaryDir dir;
        auto store = storeWith(dir, {});
        ThemeController theme(std::make_shared<ThemeSettingsStore>(store));
        // Created after the controller, so loading the stored values is not counted.
        QSignalSpy changed(&theme, &ThemeController::changed);
        LogCapture log;

        // The returned future stands for the write. Value and signal are checked before it is
        // awaited, which shows that the window need not wait for the disk.
        auto done = theme.setThemeMode(ThemeMode::Dark);
        QCOMPARE(theme.themeMode(), ThemeMode::Dark);  // before the write completes
        QCOMPARE(changed.count(), 1);
        await(done);
        await(theme.setVisualTheme(VisualTheme::Ocean));
        QCOMPARE(changed.count(), 2);
        // A new visual theme logs a second line after saving; a new mode logs only the save.
        QCOMPARE(log.settingsLines(), (QStringList{"💾 Saved ThemeMode: dark", "💾 Saved VisualTheme: ocean",
                                                   "🎨 Visual theme changed to: ocean"}));
        QCOMPARE(stored(dir, "app_theme_mode"), QString("dark"));

        // Emptied so that the last check sees only what the two repeated calls log.
        log.clear();
        await(theme.setThemeMode(ThemeMode::Dark));  // already active: no write, no notification
        await(theme.setVisualTheme(VisualTheme::Ocean));
        QCOMPARE(changed.count(), 2);
        QVERIFY(log.settingsLines().isEmpty());

        // A restart starts dark.
        ThemeController restarted(std::make_shared<ThemeSettingsStore>(await(PreferenceStore::openAt(dir.filePath("preferences.json")))));
        // These values come from a second store on the same file, so both changes must have been
        // written and not just kept in memory.
        QCOMPARE(restarted.themeMode(), ThemeMode::Dark);
        QCOMPARE(restarted.visualTheme(), VisualTheme::Ocean);
    }

    // Unlike the language, a theme choice stays active for the session when saving fails, because
    // it is applied before the write.
    void themeValueStaysWhenItCannotBeSaved() {
        QTemporaryDir dir;
        ThemeController theme(std::make_shared<ThemeSettingsStore>(unwritableStore(dir)));
        LogCapture log;
        await(theme.setThemeMode(ThemeMode::Light));
        QCOMPARE(theme.themeMode(), ThemeMode::Light);
        QVERIFY(log.settingsLines().isEmpty());  // a false write has no line of its own
    }

    void languageChangesOnlyAfterASuccessfulWriteAndIsNotifiedEachTime() {
        QTemporaryDir dir;
        LocaleController locale(std::make_shared<LocaleSettingsStore>(storeWith(dir, {})));
        QSignalSpy changed(&locale, &LocaleController::changed);
        LogCapture log;

        // The language waits for its write, the reverse of the theme: the controller keeps the old
        // value until the future is done.
        auto done = locale.setLocale("tr");
        QVERIFY(!locale.locale().has_value());  // not before the write completed
        await(done);
        QCOMPARE(locale.localeCode(), QString("tr"));
        await(locale.setLocale("tr"));  // the same language again: written and notified again
        // One signal for the first change and one for the repeat.
        QCOMPARE(changed.count(), 2);
        // The first four lines belong to the first change. The repeat logs four more, which gives
        // the total of 8.
        QCOMPARE(log.settingsLines().mid(0, 4), (QStringList{"🌍 Changing locale to: tr", "💾 Saving locale: tr",
                                                            "✅ Locale saved: tr", "✅ Locale changed to: tr"}));
        QCOMPARE(log.settingsLines().size(), 8);
        QCOMPARE(stored(dir, "app_locale"), QString("tr"));
    }

    // A write that fails leaves the language unset, sends no signal, and is logged both by the
    // store and by the controller.
    void failedLanguageWriteKeepsTheOldLanguage() {
        QTemporaryDir dir;
        LocaleController locale(std::make_shared<LocaleSettingsStore>(unwritableStore(dir)));
        QSignalSpy changed(&locale, &LocaleController::changed);
        LogCapture log;
        await(locale.setLocale("de"));
        QVERIFY(!locale.locale().has_value());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(log.settingsLines(), (QStringList{"🌍 Changing locale to: de", "💾 Saving locale: de",
                                                   "❌ Failed to save locale: de", "❌ Failed to change locale to: de"}));
    }

    void startupRegistersLazilyAndTheRootBuildsLocaleBeforeTheme() {
        QTemporaryDir dir;
        QFile file(dir.filePath("preferences.json"));
        file.open(QIODevice::WriteOnly);
        file.write(R"({"app_theme_mode":"dark","app_visual_theme":"forest","app_locale":"de"})");
        // Closed by hand because the QFile lives until the end of the test, and the text has to be
        // in the file before the store reads it.
        file.close();
        // The path override and both resets must come before configureServices, or the shared
        // store could still be the one for another file.
        PreferenceStore::setDefaultFilePathOverride(dir.filePath("preferences.json"));
        PreferenceStore::resetShared();
        ServiceRegistry::instance().reset();

        LogCapture log;
        await(configureServices());
        QVERIFY(log.settingsLines().isEmpty());  // nothing is built before the first frame
        // configureServices has already registered LocaleController, and a second registration of
        // the same type throws instead of replacing the first.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ServiceRegistry::instance().registerLazySingleton<LocaleController>(
                                                       [] { return std::shared_ptr<LocaleController>(); }));
        // The later open (as the history store does it) yields the same store.
        QCOMPARE(await(PreferenceStore::open()), ServiceRegistry::instance().get<PreferenceStore>());

        // The scopes get factories that ask the registry, so the lazy singletons are built only
        // when they are first needed.
        ControllerScope<LocaleController> localeScope([] { return ServiceRegistry::instance().get<LocaleController>(); });
        ControllerScope<ThemeController> themeScope([] { return ServiceRegistry::instance().get<ThemeController>(); });
        SystemAppearance system;
        AppRootState root(localeScope, themeScope, system);
        // Taken once the root exists, since building it is what makes the controllers load and
        // log.
        const QStringList lines = log.settingsLines();
        QCOMPARE(lines.last(), QString("🎨 Loaded Theme: Mode=dark, Visual=forest"));
        // The language line has to come before the theme line, which is the last one.
        QVERIFY(lines.indexOf("🌍 Loaded saved locale: de") < lines.indexOf(lines.last()));

        // The stored settings decide the window: dark, forest, German.
        QCOMPARE(root.title(), QString("PDF-Vergleich"));
        QVERIFY(root.isDark());
        QCOMPARE(root.colors().value("background").value<QColor>(), QColor::fromRgba(0xFF121212));
        QCOMPARE(root.colors().value("card").value<QColor>(), QColor::fromRgba(0xFF1E1E1E));
        // The primary colour depends on the visual theme, so it is compared with the controller's
        // own dark theme instead of a fixed number.
        QCOMPARE(root.colors().value("primary").value<QColor>().rgba(),
                 root.themeController()->darkTheme().colors.value("primary").value<QColor>().rgba());

        // Undoes the process-wide state, because the temporary folder goes away with this test and
        // later tests must not meet its path, store or controllers.
        PreferenceStore::setDefaultFilePathOverride({});
        PreferenceStore::resetShared();
        ServiceRegistry::instance().reset();
    }

    void rootFollowsControllerChangesAtOnce() {
        QTemporaryDir dir;
        auto store = storeWith(dir, {});
        // The factory captures the shared pointer by value, so the store lives at least as long as
        // the scope can call it.
        ControllerScope<LocaleController> localeScope(
            [store] { return std::make_shared<LocaleController>(std::make_shared<LocaleSettingsStore>(store)); });
        ControllerScope<ThemeController> themeScope(
            [store] { return std::make_shared<ThemeController>(std::make_shared<ThemeSettingsStore>(store)); });
        SystemAppearance system;
        AppRootState root(localeScope, themeScope, system);
        root.setSystemLanguages({"fr-FR"});
        QCOMPARE(root.title(), QString("Kelvora"));  // French system, nothing chosen: English
        // The first system language is one the app has, so it wins over the English that follows
        // it.
        root.setSystemLanguages({"tr-TR", "en-US"});
        QCOMPARE(root.title(), QString("PDF Karşılaştırma"));
        // The static AppStrings must switch together with the root's title, as code without access
        // to the root reads its texts there.
        QCOMPARE(AppStrings::appTitle(), QString("PDF Karşılaştırma"));

        // A language chosen by the user goes before the system languages, which are still Turkish
        // first.
        await(root.localeController()->setLocale("de"));
        QCOMPARE(root.title(), QString("PDF-Vergleich"));
        // StringsModel is a third way to the same texts and must have switched too.
        QCOMPARE(StringsModel::instance().texts()->value("appTitle").toString(), QString("PDF-Vergleich"));

        await(root.themeController()->setThemeMode(ThemeMode::Light));
        QVERIFY(!root.isDark());
        // Kept to compare with the dark sunset colour below.
        const QColor lightBlue = root.colors().value("primary").value<QColor>();
        await(root.themeController()->setThemeMode(ThemeMode::Dark));
        await(root.themeController()->setVisualTheme(VisualTheme::Sunset));
        QVERIFY(root.isDark());
        // The same dark background as with the forest theme in the startup test, so the visual
        // theme does not show here but in the primary colour.
        QCOMPARE(root.colors().value("background").value<QColor>(), QColor::fromRgba(0xFF121212));
        QVERIFY(root.colors().value("primary").value<QColor>() != lightBlue);
    }

    // The viewer's selection menu speaks the interface language; a language the app does not
    // have gives English.
    void viewerTextsFollowTheLanguage_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("texts");
        // The tags carry a region, as systems report them, and the region must not matter: "de-AT"
        // gives the German texts. The Turkish row has an underscore, so both separators have to be
        // understood.
        QTest::addRow("en") << "en-GB" << QStringList{"Copy", "Highlight", "Underline", "Strikethrough", "Squiggly"};
        QTest::addRow("de") << "de-AT" << QStringList{"Kopieren", "Hervorheben", "Unterstreichen", "Durchstreichen", "Wellenlinie"};
        QTest::addRow("tr") << "tr_TR" << QStringList{"Kopyala", "Vurgula", "Altı çizili", "Üstü çizili", "Dalgalı çizgi"};
        QTest::addRow("other") << "fr" << QStringList{"Copy", "Highlight", "Underline", "Strikethrough", "Squiggly"};
    }

    void viewerTextsFollowTheLanguage() {
        QFETCH(QString, system);
        QFETCH(QStringList, texts);
        QTemporaryDir dir;
        auto store = storeWith(dir, {});
        ControllerScope<LocaleController> localeScope(
            [store] { return std::make_shared<LocaleController>(std::make_shared<LocaleSettingsStore>(store)); });
        ControllerScope<ThemeController> themeScope(
            [store] { return std::make_shared<ThemeController>(std::make_shared<ThemeSettingsStore>(store)); });
        SystemAppearance systemAppearance;
        AppRootState root(localeScope, themeScope, systemAppearance);
        // For "en-GB" the root first goes to German, for the other rows to English. The texts are
        // process-wide, so without this step a row could pass on what an earlier test left behind.
        root.setSystemLanguages({system.startsWith("en") ? "de" : "en"});  // a change, whatever came before
        root.setSystemLanguages({system});
        using Key = pdf::ViewerTexts::Key;
        QStringList shown;
        // The keys are listed in the order of the texts in the data rows, since the lists are
        // compared position by position.
        for (Key key : {Key::Copy, Key::Highlight, Key::Underline, Key::Strikethrough, Key::Squiggly})
            shown << pdf::ViewerTexts::text(key);
        QCOMPARE(shown, texts);
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
