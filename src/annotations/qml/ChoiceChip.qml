import QtQuick
import QtQuick.Controls
import Kelvora

// A selectable chip: outlined when off, tinted when on, with a check mark in front when `showCheck`.
AbstractButton {
    id: chip
    property bool selected: false
    property color selectedColor: App.colors.secondaryContainer
    property bool showCheck: true

    implicitHeight: 32
    implicitWidth: row.implicitWidth + 24
    hoverEnabled: true

    background: Rectangle {
        radius: 8
        color: chip.selected ? chip.selectedColor : (chip.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.08) : "transparent")
        border.width: chip.selected ? 0 : 1
        border.color: App.colors.outline
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Label {
                visible: chip.selected && chip.showCheck
                text: Icons.check
                font.family: Icons.fontFamily
                font.pixelSize: 18
                color: App.colors.onSurface
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: chip.text
                font.pixelSize: 14
                color: App.colors.onSurface
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
