/*
 * Keeps the interface language, theme and title in step with the user's settings and the system.
 * Changes from the locale controller, the theme controller and the system appearance all lead to
 * rebuild, which recomputes everything and then emits changed.
 */
#include "approotstate.h"

#include "l10n/appstrings.h"
#include "l10n/languagecodes.h"
#include "pdf/viewertexts.h"
#include "platform/systemappearance.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>

namespace kelvora {

AppRootState::AppRootState(ControllerScope<LocaleController> &localeScope, ControllerScope<ThemeController> &themeScope,
                           SystemAppearance &system, QObject *parent)
    : QObject(parent),
      m_localeController(&localeScope.read()),  // the language is read first, then the theme
      m_themeController(&themeScope.read()),
      m_system(system),
      m_systemLanguages(QLocale::system().uiLanguages()) {
    // The map is a member of this object, so the QML engine must not take ownership and delete it.
    QQmlEngine::setObjectOwnership(&m_colorRoles, QQmlEngine::CppOwnership);
    connect(m_localeController, &LocaleController::changed, this, &AppRootState::rebuild);
    connect(m_themeController, &ThemeController::changed, this, &AppRootState::rebuild);
    connect(&m_system, &SystemAppearance::changed, this, &AppRootState::rebuild);
    // The signals report only later changes, so the first state is computed here.
    rebuild();
}

void AppRootState::setSystemLanguages(const QStringList &languages) {
    m_systemLanguages = languages;
    rebuild();
}

void AppRootState::rebuild() {
    // The language goes first because the title below is read from the strings it loads.
    applyLanguage(resolveInterfaceLanguage(m_localeController->locale(), m_systemLanguages));
    const ThemeMode mode = m_themeController->themeMode();
    // The system appearance counts only in System mode; an explicit Dark stays dark on a light
    // system.
    const bool dark = mode == ThemeMode::Dark || (mode == ThemeMode::System && m_system.isDark());
    m_theme = dark ? m_themeController->darkTheme() : m_themeController->lightTheme();
    // Roles are overwritten by key in the same map, so QML keeps its reference to it.
    for (auto it = m_theme.colors.cbegin(); it != m_theme.colors.cend(); ++it)
        m_colorRoles.insert(it.key(), it.value());
    m_title = AppStrings::appTitle();
    Q_EMIT changed();
}

void AppRootState::applyLanguage(const QString &language) {
    AppStrings::init(&AppLocalizations::Delegate::load(language));
    // Must follow init, so that the viewer gets its menu texts in the new language.
    pdf::ViewerTexts::setTexts({AppStrings::selectionCopy(), AppStrings::selectionHighlight(),
                                AppStrings::selectionUnderline(), AppStrings::selectionStrikethrough(),
                                AppStrings::selectionSquiggly()});
    // A theme change also passes through here; with the language unchanged, the string model and
    // translator stay as they are.
    if (language == m_language)
        return;
    m_language = language;
    StringsModel::instance().reload();
    // Qt's own texts of built-in controls in the same language.
    QCoreApplication::removeTranslator(&m_qtTranslator);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // For "de" this tries qt_de, then qtbase_de. If neither loads, no translator is installed and
    // Qt's built-in texts remain.
    if (m_qtTranslator.load("qt_" + language, dir) || m_qtTranslator.load("qtbase_" + language, dir))
        QCoreApplication::installTranslator(&m_qtTranslator);
    Q_EMIT languageChanged();
}

}  // namespace kelvora
