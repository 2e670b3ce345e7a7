/*
 * Translates the language, theme mode and colour theme to and from the strings kept in the
 * preference store. Loading never lets a std::exception out: it is logged and turned into an
 * absent language or a default theme value. Saving goes through afterWrite(), which turns a failed
 * write into a logged `false`, so callers need to look only at the bool.
 */
#include "settingsstores.h"

#include "platform/debuglog.h"
#include "platform/preferencestore.h"

#include <QCoreApplication>

#include <array>

namespace kelvora {

namespace {

// The name lookups search these two lists, so an enumerator left out could be saved but would not
// be recognised when read back.
constexpr std::array kThemeModes{ThemeMode::System, ThemeMode::Light, ThemeMode::Dark};
constexpr std::array kVisualThemes{VisualTheme::Blue, VisualTheme::Ocean, VisualTheme::Pastel, VisualTheme::Forest,
                                   VisualTheme::Sunset};

// These keys identify values already saved by users; renaming one makes its setting fall back to
// the default.
const char *const kLocaleKey = "app_locale";
const char *const kThemeModeKey = "app_theme_mode";
const char *const kVisualThemeKey = "app_visual_theme";

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Runs `onResult` on the UI thread with the write's result, or `onError` with its error text.
QFuture<bool> afterWrite(QFuture<bool> write, std::function<bool(bool)> onResult,
                         std::function<bool(const QString &)> onError) {
    // The continuation takes the future itself, not its bool, so that it also runs when the write
    // threw; result() then rethrows the exception inside the try block. The application object as
    // context brings both callbacks to its thread, so it must exist before anything is saved.
    return write.then(QCoreApplication::instance(), [onResult, onError](QFuture<bool> done) {
        try {
            return onResult(done.result());
        } catch (const std::exception &e) {
            return onError(errorText(e));
        } catch (...) {
            // Covers exceptions that do not derive from std::exception and so carry no text.
            return onError(QStringLiteral("unknown error"));
        }
    });
}

}  // namespace

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System: return QStringLiteral("system");
    case ThemeMode::Light: return QStringLiteral("light");
    case ThemeMode::Dark: return QStringLiteral("dark");
    }
    // A value outside the enumerators yields a null string rather than a made-up name.
    return {};
}

QString visualThemeName(VisualTheme theme) {
    switch (theme) {
    case VisualTheme::Blue: return QStringLiteral("blue");
    case VisualTheme::Ocean: return QStringLiteral("ocean");
    case VisualTheme::Pastel: return QStringLiteral("pastel");
    case VisualTheme::Forest: return QStringLiteral("forest");
    case VisualTheme::Sunset: return QStringLiteral("sunset");
    }
    return {};
}

std::optional<ThemeMode> themeModeFromName(const QString &name) {
    // Compares against the names the save path writes, so reading and writing share one spelling:
    // "dark" gives Dark, "Dark" gives nothing.
    for (ThemeMode mode : kThemeModes)
        if (themeModeName(mode) == name)
            return mode;
    return std::nullopt;
}

std::optional<VisualTheme> visualThemeFromName(const QString &name) {
    for (VisualTheme theme : kVisualThemes)
        if (visualThemeName(theme) == name)
            return theme;
    return std::nullopt;
}

// An absent result stands both for "no language saved" and for "could not be read"; only the log
// tells them apart.
std::optional<QString> LocaleSettingsStore::loadLocaleCode() {
    try {
        auto code = m_store->getString(kLocaleKey);
        if (code)
            KELVORA_LOG() << "📖 Loaded locale: " + *code;
        return code;
    } catch (const std::exception &e) {
        KELVORA_LOG() << "❌ Error loading locale: " + errorText(e);
        return std::nullopt;
    }
}

// The write is started before this returns, and the result callback keeps its own copy of the code
// for the log.
QFuture<bool> LocaleSettingsStore::saveLocaleCode(const QString &code) {
    KELVORA_LOG() << "💾 Saving locale: " + code;
    return afterWrite(
        m_store->setString(kLocaleKey, code),
        [code](bool saved) {
            KELVORA_LOG() << (saved ? "✅ Locale saved: " : "❌ Failed to save locale: ") + code;
            return saved;
        },
        [](const QString &error) {
            KELVORA_LOG() << "❌ Error saving locale: " + error;
            return false;
        });
}

// System is the answer in three cases: nothing saved, a name that matches no mode, and a read that
// threw.
ThemeMode ThemeSettingsStore::loadThemeMode() {
    try {
        auto name = m_store->getString(kThemeModeKey);
        if (!name)
            return ThemeMode::System;
        return themeModeFromName(*name).value_or(ThemeMode::System);
    } catch (const std::exception &e) {
        KELVORA_LOG() << "❌ Error loading ThemeMode: " + errorText(e);
        return ThemeMode::System;
    }
}

// Returns the stored name as it is, even if no theme has it; the conversion to VisualTheme and its
// fallback belong to the caller. "blue" is given only when nothing is saved or the read threw.
QString ThemeSettingsStore::loadVisualThemeName() {
    try {
        return m_store->getString(kVisualThemeKey).value_or(QStringLiteral("blue"));
    } catch (const std::exception &e) {
        KELVORA_LOG() << "❌ Error loading VisualTheme: " + errorText(e);
        return QStringLiteral("blue");
    }
}

QFuture<bool> ThemeSettingsStore::saveThemeMode(ThemeMode mode) {
    const QString name = themeModeName(mode);
    return afterWrite(
        m_store->setString(kThemeModeKey, name),
        [name](bool saved) {
            // Only a successful write is logged here; a plain `false` passes silently to the
            // caller, while an exception is logged by the other callback.
            if (saved)
                KELVORA_LOG() << "💾 Saved ThemeMode: " + name;
            return saved;
        },
        [](const QString &error) {
            KELVORA_LOG() << "❌ Error saving ThemeMode: " + error;
            return false;
        });
}

// The name is written without a check, so callers should pass one made by visualThemeName(); any
// other is read back but not recognised.
QFuture<bool> ThemeSettingsStore::saveVisualThemeName(const QString &name) {
    return afterWrite(
        m_store->setString(kVisualThemeKey, name),
        [name](bool saved) {
            if (saved)
                KELVORA_LOG() << "💾 Saved VisualTheme: " + name;
            return saved;
        },
        [](const QString &error) {
            KELVORA_LOG() << "❌ Error saving VisualTheme: " + error;
            return false;
        });
}

}  // namespace kelvora
