#pragma once

#include "settingsstores.h"

#include <QColor>
#include <QFuture>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace kelvora {

// The chosen interface language; absent means "follow the system". Notifies through changed().
class LocaleController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY changed)
public:
    explicit LocaleController(std::shared_ptr<LocaleSettingsStore> store, QObject *parent = nullptr);

    std::optional<QString> locale() const { return m_locale; }
    QString localeCode() const { return m_locale.value_or(QString()); }

    // Takes the new language only after it was saved; a re-chosen language is saved and notified again.
    QFuture<void> setLocale(const QString &code);
    Q_INVOKABLE void chooseLocale(const QString &code);  // for the menu: ignores an empty choice

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<LocaleSettingsStore> m_store;
    std::optional<QString> m_locale;
};

// One generated colour theme: the scheme's roles plus the screen and card colours.
struct AppTheme {
    bool dark = false;
    QColor seed;
    QVariantMap colors;  // role name ("primary", "surfaceContainerHighest", …) → QColor, plus "background", "card"
};

// Theme mode and colour theme; both change at once and are saved afterwards.
class ThemeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int themeMode READ themeModeIndex NOTIFY changed)
    Q_PROPERTY(int visualTheme READ visualThemeIndex NOTIFY changed)
public:
    explicit ThemeController(std::shared_ptr<ThemeSettingsStore> store, QObject *parent = nullptr);

    ThemeMode themeMode() const { return m_themeMode; }
    VisualTheme visualTheme() const { return m_visualTheme; }
    int themeModeIndex() const { return int(m_themeMode); }
    int visualThemeIndex() const { return int(m_visualTheme); }

    QFuture<void> setThemeMode(ThemeMode mode);
    QFuture<void> setVisualTheme(VisualTheme theme);
    Q_INVOKABLE void chooseThemeMode(int index);     // 0 system, 1 light, anything else dark
    Q_INVOKABLE void chooseVisualTheme(int index);

    // Built anew on every call from the current colour theme.
    AppTheme lightTheme() const;
    AppTheme darkTheme() const;

    static QColor seedColor(VisualTheme theme);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<ThemeSettingsStore> m_store;
    ThemeMode m_themeMode = ThemeMode::System;
    VisualTheme m_visualTheme = VisualTheme::Blue;
};

}  // namespace kelvora
