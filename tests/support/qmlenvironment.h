#pragma once

#include "app/approotstate.h"
#include "platform/snackbarhost.h"
#include "platform/systemappearance.h"

#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <memory>

namespace kelvora::testing {

// What the app's QML expects around a screen: the App, Strings, Icons and SnackBars singletons,
// backed by real controllers over a preference store in a temporary folder.
class QmlEnvironment {
public:
    explicit QmlEnvironment(const QString &language = QStringLiteral("en"));
    ~QmlEnvironment();

    AppRootState &root() { return *m_root; }
    SnackBarHost &snackBars() { return m_snackBars; }
    QQmlApplicationEngine &engine() { return *m_engine; }

    // Loads QML text (with the usual imports available) into a window; returns its root object.
    QObject *load(const QByteArray &qml);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ControllerScope<LocaleController>> m_localeScope;
    std::unique_ptr<ControllerScope<ThemeController>> m_themeScope;
    SystemAppearance m_system;
    SnackBarHost m_snackBars;
    std::unique_ptr<AppRootState> m_root;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
};

}  // namespace kelvora::testing
