import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora

// A flat app bar with a centred title; `actions` go to the right, `leading` to the left.
ToolBar {
    id: bar
    property string title
    property alias actions: actionRow.data
    property alias leading: leadingRow.data

    Material.elevation: 0
    Material.background: App.colors.surface
    Material.foreground: App.colors.onSurface
    height: 56

    RowLayout {
        id: leadingRow
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }
    Label {
        text: bar.title
        font.pixelSize: 22
        elide: Text.ElideRight
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Math.max(leadingRow.width, actionRow.width) - 32)
        horizontalAlignment: Text.AlignHCenter
    }
    RowLayout {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }
}
