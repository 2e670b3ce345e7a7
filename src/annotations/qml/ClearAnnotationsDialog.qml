import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// Asks which document's annotations to remove; the choice is the confirmation.
Dialog {
    id: dialog
    objectName: "clearAnnotationsDialog"
    required property var state
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(820, Overlay.overlay ? Overlay.overlay.width - 48 : 820)
    header: DialogTitle {
        icon: Icons.warning
        iconColor: StatusColors.warning
        text: Strings.s.clearAnnotations
    }

    Connections {
        target: dialog.state
        function onCloseRequested() { dialog.close() }
    }

    contentItem: Label { text: Strings.s.clearWhichPdf; font.pixelSize: 14; wrapMode: Text.Wrap }
    footer: Flow {
        id: footerRow
        spacing: 8
        padding: 12
        Button { objectName: "cancelButton"; text: Strings.s.cancel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.cancel() }
        Button { objectName: "clearFirstButton"; text: dialog.state.firstLabel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.clearFirst() }
        Button { objectName: "clearSecondButton"; text: dialog.state.secondLabel; font.capitalization: Font.MixedCase; flat: true; onClicked: dialog.state.clearSecond() }
        Button {
            objectName: "clearBothButton"
            text: Strings.s.clearBoth
            font.capitalization: Font.MixedCase
            highlighted: true
            Material.accent: StatusColors.error
            onClicked: dialog.state.clearBoth()
        }
    }
}
