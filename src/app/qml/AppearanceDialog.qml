import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora

// Theme mode and colour theme; follows the controller while open and stays open until closed.
Dialog {
    id: dialog
    objectName: "appearanceDialog"
    property var controller: App.themeController
    readonly property int mode: controller ? controller.themeMode : 0
    readonly property int visual: controller ? controller.visualTheme : 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Scrim {}
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: Strings.s.appearance
    width: Math.min(parent ? parent.width - 48 : 440, 460)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)

    footer: DialogButtonBox {
        Button {
            objectName: "appearanceCloseButton"
            text: Strings.s.close
            font.capitalization: Font.MixedCase
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    contentItem: Flickable {
        id: scroller
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        contentWidth: width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            width: scroller.width
            spacing: 8

            Label {
                text: Strings.s.themeModeHeading
                font.bold: true
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Row {
                objectName: "themeModeToggles"
                spacing: 0
                Repeater {
                    model: [
                        { glyph: Icons.computer, tip: Strings.s.themeToggleSystem },
                        { glyph: Icons.lightMode, tip: Strings.s.themeToggleLight },
                        { glyph: Icons.darkMode, tip: Strings.s.themeToggleDark }
                    ]
                    delegate: Button {
                        required property var modelData
                        required property int index
                        objectName: "themeModeToggle" + index
                        readonly property bool selected: dialog.mode === index
                        width: 64
                        flat: !selected
                        highlighted: selected
                        hoverEnabled: true
                        text: modelData.glyph
                        font.family: Icons.fontFamily
                        font.pixelSize: 22
                        Tip { text: parent.modelData.tip }
                        Accessible.name: modelData.tip
                        Accessible.description: modelData.tip
                        onClicked: dialog.controller.chooseThemeMode(index)
                    }
                }
            }
            Item { Layout.preferredHeight: 24 - 2 * content.spacing }
            Label {
                text: Strings.s.visualThemeHeading
                font.bold: true
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Flow {
                objectName: "visualThemeChips"
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: [Strings.s.visualThemeBlue, Strings.s.visualThemeOcean, Strings.s.visualThemePastel,
                            Strings.s.visualThemeForest, Strings.s.visualThemeSunset]
                    delegate: AbstractButton {
                        id: chip
                        required property string modelData
                        required property int index
                        objectName: "visualThemeChip" + index
                        readonly property bool selected: dialog.visual === index
                        hoverEnabled: true
                        padding: 8
                        leftPadding: selected ? 8 : 12
                        rightPadding: 12
                        implicitHeight: 32
                        implicitWidth: chipRow.implicitWidth + leftPadding + rightPadding
                        // Only a chip that becomes selected calls; tapping the selected one keeps it.
                        onClicked: if (!selected) dialog.controller.chooseVisualTheme(index)
                        background: Rectangle {
                            radius: 8
                            color: chip.selected ? App.colors.secondaryContainer
                                                 : chip.hovered ? Qt.rgba(App.colors.onSurface.r, App.colors.onSurface.g, App.colors.onSurface.b, 0.06)
                                                                : "transparent"
                            border.width: chip.selected ? 0 : 1
                            border.color: App.colors.outline
                        }
                        contentItem: Row {
                            id: chipRow
                            spacing: 6
                            Label {
                                visible: chip.selected
                                anchors.verticalCenter: parent.verticalCenter
                                text: Icons.check
                                font.family: Icons.fontFamily
                                font.pixelSize: 18
                                color: App.colors.onSecondaryContainer
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData
                                color: chip.selected ? App.colors.onSecondaryContainer : App.colors.onSurfaceVariant
                            }
                        }
                    }
                }
            }
        }
    }
}
