import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora

// The interface language: shows the chosen entry ("en" while none is chosen); every choice is
// passed on to the locale controller, also the current one.
ToolButton {
    id: menuButton
    objectName: "languageMenu"
    property var controller: App.localeController

    readonly property var entries: Strings.languages
    readonly property string selectedCode: controller && controller.localeCode.length > 0 ? controller.localeCode : "en"
    readonly property var selectedEntry: {
        for (const entry of entries)
            if (entry.code === selectedCode)
                return entry
        return { code: selectedCode, flag: "", label: selectedCode }
    }

    hoverEnabled: true
    Accessible.name: selectedEntry.label
    Accessible.role: Accessible.ButtonMenu
    onClicked: popup.open()

    contentItem: RowLayout {
        spacing: 8
        Label {
            text: menuButton.selectedEntry.flag
            font.pixelSize: 20
            visible: text.length > 0
        }
        Label {
            objectName: "languageMenuLabel"
            text: menuButton.selectedEntry.label
            color: App.colors.onSurface
        }
        Label {
            text: Icons.dropDown
            font.family: Icons.fontFamily
            font.pixelSize: 24
            color: App.colors.onSurface
        }
    }

    Menu {
        id: popup
        objectName: "languageMenuPopup"
        y: menuButton.height
        Repeater {
            model: menuButton.entries
            delegate: MenuItem {
                required property var modelData
                objectName: "languageEntry_" + modelData.code
                onTriggered: if (menuButton.controller) menuButton.controller.chooseLocale(modelData.code)
                contentItem: RowLayout {
                    spacing: 8
                    Label {
                        text: modelData.flag
                        font.pixelSize: 20
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.label
                        font.bold: modelData.code === menuButton.selectedCode
                        color: App.colors.onSurface
                    }
                }
            }
        }
    }
}
