/*
 * Takes a first reading of the desktop's dark setting at construction and repeats it on palette,
 * theme or colour-scheme notices. update() emits changed() only when the answer flips, so several
 * notices for one switch give one signal.
 */
#include "systemappearance.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QStyleHints>

namespace kelvora {

SystemAppearance::SystemAppearance(QObject *parent) : QObject(parent), m_dark(detectDark()) {
    if (qApp)
        qApp->installEventFilter(this);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &SystemAppearance::update);
#endif
}

bool SystemAppearance::eventFilter(QObject *watched, QEvent *event) {
    // A filter on the application also sees events meant for other objects, so only its own count
    // here.
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange))
        update();
    return QObject::eventFilter(watched, event);
}

void SystemAppearance::update() {
    const bool dark = detectDark();
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT changed();
    }
}

bool SystemAppearance::detectDark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    // Unknown means the platform gave no answer; the checks below then decide.
    if (scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark;
#endif
#ifdef Q_OS_WIN
    QSettings personalize("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                          QSettings::NativeFormat);
    // A missing value defaults to 1, which reads as light.
    return personalize.value("AppsUseLightTheme", 1).toInt() == 0;
#else
    // Elsewhere the platform theme's palette tells: a dark window background means a dark desktop.
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
#endif
}

}  // namespace kelvora
