import QtQuick
import QtQuick.Controls
import Kelvora

// Shows the current theme mode and opens the appearance dialog; it changes nothing itself.
ToolButton {
    id: button
    objectName: "themeModeButton"
    property var controller: App.themeController
    readonly property int mode: controller ? controller.themeMode : 0

    text: mode === 0 ? Icons.computer : mode === 1 ? Icons.lightMode : Icons.darkMode
    font.family: Icons.fontFamily
    font.pixelSize: 24
    hoverEnabled: true
    readonly property string tip: mode === 0 ? Strings.s.themeModeSystemTooltip
                                             : mode === 1 ? Strings.s.themeModeLightTooltip : Strings.s.themeModeDarkTooltip
    Tip { below: true; text: button.tip }
    Accessible.name: tip
    Accessible.description: tip
    onClicked: dialog.open()

    AppearanceDialog {
        id: dialog
        controller: button.controller
    }
}
