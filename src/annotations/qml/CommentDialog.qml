import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// Writes a sticky-note comment for one page of one document.
Dialog {
    id: dialog
    objectName: "commentDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    header: DialogTitle {
        icon: Icons.comment
        iconColor: "#1976D2"
        text: Strings.s.addComment
    }
    onOpened: textArea.forceActiveFocus()

    Connections {
        target: dialog.state
        function onFinished() { dialog.close() }
    }

    contentItem: ColumnLayout {
        implicitWidth: 400
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: docRow.implicitHeight + 24
            radius: 8
            color: "#E3F2FD"
            RowLayout {
                id: docRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Label { text: Icons.pictureAsPdf; font.family: Icons.fontFamily; font.pixelSize: 20; color: "#1976D2" }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        text: dialog.state.documentName
                        font.bold: true; font.pixelSize: 13; color: "#212121"
                        elide: Text.ElideRight; Layout.fillWidth: true
                    }
                    Label {
                        text: Strings.fill(Strings.s.pageLabel, {page: dialog.state.page})
                        font.pixelSize: 12; color: "#616161"
                    }
                }
            }
        }
        Label { text: Strings.s.commentTextLabel; font.bold: true; font.pixelSize: 14 }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(textArea.implicitHeight, 4 * textArea.font.pixelSize * 1.6 + 24)
            TextArea {
                id: textArea
                objectName: "commentText"
                placeholderText: Strings.s.commentHint
                wrapMode: TextEdit.Wrap
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                text: dialog.state.text
                onTextChanged: dialog.state.text = text
                background: Rectangle {
                    radius: 8
                    color: App.dark ? App.colors.surfaceContainerHigh : "#FAFAFA"
                    border.color: textArea.activeFocus ? App.colors.primary : App.colors.outline
                    border.width: textArea.activeFocus ? 2 : 1
                }
            }
        }
        Label { text: Strings.s.commentColorLabel; font.bold: true; font.pixelSize: 14 }
        Flow {
            Layout.fillWidth: true
            spacing: 12
            Repeater {
                model: dialog.state.swatches
                AbstractButton {
                    required property int index
                    required property color modelData
                    readonly property bool chosen: dialog.state.chosenIndex === index
                    objectName: "swatch" + index
                    implicitWidth: 48; implicitHeight: 48
                    background: Rectangle {
                        radius: 8
                        color: modelData
                        border.width: parent.chosen ? 3 : 1
                        border.color: parent.chosen ? "black" : "#BDBDBD"
                    }
                    contentItem: Label {
                        visible: parent.chosen
                        text: Icons.check
                        font.family: Icons.fontFamily
                        font.pixelSize: 24
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: dialog.state.pickSwatch(index)
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: hintRow.implicitHeight + 24
            radius: 8
            color: "#FFF8E1"
            border.color: "#FFE082"
            RowLayout {
                id: hintRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 8
                Label { text: Icons.infoOutline; font.family: Icons.fontFamily; font.pixelSize: 20; color: "#FF6F00" }
                Label { text: Strings.s.commentIconHint; font.pixelSize: 12; color: "#FF6F00"; wrapMode: Text.Wrap; Layout.fillWidth: true }
            }
        }
    }
    footer: DialogButtonBox {
        Button { objectName: "cancelButton"; text: Strings.s.cancel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.cancel() }
        Button {
            objectName: "saveButton"
            font.capitalization: Font.MixedCase
            text: Strings.s.commentSave
            enabled: dialog.state.canSave
            Material.background: enabled ? "#1976D2" : "#BDBDBD"
            Material.foreground: "white"
            onClicked: dialog.state.save()
        }
    }
}
