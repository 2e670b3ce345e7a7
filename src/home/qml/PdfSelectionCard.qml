import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora

// One slot of the pair: the whole card is a tap target; a PDF dropped on it fills the slot too.
AbstractButton {
    id: card
    property string title
    property string fileName
    property var pickAction
    property string iconGlyph: Icons.description
    property color accent: "#2196F3"
    // Files are being dragged over the screen around the card.
    property bool dropTarget: false
    signal filesDropped(var urls)

    readonly property bool chosen: fileName.length > 0

    padding: 16
    hoverEnabled: true
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
    onClicked: if (card.pickAction) card.pickAction()

    background: HomeCard {
        readonly property bool dropping: dropArea.containsDrag || card.dropTarget
        elevation: card.chosen || dropping ? 4 : 1
        border.width: dropping ? 2 : (App.dark ? 1 : 0)
        border.color: dropping ? card.accent : App.colors.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: App.colors.onSurface
            opacity: card.pressed ? 0.10 : card.hovered ? 0.04 : 0
        }
    }

    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 56
            Layout.preferredHeight: 56
            Layout.alignment: Qt.AlignVCenter
            radius: 12
            color: Qt.rgba(card.accent.r, card.accent.g, card.accent.b, 0.1)
            Label {
                anchors.centerIn: parent
                text: card.iconGlyph
                font.family: Icons.fontFamily
                font.pixelSize: 32
                color: card.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 4
            Label {
                objectName: "cardTitle"
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 16
                font.bold: true
                elide: Text.ElideRight
                color: App.colors.onSurface
            }
            Label {
                objectName: "cardFileName"
                Layout.fillWidth: true
                text: card.chosen ? card.fileName : Strings.s.tapToSelectPdf
                font.pixelSize: 14
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: card.chosen ? (App.dark ? "#E0E0E0" : "#424242") : (App.dark ? "#9E9E9E" : "#8A8A8A")
            }
        }
        Label {
            objectName: "cardStatus"
            Layout.alignment: Qt.AlignVCenter
            text: card.chosen ? Icons.fileChosen : Icons.noFile
            font.family: Icons.fontFamily
            font.pixelSize: 24
            color: card.chosen ? "#4CAF50" : "#9E9E9E"
        }
    }

    DropArea {
        id: dropArea
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            card.filesDropped(drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }
}
