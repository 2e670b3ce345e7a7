#pragma once

#include "controllerscope.h"
#include "settingscontrollers.h"

#include <QObject>
#include <QQmlPropertyMap>
#include <QTranslator>
#include <QVariantMap>

namespace kelvora {

class SystemAppearance;

// What the root of the interface is built from: the title, the active theme and the language.
// It reads the locale controller and then the theme controller (building them), and rebuilds on
// every change of either, so the whole interface restyles or relocalises at once.
class AppRootState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
    // One property per colour role (not a map, which QML would copy whole on every read).
    Q_PROPERTY(QQmlPropertyMap *colors READ colorRoles CONSTANT)
    Q_PROPERTY(kelvora::ThemeController *themeController READ themeController CONSTANT)
    Q_PROPERTY(kelvora::LocaleController *localeController READ localeController CONSTANT)
public:
    AppRootState(ControllerScope<LocaleController> &localeScope, ControllerScope<ThemeController> &themeScope,
                 SystemAppearance &system, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString language() const { return m_language; }
    bool isDark() const { return m_theme.dark; }
    QVariantMap colors() const { return m_theme.colors; }
    QQmlPropertyMap *colorRoles() { return &m_colorRoles; }
    ThemeController *themeController() const { return m_themeController; }
    LocaleController *localeController() const { return m_localeController; }

    // The system's preferred languages, most preferred first (tests replace them).
    void setSystemLanguages(const QStringList &languages);

Q_SIGNALS:
    void changed();
    void languageChanged();  // after the message set changed: built-in controls retranslate

private:
    void rebuild();
    void applyLanguage(const QString &language);

    LocaleController *m_localeController;
    ThemeController *m_themeController;
    SystemAppearance &m_system;
    QStringList m_systemLanguages;
    QString m_title;
    QString m_language;
    AppTheme m_theme;
    QQmlPropertyMap m_colorRoles;
    QTranslator m_qtTranslator;
};

}  // namespace kelvora
