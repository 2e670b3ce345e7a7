import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// Asks for the password of a protected file when a viewer's controller requests it. The typed
// password goes to the request and is cleared from the field at once; it is never shown.
Dialog {
    id: dialog
    objectName: "passwordDialog"
    property var controller
    property var request: null
    // Kept from the last request, so nothing flickers while a password is being tried.
    property string fileName
    property bool wrong: false

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    modal: true
    Overlay.modal: Scrim {}
    closePolicy: Popup.CloseOnEscape
    title: Strings.s.passwordTitle

    // While a password is being tried the dialog stays open: a wrong one comes back as a new
    // request, a right one opens the file and closes the dialog.
    Connections {
        target: dialog.controller
        ignoreUnknownSignals: true
        function onPasswordRequested(request) {
            dialog.request = request
            dialog.fileName = request.fileName
            dialog.wrong = request.wrongPassword
            passwordField.text = ""
            if (!dialog.visible)
                dialog.open()
            passwordField.forceActiveFocus()
        }
        function onDocumentLoaded() { if (dialog.request === null) dialog.close() }
        function onLoadFailed() { if (dialog.request === null) dialog.close() }
    }

    function submit() {
        if (!request || passwordField.text.length === 0)
            return
        const current = request
        const password = passwordField.text
        passwordField.text = ""
        dialog.request = null
        current.submit(password)
    }

    onOpened: passwordField.forceActiveFocus()
    // Escape, Cancel, or anything else that closes it with a question open gives up.
    onClosed: {
        passwordField.text = ""
        if (request) {
            const current = request
            request = null
            current.cancel()
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 8
        Label {
            objectName: "passwordPrompt"
            Layout.fillWidth: true
            text: Strings.fill(Strings.s.passwordPrompt, { name: dialog.fileName })
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "passwordWrong"
            Layout.fillWidth: true
            visible: dialog.wrong
            text: Strings.s.passwordWrong
            color: StatusColors.error
            wrapMode: Text.Wrap
        }
        TextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhHiddenText
            placeholderText: Strings.s.passwordLabel
            Accessible.name: Strings.s.passwordLabel
            Accessible.passwordEdit: true
            onAccepted: dialog.submit()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelPasswordButton"
            text: Strings.s.cancel
            font.capitalization: Font.MixedCase
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "openPasswordButton"
            text: Strings.s.openFile
            font.capitalization: Font.MixedCase
            highlighted: true
            enabled: dialog.request !== null && passwordField.text.length > 0
            onClicked: dialog.submit()
        }
    }
}
