import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora

// The window: title, theme and language come from App; screens live on the navigation stack.
ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 720
    minimumHeight: 540
    visible: true
    title: App.title
    color: App.colors.background

    Material.theme: App.dark ? Material.Dark : Material.Light
    Material.primary: App.colors.primary
    Material.accent: App.colors.primary
    Material.background: App.colors.background
    Material.foreground: App.colors.onSurface

    StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: HomeScreen {}
    }

    SnackBar {
        host: SnackBars
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
