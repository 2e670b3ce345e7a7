#include "app/approotstate.h"
#include "app/qmltypes.h"
#include "app/services.h"
#include "viewer/documentviewerscreen.h"
#include "home/homeqmltypes.h"
#include "compare/comparetypes.h"

#include "platform/icons.h"
#include "platform/serviceregistry.h"
#include "platform/snackbarhost.h"
#include "platform/systemappearance.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include <memory>

using namespace kelvora;

namespace {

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
        registerAppQmlTypes(root.get(), &snackBars);
        registerViewerQmlTypes();
        registerHomeQmlTypes();
        registerCompareQmlTypes(&snackBars);
        QObject::connect(root.get(), &AppRootState::languageChanged, &engine, &QQmlEngine::retranslate);
        engine.load(QUrl(QStringLiteral("qrc:/kelvora/qml/AppRoot.qml")));
    }
};

}  // namespace

int main(int argc, char *argv[]) {
    QGuiApplication::setOrganizationName(QString());
    QGuiApplication::setApplicationName(QStringLiteral("Kelvora"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconTable::loadFont();

    Interface ui;
    configureServices().then(&app, [&ui] {
        ui.start();
        if (ui.engine.rootObjects().isEmpty())
            QCoreApplication::exit(1);
    });
    return app.exec();
}
