import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// A dialog heading: an optional coloured icon, 12 pixels, the title.
Item {
    id: title
    property string icon
    property color iconColor: App.colors.primary
    property string text
    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 28
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 20
        anchors.bottomMargin: 8
        spacing: 12
        Label {
            visible: title.icon.length > 0
            text: title.icon
            font.family: Icons.fontFamily
            font.pixelSize: 24
            color: title.iconColor
        }
        Label {
            text: title.text
            font.pixelSize: 20
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
