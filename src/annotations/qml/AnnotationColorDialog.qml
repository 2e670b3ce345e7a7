import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora
import "../app"

// Picks the colour of new markup per document and type.
Dialog {
    id: dialog
    objectName: "annotationColorDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(560, Overlay.overlay ? Overlay.overlay.width - 48 : 560)
    height: Math.min(implicitHeight, Overlay.overlay ? Overlay.overlay.height - 48 : implicitHeight)
    header: DialogTitle { text: Strings.s.annotationColorSelection }

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 8
            Label { text: Strings.s.selectPdf; font.bold: true }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                ChoiceChip {
                    objectName: "targetFirst"
                    text: dialog.state.firstName
                    selected: dialog.state.target === "First"
                    onClicked: dialog.state.chooseTarget("First")
                }
                ChoiceChip {
                    objectName: "targetSecond"
                    text: dialog.state.secondName
                    selected: dialog.state.target === "Second"
                    onClicked: dialog.state.chooseTarget("Second")
                }
                ChoiceChip {
                    objectName: "targetBoth"
                    text: Strings.s.both
                    selected: dialog.state.target === "Both"
                    selectedColor: Qt.rgba(0x4C / 255, 0xAF / 255, 0x50 / 255, 0.3)
                    onClicked: dialog.state.chooseTarget("Both")
                }
            }
            Label { text: Strings.s.annotationType; font.bold: true; Layout.topMargin: 8 }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [["Highlight", Strings.s.highlight], ["Underline", Strings.s.underline],
                            ["Strikethrough", Strings.s.strikethrough]]
                    ChoiceChip {
                        required property var modelData
                        objectName: "type" + modelData[0]
                        text: modelData[1]
                        selected: dialog.state.type === modelData[0]
                        onClicked: dialog.state.chooseType(modelData[0])
                    }
                }
            }
            RowLayout {
                Layout.topMargin: 8
                spacing: 12
                Label { text: Strings.s.currentColor; font.bold: true }
                Rectangle {
                    objectName: "currentColorCircle"
                    width: 40; height: 40; radius: 20
                    color: dialog.state.currentColor
                    border.color: App.colors.outlineVariant
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: App.colors.outlineVariant; Layout.topMargin: 8 }
            Label { text: Strings.s.selectColor; font.bold: true }
            GridLayout {
                columns: 4
                rowSpacing: 12
                columnSpacing: 12
                Repeater {
                    model: dialog.state.swatches
                    AbstractButton {
                        required property int index
                        required property color modelData
                        objectName: "swatch" + index
                        implicitWidth: 48; implicitHeight: 48
                        hoverEnabled: true
                        background: Rectangle {
                            radius: 24
                            color: modelData
                            border.width: parent.hovered ? 2 : 1
                            border.color: parent.hovered ? App.colors.onSurface : App.colors.outlineVariant
                        }
                        onClicked: dialog.state.pickSwatch(index)
                    }
                }
            }
        }
    }
    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            font.capitalization: Font.MixedCase
            text: Strings.s.cancel
            flat: true
            onClicked: dialog.state.cancel()
        }
    }
}
