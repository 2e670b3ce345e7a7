import QtQuick
import Kelvora

// What a modal dialog dims the window with: dark in both themes (the style's own is light in the
// dark theme and washes the screen out). Set it on a dialog: `Overlay.modal: Scrim {}`.
Rectangle {
    color: Qt.rgba(0, 0, 0, App.dark ? 0.6 : 0.32)
}
