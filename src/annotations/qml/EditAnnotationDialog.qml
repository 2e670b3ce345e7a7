import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// Gives the selected annotation another colour.
Dialog {
    id: dialog
    objectName: "editAnnotationDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, Overlay.overlay ? Overlay.overlay.width - 48 : 480)
    header: DialogTitle {
        icon: Icons.edit
        iconColor: StatusColors.info
        text: Strings.s.editAnnotation
    }

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }

    contentItem: ColumnLayout {
        spacing: 12
        Label { text: Strings.s.colorLabel; font.bold: true; font.pixelSize: 14 }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: dialog.state.swatches
                AbstractButton {
                    required property int index
                    required property color modelData
                    objectName: "swatch" + index
                    implicitWidth: 40; implicitHeight: 40
                    background: Rectangle {
                        radius: 20
                        color: modelData
                        border.width: dialog.state.markedIndex === index ? 3 : 1
                        border.color: dialog.state.markedIndex === index ? "black" : "#E0E0E0"
                    }
                    onClicked: dialog.state.pickSwatch(index)
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: noteRow.implicitHeight + 24
            radius: 8
            color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.1)
            border.color: StatusColors.info
            RowLayout {
                id: noteRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Label { text: Icons.info; font.family: Icons.fontFamily; font.pixelSize: 20; color: StatusColors.info }
                Label { text: Strings.s.editAnnotationNote; font.pixelSize: 11; wrapMode: Text.Wrap; Layout.fillWidth: true }
            }
        }
    }
    footer: DialogButtonBox {
        Button { objectName: "cancelButton"; text: Strings.s.cancel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.cancel() }
        Button {
            objectName: "saveButton"
            font.capitalization: Font.MixedCase
            text: Strings.s.save
            highlighted: true
            Material.accent: StatusColors.info
            onClicked: dialog.state.save()
            contentItem: GlyphLabel { icon: Icons.save; text: parent.text; color: "white" }
        }
    }
}
