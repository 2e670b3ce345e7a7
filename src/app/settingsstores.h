#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace kelvora {

class PreferenceStore;

enum class ThemeMode { System, Light, Dark };
enum class VisualTheme { Blue, Ocean, Pastel, Forest, Sunset };

QString themeModeName(ThemeMode mode);
QString visualThemeName(VisualTheme theme);
// Exact, case-sensitive match of a stored name; nothing when no value has that name.
std::optional<ThemeMode> themeModeFromName(const QString &name);
std::optional<VisualTheme> visualThemeFromName(const QString &name);

// The interface language under "app_locale".
class LocaleSettingsStore {
public:
    explicit LocaleSettingsStore(std::shared_ptr<PreferenceStore> store) : m_store(std::move(store)) {}
    std::optional<QString> loadLocaleCode();
    QFuture<bool> saveLocaleCode(const QString &code);

private:
    std::shared_ptr<PreferenceStore> m_store;
};

// Theme mode under "app_theme_mode" and colour theme under "app_visual_theme".
class ThemeSettingsStore {
public:
    explicit ThemeSettingsStore(std::shared_ptr<PreferenceStore> store) : m_store(std::move(store)) {}
    ThemeMode loadThemeMode();
    QString loadVisualThemeName();
    QFuture<bool> saveThemeMode(ThemeMode mode);
    QFuture<bool> saveVisualThemeName(const QString &name);

private:
    std::shared_ptr<PreferenceStore> m_store;
};

}  // namespace kelvora
