import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import Kelvora.Pdf
import "../app"
import "../pdf"

// One document alone: title with label and file name, zoom and save buttons, the viewer, page
// navigation.
Page {
    id: page
    objectName: "documentViewerPage"
    property string filePath
    property string fileName
    property string label
    readonly property alias screen: screen
    readonly property bool rtl: Qt.application.layoutDirection === Qt.RightToLeft

    background: Rectangle { color: App.colors.background }

    DocumentViewerScreen {
        id: screen
        filePath: page.filePath
        fileName: page.fileName
        label: page.label
        snackBars: SnackBars
        onJumpDialogRequested: fieldLabel => jumpDialog.ask(fieldLabel)
        onQuestionDialogRequested: state => {
            const dialog = questionDialog.createObject(page, {state: state})
            // A dialog may finish closing after its answer has taken the page away.
            dialog.closed.connect(() => { if (screen) dialog.destroy() })
            dialog.open()
        }
        onLeaveApproved: {
            const proceed = page.leaveProceed
            page.leaveProceed = null
            if (proceed)
                proceed()
            else
                page.StackView.view.pop()
        }
    }
    Component { id: questionDialog; QuestionDialog {} }

    // Leaving asks first when markup is not saved. `proceed` continues what asked to leave
    // (closing the window); without it the page goes back.
    property var leaveProceed: null
    function requestLeave(proceed) {
        leaveProceed = proceed || null
        screen.requestLeave()
    }

    FindBarState {
        id: finder
        firstSearch: screen.viewerController ? screen.viewerController.search ?? null : null
    }

    component IconToolButton: ToolButton {
        property string tip
        property color tint: App.colors.onSurface
        Material.foreground: tint
        font.family: Icons.fontFamily
        font.pixelSize: 24
        Tip { text: parent.tip }
        // Screen readers would read the icon's glyph: they get the tooltip's words instead.
        Accessible.name: tip
        Accessible.description: tip
    }

    header: AppBar {
        id: bar
        leading: [
            IconToolButton {
                objectName: "backButton"
                text: Icons.arrowBack
                tip: Strings.s.back
                transform: Scale { origin.x: 24; xScale: page.rtl ? -1 : 1 }
                onClicked: page.requestLeave(null)
            },
            ColumnLayout {
                spacing: 0
                Layout.leftMargin: 4
                Layout.maximumWidth: Math.max(80, bar.width - bar.actionsWidth - 72)
                Label {
                    objectName: "titleLabel"
                    text: page.label
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "titleFileName"
                    text: page.fileName
                    font.pixelSize: 12
                    font.weight: Font.Normal
                    opacity: 0.8
                    elide: Text.ElideMiddle
                    Layout.fillWidth: true
                }
            }
        ]
        readonly property real actionsWidth: counter.width + findButton.width + zoomInButton.width
                                             + zoomOutButton.width + fitButton.width + saveButton.width + 16
        actions: [
            Label {
                id: counter
                objectName: "pageCounter"
                visible: screen.pageCount > 0
                text: screen.pageCounterText
                font.bold: true
                Layout.rightMargin: 8
            },
            IconToolButton {
                id: findButton
                objectName: "findButton"
                text: Icons.search
                tip: Strings.s.findText
                onClicked: findBar.activate()
            },
            IconToolButton {
                id: zoomInButton
                objectName: "zoomInButton"
                text: Icons.zoomIn
                tip: Strings.s.zoomIn
                onClicked: screen.zoomIn()
            },
            IconToolButton {
                id: zoomOutButton
                objectName: "zoomOutButton"
                text: Icons.zoomOut
                tip: Strings.s.zoomOut
                onClicked: screen.zoomOut()
            },
            IconToolButton {
                id: fitButton
                objectName: "fitButton"
                text: Icons.fitScreen
                tip: Strings.s.fitToScreen
                onClicked: screen.fitToScreen()
            },
            IconToolButton {
                id: saveButton
                objectName: "saveAnnotationsButton"
                text: Icons.save
                tint: StatusColors.success
                tip: Strings.s.saveAnnotations
                onClicked: screen.save()
            }
        ]
    }

    PasswordDialog {
        controller: screen.viewerController
    }

    FindBar {
        id: findBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        finder: finder
        returnFocusTo: viewer
    }

    DocumentViewer {
        id: viewer
        objectName: "documentViewer"
        Accessible.role: Accessible.Pane
        Accessible.name: page.fileName
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.top: findBar.visible ? findBar.bottom : parent.top
        controller: screen.viewerController
        backgroundColor: App.colors.surfaceContainerHighest
        focus: true
    }

    // An arrow button of the navigation bar: filled or outlined, mirrored for right-to-left text.
    component NavButton: RoundButton {
        id: navButton
        property string tip
        property bool outlined: false
        property int glyphSize: 24
        implicitWidth: 48
        implicitHeight: 48
        flat: outlined
        highlighted: !outlined
        Material.accent: App.colors.primary
        Material.foreground: outlined ? App.colors.primary : App.colors.onPrimary
        Tip { text: parent.tip }
        Accessible.name: tip
        Accessible.description: tip
        contentItem: Text {
            text: navButton.text
            font.family: Icons.fontFamily
            font.pixelSize: navButton.glyphSize
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: navButton.outlined ? App.colors.primary : App.colors.onPrimary
            opacity: navButton.enabled ? 1 : 0.38
            transform: Scale { origin.x: navButton.availableWidth / 2; xScale: page.rtl ? -1 : 1 }
        }
        Rectangle {
            visible: navButton.outlined
            anchors.centerIn: parent
            width: navButton.width - navButton.leftInset - navButton.rightInset
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 1
            border.color: navButton.enabled ? App.colors.outline : App.colors.outlineVariant
        }
    }

    footer: Pane {
        id: navigationBar
        objectName: "navigationBar"
        visible: screen.loaded
        padding: 12
        Material.elevation: 4
        Material.background: App.colors.surface

        RowLayout {
            anchors.fill: parent
            spacing: 8
            Item { Layout.fillWidth: true }
            NavButton {
                objectName: "firstPageButton"
                outlined: true
                text: Icons.firstPage
                tip: Strings.s.firstPageTooltip
                enabled: screen.firstPageEnabled
                onClicked: screen.showFirstPage()
            }
            Item { Layout.fillWidth: true }
            NavButton {
                objectName: "previousPageButton"
                text: Icons.chevronLeft
                glyphSize: 32
                tip: Strings.s.previousPage
                enabled: screen.previousPageEnabled
                onClicked: screen.showPreviousPage()
            }
            Item { Layout.fillWidth: true }
            Button {
                id: chip
                objectName: "pageChip"
                flat: true
                leftPadding: 24
                rightPadding: 24
                topPadding: 12
                bottomPadding: 12
                contentItem: Label {
                    objectName: "pageChipText"
                    text: screen.pageIndicatorText
                    font.bold: true
                    color: App.colors.onPrimaryContainer
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 44
                    radius: 20
                    color: chip.down || chip.hovered ? Qt.darker(App.colors.primaryContainer, App.dark ? 0.85 : 1.06)
                                                     : App.colors.primaryContainer
                }
                onClicked: screen.openJumpDialog()
            }
            Item { Layout.fillWidth: true }
            NavButton {
                objectName: "nextPageButton"
                text: Icons.chevronRight
                glyphSize: 32
                tip: Strings.s.nextPage
                enabled: screen.nextPageEnabled
                onClicked: screen.showNextPage()
            }
            Item { Layout.fillWidth: true }
            NavButton {
                objectName: "lastPageButton"
                outlined: true
                text: Icons.lastPage
                tip: Strings.s.lastPageTooltip
                enabled: screen.lastPageEnabled
                onClicked: screen.showLastPage()
            }
            Item { Layout.fillWidth: true }
        }
    }

    Dialog {
        id: jumpDialog
        objectName: "jumpDialog"
        property string fieldLabel
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(360, page.width - 48)
        modal: true
        Overlay.modal: Scrim {}
        title: Strings.s.jumpDialogTitle

        function ask(label) {
            fieldLabel = label
            pageField.text = ""
            open()
        }

        onOpened: pageField.forceActiveFocus()

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 4
            Label {
                objectName: "pageNumberLabel"
                text: jumpDialog.fieldLabel
                font.pixelSize: 12
                color: pageField.activeFocus ? App.colors.primary : App.colors.onSurfaceVariant
            }
            TextField {
                id: pageField
                objectName: "pageNumberField"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                background: Rectangle {
                    implicitHeight: 48
                    radius: 4
                    color: "transparent"
                    border.width: pageField.activeFocus ? 2 : 1
                    border.color: pageField.activeFocus ? App.colors.primary : App.colors.outline
                }
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelJumpButton"
                text: Strings.s.cancel
                font.capitalization: Font.MixedCase
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "jumpButton"
                text: Strings.s.jump
                font.capitalization: Font.MixedCase
                highlighted: true
                // Closes only when the input named a page; the dialog stays open otherwise.
                onClicked: if (screen.jump(pageField.text)) jumpDialog.close()
            }
        }
    }

    Shortcut {
        enabled: page.visible
        sequence: StandardKey.Save
        onActivated: screen.save()
    }
    Shortcut {
        enabled: page.visible
        sequence: StandardKey.Find
        onActivated: findBar.activate()
    }
    Shortcut {
        enabled: page.visible
        sequences: [StandardKey.FindNext]
        onActivated: finder.open ? finder.next() : findBar.activate()
    }
    Shortcut {
        enabled: page.visible
        sequences: [StandardKey.FindPrevious]
        onActivated: finder.open ? finder.previous() : findBar.activate()
    }
}
