import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// The side panel listing the annotations of both documents; its AnnotationListPanel reads them.
Rectangle {
    id: root
    property var panel
    readonly property int count: panel ? panel.count : 0
    readonly property color grey: "#9E9E9E"
    color: App.colors.surface

    Rectangle {  // the shadow cast to the left
        anchors.right: parent.left
        anchors.rightMargin: -2
        width: 10
        height: parent.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.2) }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "annotationPanelHeader"
            Layout.fillWidth: true
            implicitHeight: headerRow.implicitHeight + 32
            color: App.colors.primaryContainer
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Label {
                    text: Icons.bookmark
                    font.family: Icons.fontFamily
                    font.pixelSize: 24
                    color: App.colors.onPrimaryContainer
                }
                Label {
                    objectName: "annotationsCount"
                    text: Strings.fill(Strings.s.annotationsCount, { count: root.count })
                    font.pixelSize: 16
                    font.bold: true
                    color: App.colors.onPrimaryContainer
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "refreshButton"
                    visible: root.count > 0
                    text: Icons.refresh
                    font.family: Icons.fontFamily
                    font.pixelSize: 24
                    Material.foreground: StatusColors.info
                    implicitHeight: 40
                    implicitWidth: 40
                    padding: 0
                    Tip { text: Strings.s.refresh }
                    Accessible.name: Strings.s.refresh
                    Accessible.description: Strings.s.refresh
                    onClicked: root.panel.refresh()
                }
            }
        }

        ColumnLayout {
            objectName: "emptyState"
            visible: root.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            spacing: 0
            Item { Layout.fillHeight: true }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: Icons.bookmarkBorder
                font.family: Icons.fontFamily
                font.pixelSize: 64
                color: root.grey
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: Strings.s.noAnnotationsYet
                font.pixelSize: 16
                font.bold: true
                color: root.grey
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: Strings.s.annotationsHint
                font.pixelSize: 13
                color: "#757575"
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            id: list
            objectName: "annotationList"
            Accessible.role: Accessible.List
            Accessible.name: Strings.s.savedAnnotations
            visible: root.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            topMargin: 4
            bottomMargin: 4
            model: root.panel ? root.panel.entries : []
            ScrollBar.vertical: ScrollBar {}
            delegate: ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: ListView.view.width
                leftInset: 8
                rightInset: 8
                topInset: 4
                bottomInset: 4
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                background: Rectangle {
                    radius: 4
                    color: entry.down ? Qt.darker(App.colors.card, 1.05) : App.colors.card
                    border.width: 1
                    border.color: App.colors.outlineVariant
                }
                onClicked: root.panel.goToAnnotation(index)
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 4
                        Layout.fillHeight: true
                        color: entry.modelData.color !== undefined ? entry.modelData.color : "transparent"
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 8
                        Layout.bottomMargin: 8
                        spacing: 4
                        Label {
                            objectName: "entryTitle"
                            Layout.fillWidth: true
                            text: entry.modelData.title !== undefined ? entry.modelData.title : ""
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            maximumLineCount: 2
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                        RowLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            Label {
                                text: Icons.bookmark
                                font.family: Icons.fontFamily
                                font.pixelSize: 12
                                color: entry.modelData.color !== undefined ? entry.modelData.color : "transparent"
                            }
                            Label {
                                objectName: "entrySubtitle"
                                Layout.fillWidth: true
                                text: entry.modelData.subtitle !== undefined ? entry.modelData.subtitle : ""
                                font.pixelSize: 11
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                    }
                    ToolButton {
                        objectName: "deleteButton"
                        text: Icons.deleteOutline
                        font.family: Icons.fontFamily
                        font.pixelSize: 20
                        Material.foreground: StatusColors.error
                        implicitWidth: 40
                        implicitHeight: 40
                        padding: 0
                        Tip { text: Strings.s["delete"] }
                        Accessible.name: Strings.s["delete"]
                        Accessible.description: Strings.s["delete"]
                        onClicked: root.panel.requestDelete(entry.index)
                    }
                }
            }
        }
    }

    Connections {
        target: root.panel
        function onDeleteConfirmationRequested(title, question) {
            deleteDialog.title = title
            deleteDialog.question = question
            deleteDialog.open()
        }
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteAnnotationDialog"
        property string question
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 48 : 420)
        modal: true
        Overlay.modal: Scrim {}
        closePolicy: Popup.CloseOnEscape
        Label {
            width: parent.width
            text: deleteDialog.question
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "cancelDeleteButton"
                flat: true
                text: Strings.s.cancel
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmDeleteButton"
                highlighted: true
                Material.accent: StatusColors.error
                text: Strings.s["delete"]
                font.capitalization: Font.MixedCase
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: root.panel.confirmDelete()
        onRejected: root.panel.cancelDelete()
    }
}
