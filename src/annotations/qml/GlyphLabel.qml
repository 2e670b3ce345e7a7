import QtQuick
import QtQuick.Controls
import Kelvora

// A glyph of the icon font followed by a text, for button contents.
Row {
    property string icon
    property string text
    property color color: App.colors.onSurface
    spacing: 8
    Label {
        text: parent.icon
        font.family: Icons.fontFamily
        font.pixelSize: 18
        color: parent.color
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        text: parent.text
        color: parent.color
        font.bold: true
        anchors.verticalCenter: parent.verticalCenter
    }
}
