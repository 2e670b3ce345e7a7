import QtQuick
import QtQuick.Controls
import Kelvora

// The window: title, theme and language come from App; screens live on the navigation stack.
ThemedWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 720
    minimumHeight: 540
    visible: true
    title: App.title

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
