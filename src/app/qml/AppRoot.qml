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
    // Shown by WindowMemory, at the size and place it had when it was closed last.
    visible: false
    title: App.title
    Component.onCompleted: WindowMemory.show(window)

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
