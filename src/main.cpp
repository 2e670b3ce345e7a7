#include "annotations/qmltypes.h"
#include "app/approotstate.h"
#include "app/commandline.h"
#include "app/qmltypes.h"
#include "app/services.h"
#include "compare/comparetypes.h"
#include "diffreport/diffcommand.h"
#include "home/homeqmltypes.h"
#include "home/homescreen.h"
#include "pdf/registerqmltypes.h"
#include "pdf/ui/findbar.h"
#include "viewer/documentviewerscreen.h"

#include "platform/framepacing.h"
#include "platform/memoryrelease.h"
#include "platform/icons.h"
#include "platform/serviceregistry.h"
#include "platform/snackbarhost.h"
#include "platform/systemappearance.h"
#include "platform/preferencestore.h"
#include "platform/windowmemory.h"
#include "l10n/appstrings.h"
#include "l10n/languagecodes.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <cstdio>
#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace kelvora;

namespace {

// A Windows GUI program has no console: a command typed in one writes to it only after
// attaching. Output redirected to a file or pipe is inherited and needs nothing.
void attachToParentConsole() {
#ifdef Q_OS_WIN
    if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

// Everything that lives as long as the interface: the controller scopes, the root state, QML.
struct Interface {
    ControllerScope<LocaleController> localeScope{[] { return ServiceRegistry::instance().get<LocaleController>(); }};
    ControllerScope<ThemeController> themeScope{[] { return ServiceRegistry::instance().get<ThemeController>(); }};
    SystemAppearance system;
    SnackBarHost snackBars;
    std::unique_ptr<AppRootState> root;
    QQmlApplicationEngine engine;

    void start() {
        root = std::make_unique<AppRootState>(localeScope, themeScope, system);
        // Each module makes its own types known.
        registerAppQmlTypes(root.get(), &snackBars);
        pdf::registerQmlTypes();
        pdf::registerFindBarQmlTypes();
        registerViewerQmlTypes();
        registerAnnotationQmlTypes();
        registerHomeQmlTypes();
        registerCompareQmlTypes();
        QObject::connect(root.get(), &AppRootState::languageChanged, &engine, &QQmlEngine::retranslate);
        engine.load(QUrl(QStringLiteral("qrc:/kelvora/qml/AppRoot.qml")));
    }
};

// Answers --help and --version on the console, in the system's language, without opening a window.
int printCommandLineAnswer(const CommandLine &commandLine) {
    attachToParentConsole();
    AppStrings::init(&AppLocalizations::Delegate::load(resolveInterfaceLanguage({}, QLocale::system().uiLanguages())));
    const QString text = commandLine.action == CommandLine::Action::Help ? usageText() : versionText();
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    // The comparison command runs without a window, so it needs no display.
    if (argc > 1 && qstrcmp(argv[1], "diff") == 0) {
        attachToParentConsole();
        QStringList arguments;
        for (int i = 2; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return diff::runDiffCommand(arguments);
    }
    {
        // Read once before the application object exists, so --help needs no display.
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const CommandLine commandLine = parseCommandLine(arguments);
        if (commandLine.action != CommandLine::Action::Start)
            return printCommandLineAnswer(commandLine);
    }
    QGuiApplication::setOrganizationName(QString());
    QGuiApplication::setApplicationName(QStringLiteral("Kelvora"));
    // Wayland and the desktops find the window's icon and name through the installed entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kelvora.Kelvora"));
    keepFreedMemoryReturnable();
    QGuiApplication app(argc, argv);
    paceFramesToTheDisplay();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconTable::loadFont();
    // Read again from the application, which knows the exact file names on every platform.
    HomeScreen::setStartupCommandLine(parseCommandLine(QCoreApplication::arguments().mid(1)));

    Interface ui;
    configureServices().then(&app, [&ui] {
        WindowMemory::instance().setStore(ServiceRegistry::instance().get<PreferenceStore>());
        // Every screen makes its viewer panes with this one factory.
        pdf::registerViewerControllerFactory();
        ui.start();
        if (ui.engine.rootObjects().isEmpty())
            QCoreApplication::exit(1);
    });
    const int status = app.exec();
    // The window's last size and place, and whatever else is still on its way to the disk.
    WindowMemory::instance().flush();
    if (ServiceRegistry::instance().isRegistered<PreferenceStore>())
        ServiceRegistry::instance().get<PreferenceStore>()->waitForWrites();
    return status;
}
