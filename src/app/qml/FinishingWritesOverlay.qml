import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora

// While files are still being written and leaving waits for them: says so over everything
// beneath it and takes no input.
Rectangle {
    id: overlay
    objectName: "finishingWrites"
    property bool shown: false
    visible: shown
    anchors.fill: parent
    z: 1000
    color: Qt.rgba(0, 0, 0, 0.4)
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
    Pane {
        anchors.centerIn: parent
        Material.elevation: 6
        padding: 24
        Row {
            spacing: 16
            BusyIndicator { running: overlay.shown; anchors.verticalCenter: parent.verticalCenter }
            Label {
                objectName: "finishingWritesText"
                text: Strings.s.finishingWrites
                font.pixelSize: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
