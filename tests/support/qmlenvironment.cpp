/*
 * Builds the surroundings a QML screen needs in a test and loads QML text into them. The
 * constructor works in dependency order: the preference store, the two controller scopes over it,
 * the root state made from them, the QML types, and last the engine. load() then uses that one
 * engine for each text it is given.
 */
#include "qmlenvironment.h"

#include "await.h"

#include "app/qmltypes.h"
#include "platform/icons.h"
#include "platform/preferencestore.h"

#include <QQuickStyle>

namespace kelvora::testing {

QmlEnvironment::QmlEnvironment(const QString &language) {
    static const bool styled = [] {  // Qt warns when the style is set again after a window exists
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    IconTable::loadFont();
    auto store = await(PreferenceStore::openAt(m_dir.filePath("preferences.json")));
    m_localeScope = std::make_unique<ControllerScope<LocaleController>>(
        [store] { return std::make_shared<LocaleController>(std::make_shared<LocaleSettingsStore>(store)); });
    m_themeScope = std::make_unique<ControllerScope<ThemeController>>(
        [store] { return std::make_shared<ThemeController>(std::make_shared<ThemeSettingsStore>(store)); });
    m_root = std::make_unique<AppRootState>(*m_localeScope, *m_themeScope, m_system);
    m_root->setSystemLanguages({language});
    registerAppQmlTypes(m_root.get(), &m_snackBars);
    m_engine = std::make_unique<QQmlApplicationEngine>();
}

// The engine goes while the root state and snack bar host registered with QML still exist.
QmlEnvironment::~QmlEnvironment() { m_engine.reset(); }

QObject *QmlEnvironment::load(const QByteArray &qml) {
    m_engine->loadData(qml, QUrl(QStringLiteral("qrc:/kelvora/qml/TestHost.qml")));
    // A successful load appends its root object, so the last one is the newest.
    return m_engine->rootObjects().isEmpty() ? nullptr : m_engine->rootObjects().constLast();
}

}  // namespace kelvora::testing
