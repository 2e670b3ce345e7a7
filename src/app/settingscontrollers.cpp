/*
 * Keeps the interface language and the theme in force, reading both from their stores at
 * construction and announcing later changes through changed(). The two controllers order their
 * work differently: a language is saved first and taken over only if that succeeds, while a theme
 * takes effect at once and is written afterwards. The colour themes are not kept; they are
 * computed from the current colour theme's seed each time they are asked for.
 */
#include "settingscontrollers.h"

#include "app/m3/scheme.h"
#include "platform/debuglog.h"

#include <QFuture>

namespace kelvora {

LocaleController::LocaleController(std::shared_ptr<LocaleSettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)) {
    // A failed read must not stop construction: the language then stays absent, which means
    // following the system.
    try {
        if (auto code = m_store->loadLocaleCode()) {
            m_locale = *code;
            KELVORA_LOG() << "🌍 Loaded saved locale: " + *code;
        }
    } catch (const std::exception &e) {
        KELVORA_LOG() << "❌ Error loading saved locale: " + QString::fromUtf8(e.what());
        m_locale.reset();
    }
}

QFuture<void> LocaleController::setLocale(const QString &code) {
    KELVORA_LOG() << "🌍 Changing locale to: " + code;
    // With `this` as context the continuation runs on the controller's thread and is dropped if
    // the controller is destroyed first. The code is captured by value because the caller's
    // reference may be gone by then.
    return m_store->saveLocaleCode(code).then(this, [this, code](bool saved) {
        if (saved) {
            m_locale = code;
            Q_EMIT changed();
            KELVORA_LOG() << "✅ Locale changed to: " + code;
        } else {
            KELVORA_LOG() << "❌ Failed to change locale to: " + code;
        }
    });
}

void LocaleController::chooseLocale(const QString &code) {
    if (!code.isEmpty())
        setLocale(code);
}

ThemeController::ThemeController(std::shared_ptr<ThemeSettingsStore> store, QObject *parent)
    : QObject(parent), m_store(std::move(store)) {
    m_themeMode = m_store->loadThemeMode();
    // The store hands over the name unchecked, so an unknown one ends as Blue here; "Ocean" with a
    // capital, for example, does not match "ocean".
    m_visualTheme = visualThemeFromName(m_store->loadVisualThemeName()).value_or(VisualTheme::Blue);
    KELVORA_LOG() << "🎨 Loaded Theme: Mode=" + themeModeName(m_themeMode) + ", Visual=" + visualThemeName(m_visualTheme);
}

QFuture<void> ThemeController::setThemeMode(ThemeMode mode) {
    // Choosing the mode already in force neither notifies nor writes; the caller gets a future
    // that is already finished.
    if (mode == m_themeMode)
        return QtFuture::makeReadyFuture();
    m_themeMode = mode;
    Q_EMIT changed();
    // The new mode stays in effect even when it could not be saved.
    return m_store->saveThemeMode(mode).then([](bool) {});
}

QFuture<void> ThemeController::setVisualTheme(VisualTheme theme) {
    if (theme == m_visualTheme)
        return QtFuture::makeReadyFuture();
    m_visualTheme = theme;
    Q_EMIT changed();
    const QString name = visualThemeName(theme);
    // The write's result is ignored because the theme has already changed on screen.
    return m_store->saveVisualThemeName(name).then(this, [name](bool) {
        KELVORA_LOG() << "🎨 Visual theme changed to: " + name;
    });
}

void ThemeController::chooseThemeMode(int index) {
    setThemeMode(index == 0 ? ThemeMode::System : index == 1 ? ThemeMode::Light : ThemeMode::Dark);
}

void ThemeController::chooseVisualTheme(int index) {
    // The upper bound relies on Sunset being the last enumerator. A theme added after it needs
    // this check moved as well as a seed colour below.
    if (index >= 0 && index <= int(VisualTheme::Sunset))
        setVisualTheme(VisualTheme(index));
}

QColor ThemeController::seedColor(VisualTheme theme) {
    switch (theme) {
    case VisualTheme::Blue: return QColor::fromRgba(0xFF2196F3);
    case VisualTheme::Ocean: return QColor::fromRgba(0xFF00BCD4);
    case VisualTheme::Pastel: return QColor::fromRgba(0xFFE040FB);
    case VisualTheme::Forest: return QColor::fromRgba(0xFF4CAF50);
    case VisualTheme::Sunset: return QColor::fromRgba(0xFFFF5722);
    }
    // Reached only by a value outside the enumerators, which gets Blue's seed.
    return QColor::fromRgba(0xFF2196F3);
}

namespace {

AppTheme buildTheme(QColor seed, bool dark) {
    AppTheme theme;
    theme.dark = dark;
    theme.seed = seed;
    // The role colours must go in first: the light branch below reads "surface" and
    // "surfaceContainerLow" back from the map, and inserting "background" or "card" replaces a
    // role of the same name.
    const m3::Scheme scheme = m3::tonalSpotScheme(seed.rgba(), dark);
    for (const auto &[name, argb] : m3::roles(scheme))
        theme.colors.insert(QString::fromLatin1(name.data(), qsizetype(name.size())), QColor::fromRgba(argb));
    if (dark) {
        theme.colors.insert("background", QColor::fromRgba(0xFF121212));
        theme.colors.insert("card", QColor::fromRgba(0xFF1E1E1E));
    } else {
        theme.colors.insert("background", theme.colors.value("surface"));
        theme.colors.insert("card", theme.colors.value("surfaceContainerLow"));
    }
    return theme;
}

}  // namespace

AppTheme ThemeController::lightTheme() const { return buildTheme(seedColor(m_visualTheme), false); }
AppTheme ThemeController::darkTheme() const { return buildTheme(seedColor(m_visualTheme), true); }

}  // namespace kelvora
