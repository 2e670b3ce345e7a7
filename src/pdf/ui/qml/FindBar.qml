import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import Kelvora.Pdf
import "../app"

// The find bar: a query, where to search (with two documents), "3 of 17" per document, stepping
// and closing. Everything it shows and does is the FindBarState's.
Rectangle {
    id: bar
    objectName: "findBar"
    property FindBarState finder
    property string firstName
    property string secondName
    // Where the keyboard goes when the bar closes.
    property Item returnFocusTo

    visible: finder && finder.open
    implicitHeight: row.implicitHeight + 12
    color: App.colors.surfaceContainerHigh

    // Opens the bar (or keeps it open) with the query selected for typing over.
    function activate() {
        finder.openBar()
        field.forceActiveFocus(Qt.ShortcutFocusReason)
        field.selectAll()
    }
    function closeBar() {
        finder.close()
        if (returnFocusTo)
            returnFocusTo.forceActiveFocus(Qt.OtherFocusReason)
    }

    component BarButton: ToolButton {
        property string tip
        font.family: Icons.fontFamily
        font.pixelSize: 22
        implicitWidth: 40
        implicitHeight: 40
        focusPolicy: Qt.StrongFocus
        Tip { text: parent.tip }
        Accessible.name: tip
        Accessible.description: tip
    }
    // A document's count, behind a dot in its pane's colour when two are searched.
    component Summary: RowLayout {
        property color tint
        property string text
        property string name
        property bool showDot
        spacing: 6
        visible: text.length > 0
        Rectangle {
            visible: parent.showDot
            implicitWidth: 10
            implicitHeight: 10
            radius: 5
            color: parent.tint
        }
        Label {
            text: parent.text
            font.pixelSize: 13
            color: App.colors.onSurface
            Accessible.name: parent.name.length > 0 ? parent.name + ": " + parent.text : parent.text
        }
    }

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 8

        Label {
            text: Icons.search
            font.family: Icons.fontFamily
            font.pixelSize: 22
            color: App.colors.onSurfaceVariant
            Accessible.ignored: true
        }
        TextField {
            id: field
            objectName: "findField"
            Layout.preferredWidth: 260
            Layout.minimumWidth: 140
            placeholderText: Strings.s.findPlaceholder
            selectByMouse: true
            leftPadding: 8
            rightPadding: 8
            topPadding: 6
            bottomPadding: 6
            Accessible.name: Strings.s.findPlaceholder
            background: Rectangle {
                implicitHeight: 36
                radius: 4
                color: App.colors.surface
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? App.colors.primary : App.colors.outline
            }
            onTextEdited: bar.finder.query = text
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    if (event.modifiers & Qt.ShiftModifier)
                        bar.finder.previous()
                    else
                        bar.finder.next()
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    bar.closeBar()
                    event.accepted = true
                }
            }
            Connections {
                target: bar.finder
                // The query may be set from outside (a reopened bar keeps it).
                function onQueryChanged() { if (field.text !== bar.finder.query) field.text = bar.finder.query }
            }
        }

        // Where to search, when there are two documents.
        RowLayout {
            objectName: "findScope"
            visible: bar.finder && bar.finder.twoDocuments
            spacing: 4
            Accessible.role: Accessible.Grouping
            Accessible.name: Strings.s.findScope
            Repeater {
                model: [
                    { key: FindBarState.Both, text: Strings.s.findInBoth, name: "findInBoth" },
                    { key: FindBarState.First, text: bar.firstName.length > 0 ? bar.firstName : Strings.s.firstPdf,
                      name: "findInFirst" },
                    { key: FindBarState.Second, text: bar.secondName.length > 0 ? bar.secondName : Strings.s.secondPdf,
                      name: "findInSecond" }
                ]
                delegate: Button {
                    id: scopeButton
                    required property var modelData
                    objectName: modelData.name
                    text: modelData.text
                    checkable: true
                    checked: bar.finder.scope === modelData.key
                    font.capitalization: Font.MixedCase
                    font.pixelSize: 12
                    leftPadding: 12
                    rightPadding: 12
                    topInset: 0
                    bottomInset: 0
                    implicitHeight: 32
                    Layout.maximumWidth: 160
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: checked
                    // A chip: outlined, filled while chosen.
                    background: Rectangle {
                        radius: 16
                        color: scopeButton.checked ? App.colors.secondaryContainer
                                                   : scopeButton.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : "transparent"
                        border.width: scopeButton.checked ? 0 : 1
                        border.color: scopeButton.visualFocus ? App.colors.primary : App.colors.outline
                    }
                    contentItem: Label {
                        text: scopeButton.text
                        font: scopeButton.font
                        elide: Text.ElideMiddle
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: scopeButton.checked ? App.colors.onSecondaryContainer : App.colors.onSurface
                    }
                    onClicked: bar.finder.scope = modelData.key
                }
            }
        }

        Summary {
            objectName: "firstFindSummary"
            text: bar.finder ? bar.finder.firstSummary : ""
            name: bar.finder && bar.finder.twoDocuments ? bar.firstName : ""
            showDot: bar.finder && bar.finder.twoDocuments
            tint: PdfPalette.firstDocument
        }
        Summary {
            objectName: "secondFindSummary"
            text: bar.finder ? bar.finder.secondSummary : ""
            name: bar.secondName
            showDot: true
            tint: PdfPalette.secondDocument
        }

        BarButton {
            objectName: "findPreviousButton"
            text: Icons.previousMatch
            tip: Strings.s.findPrevious
            enabled: bar.finder && bar.finder.canStep
            onClicked: bar.finder.previous()
        }
        BarButton {
            objectName: "findNextButton"
            text: Icons.nextMatch
            tip: Strings.s.findNext
            enabled: bar.finder && bar.finder.canStep
            onClicked: bar.finder.next()
        }
        Item { Layout.fillWidth: true }
        BarButton {
            objectName: "findCloseButton"
            text: Icons.close
            tip: Strings.s.findClose
            onClicked: bar.closeBar()
        }
    }
}
