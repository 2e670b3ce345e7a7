import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora
import "../app"

// Confirms the pending text selection with a markup type.
Dialog {
    id: dialog
    objectName: "saveAnnotationDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    header: DialogTitle { text: Strings.s.saveAnnotation }

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label { text: dialog.state.sourceText; font.bold: true; font.pixelSize: 12; Layout.fillWidth: true; elide: Text.ElideRight }
        Label { text: Strings.s.typeLabel; font.bold: true; font.pixelSize: 12 }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [["Highlight", Strings.s.highlight, Qt.rgba(1, 0xEB / 255, 0x3B / 255, 0.3)],
                        ["Underline", Strings.s.underline, Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.3)],
                        ["Strikethrough", Strings.s.strikethrough, Qt.rgba(0xF4 / 255, 0x43 / 255, 0x36 / 255, 0.3)]]
                ChoiceChip {
                    required property var modelData
                    objectName: "type" + modelData[0]
                    text: modelData[1]
                    selected: dialog.state.type === modelData[0]
                    selectedColor: modelData[2]
                    onClicked: dialog.state.chooseType(modelData[0])
                }
            }
        }
        Rectangle {
            objectName: "preview"
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: previewText.implicitHeight + 24
            radius: 8
            color: Qt.rgba(dialog.state.tint.r, dialog.state.tint.g, dialog.state.tint.b, 0.2)
            border.color: dialog.state.tint
            Label {
                id: previewText
                anchors.fill: parent
                anchors.margins: 12
                text: dialog.state.previewText
                wrapMode: Text.Wrap
                maximumLineCount: 6
                elide: Text.ElideRight
            }
        }
    }
    footer: DialogButtonBox {
        Button { objectName: "cancelButton"; text: Strings.s.cancel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.cancel() }
        Button { objectName: "saveButton"; text: Strings.s.save; font.capitalization: Font.MixedCase; highlighted: true; onClicked: dialog.state.save() }
    }
}
