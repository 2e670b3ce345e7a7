// Renders the home screen in its main states for review: sizes, light/dark, three languages,
// with the appearance dialog and the language menu open. Run under a real display (xvfb-run);
// writes one PNG per case into the folder given as the first argument.
#include "await.h"
#include "qmlenvironment.h"

#include "home/homeqmltypes.h"
#include "home/homescreen.h"
#include "platform/preferencestore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvora;

namespace {

// Builds a list of cases and, for each one, starts the home screen afresh, brings it to the wanted
// state and saves a picture of its window. main makes the list and turns failures into the exit
// code; render does one case with its own temporary folder, preferences and QML environment, and
// uses makeFile for the PDFs it lists and drops. The preference store is shared by the process, so
// render points it at the case's folder before the environment is built. settle keeps the event
// loop running for a set time, since animations need events to move on.
void settle(int ms = 400) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Writes only the nine-byte PDF header, so the file exists but has no pages. An existing file of
// the same name is truncated and written again.
QString makeFile(const QTemporaryDir &dir, const QString &name) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write("%PDF-1.4\n");
    return dir.filePath(name);
}

// Any state but "empty" gets a history and two dropped files, so "dialog" and "menu" are shown
// over a filled screen.
struct Case {
    QString language;
    bool dark;
    QSize size;
    QString state;  // "empty", "chosen", "dialog", "menu"
};

bool render(const Case &c, const QString &outDir) {
    // Declared before env, so it is destroyed after it and the files last as long as the window
    // uses them.
    QTemporaryDir dir;
    PreferenceStore::setDefaultFilePathOverride(dir.filePath("preferences.json"));
    PreferenceStore::resetShared();
    QStringList history;
    if (c.state != "empty") {
        const QString longName = "Quarterly financial statement of the northern region, final revision 2024 with all appendices, annexes, corrections and the signatures of every board member, scanned again for the archive in higher resolution.pdf";
        // Each entry holds two paths, two names and a time. The times differ in form:
        // milliseconds, microseconds and a bare date. The third entry's paths are not created
        // here.
        history << ComparisonHistoryStore::toJsonText({makeFile(dir, longName), makeFile(dir, "b.pdf"), longName, "b.pdf",
                                                       "2024-03-05T14:07:09.250"})
                << ComparisonHistoryStore::toJsonText({makeFile(dir, "contract-v1.pdf"), makeFile(dir, "contract-v2.pdf"),
                                                       "contract-v1.pdf", "contract-v2.pdf", "2024-03-04T09:00:00.000417"})
                << ComparisonHistoryStore::toJsonText({"/gone/x.pdf", "/gone/y.pdf", "x.pdf", "y.pdf", "2024-02-29"});
        auto prefs = testing::await(PreferenceStore::open());
        testing::await(prefs->setStringList("recent_comparisons", history));
    }
    testing::QmlEnvironment env(c.language);
    registerHomeQmlTypes();
    if (c.dark)
        testing::await(env.root().themeController()->setThemeMode(ThemeMode::Dark));
    else
        testing::await(env.root().themeController()->setThemeMode(ThemeMode::Light));
    testing::await(env.root().localeController()->setLocale(c.language));
    env.engine().load(QUrl("qrc:/kelvora/qml/AppRoot.qml"));
    auto *window = qobject_cast<QQuickWindow *>(env.engine().rootObjects().value(0));
    if (!window)
        return false;
    // Lowers a larger minimum set in QML, which could keep the window from taking the case's size.
    window->setMinimumSize(QSize(1, 1));
    window->resize(c.size);
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    auto *home = window->findChild<HomeScreen *>("homeScreenState");
    settle();
    if (c.state != "empty") {
        // Must equal the name in the block above, which created the file; here only its path is
        // put together again.
        const QString longName = "Quarterly financial statement of the northern region, final revision 2024 with all appendices, annexes, corrections and the signatures of every board member, scanned again for the archive in higher resolution.pdf";
        home->dropFiles(HomeScreen::First, {QUrl::fromLocalFile(dir.filePath(longName))});
        home->dropFiles(HomeScreen::Second, {QUrl::fromLocalFile(makeFile(dir, "b.pdf"))});
    }
    if (c.state == "dialog") {
        QObject *dialog = window->findChild<QObject *>("appearanceDialog");
        QMetaObject::invokeMethod(dialog, "open");
    }
    if (c.state == "menu") {
        QObject *menu = window->findChild<QObject *>("languageMenuPopup");
        QMetaObject::invokeMethod(menu, "open");
    }
    if (c.state == "chosen")
        settle(300);  // leaves the confirmation snack bar in the picture
    else
        env.snackBars().dismiss();
    settle(700);
    // The three texts are filled in one pass and the two sizes after them, as in
    // home-chosen-de-dark-1920x1080.png.
    const QString name = QString("home-%1-%2-%3-%4x%5.png")
                             .arg(c.state, c.language, c.dark ? "dark" : "light")
                             .arg(c.size.width())
                             .arg(c.size.height());
    const bool saved = window->grabWindow().save(QDir(outDir).filePath(name));
    PreferenceStore::resetShared();
    return saved;
}

}  // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outDir);
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QList<Case> cases;
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)})
        for (const bool dark : {false, true})
            for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")})
                for (const QString &state : {QStringLiteral("empty"), QStringLiteral("chosen")})
                    cases << Case{language, dark, size, state};
    // Six more cases at the small size, after the 2 x 2 x 3 x 2 = 24 above. German is dark,
    // English and Turkish are light.
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")})
        for (const QString &state : {QStringLiteral("dialog"), QStringLiteral("menu")})
            cases << Case{language, language == "de", QSize(800, 600), state};
    int failed = 0;
    for (const Case &c : cases) {
        if (!only.isEmpty() && c.state != only)
            continue;
        // A failed case is counted and the rest still run; one failure is enough for exit code 1.
        if (!render(c, outDir))
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
