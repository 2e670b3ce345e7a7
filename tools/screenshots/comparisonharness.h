#pragma once

#include "app/approotstate.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSize>
#include <QString>

namespace kelvora::screenshots {

// A themed window with the snack bar, into whose navigation stack the comparison page is pushed as
// the app root pushes it: open(first, second) pushes it with the given display names, back() pops
// it, current() is the page.
inline QByteArray comparisonHarness(QSize size, const QString &firstName, const QString &secondName) {
    return QStringLiteral(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora
import "app"
ThemedWindow {
    width: %1; height: %2; visible: true
    StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: Item {}
    }
    SnackBar {
        host: SnackBars
        page: navigation.currentItem
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
    function open(first, second) {
        navigation.push("compare/ComparisonPage.qml", { firstFile: first, secondFile: second,
                                                firstName: "%3", secondName: "%4" },
                        StackView.Immediate)
    }
    function back() { navigation.pop(null, StackView.Immediate) }
    function current() { return navigation.currentItem }
})")
        .arg(size.width())
        .arg(size.height())
        .arg(firstName, secondName)
        .toUtf8();
}

// Every look of the window: each size, in English, German and Turkish, light and dark. `shot`
// gets the size, the language code and a base name such as "1600x1000-de-dark".
template <typename Shot>
void forEachLook(QQuickWindow *window, AppRootState &root, const QList<QSize> &sizes, Shot shot) {
    for (const QSize size : sizes) {
        window->resize(size);
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("tr")}) {
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
                root.localeController()->chooseLocale(language);
                root.themeController()->chooseThemeMode(theme == QStringLiteral("light") ? 1 : 2);
                shot(size, language,
                     QStringLiteral("%1x%2-%3-%4").arg(size.width()).arg(size.height()).arg(language, theme));
            }
        }
    }
}

}  // namespace kelvora::screenshots
