import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// A question with its answers as buttons; closing it any other way cancels.
Dialog {
    id: dialog
    objectName: "questionDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    closePolicy: Popup.CloseOnEscape
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(520, Overlay.overlay ? Overlay.overlay.width - 48 : 520)
    header: DialogTitle {
        icon: Icons.warning
        iconColor: StatusColors.warning
        text: dialog.state.title
    }

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }
    onClosed: if (dialog.state) dialog.state.cancel()

    contentItem: Label {
        objectName: "questionText"
        text: dialog.state.text
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
    footer: Flow {
        spacing: 8
        padding: 12
        layoutDirection: Qt.RightToLeft
        Repeater {
            // Listed right to left, so the first answer ends up leftmost.
            model: dialog.state.answers.slice().reverse()
            Button {
                required property var modelData
                objectName: modelData.key + "Button"
                text: modelData.label
                font.capitalization: Font.MixedCase
                flat: modelData.emphasis !== "main"
                highlighted: modelData.emphasis === "main"
                onClicked: dialog.state.answer(modelData.key)
            }
        }
    }
}
