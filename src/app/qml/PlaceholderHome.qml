import QtQuick
import QtQuick.Controls
import Kelvora

// Stands in for the home screen until it exists.
Page {
    header: AppBar { title: Strings.s.appTitle }
    background: Rectangle { color: App.colors.background }
    Label {
        anchors.centerIn: parent
        text: Strings.s.homeHeadline
        font.pixelSize: 22
    }
}
