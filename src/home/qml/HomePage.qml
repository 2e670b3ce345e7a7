import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// The first screen: choose two PDFs, compare them, reopen a recent comparison. Where a chosen
// comparison or document opens is the app root's business: this page only asks for it.
Page {
    id: page
    objectName: "homeScreen"
    readonly property alias screen: home
    // A comparison opened from here is on the stack: reload the history when this page shows again.
    property bool comparisonOpen: false

    signal comparisonRequested(string firstFile, string secondFile, string firstName, string secondName)
    signal documentRequested(string filePath, string fileName, string label)

    background: Rectangle { color: App.colors.background }

    HomeScreenState {
        id: home
        objectName: "homeScreenState"
        snackBars: SnackBars
        filePicker: picker
        onComparisonRequested: (path1, path2, name1, name2) => {
            page.comparisonOpen = true
            page.comparisonRequested(path1, path2, name1, name2)
        }
        onSingleViewerRequested: (filePath, fileName, label) => page.documentRequested(filePath, fileName, label)
    }

    // Files named on the command line open once the navigation stack holds this page.
    Component.onCompleted: Qt.callLater(home.openStartupCommandLine)

    StackView.onActivated: {
        if (comparisonOpen) {
            comparisonOpen = false
            home.comparisonClosed()
        }
    }

    DialogFilePicker {
        id: picker
        objectName: "filePicker"
    }
    PdfFileDialog {
        picker: picker
    }

    header: AppBar {
        title: Strings.s.appTitle
        actions: [
            ThemeModeButton {},
            LanguageMenu {},
            ToolButton {
                objectName: "clearSelectionButton"
                visible: home.bothChosen
                text: Icons.clearAll
                font.family: Icons.fontFamily
                font.pixelSize: 24
                hoverEnabled: true
                Tip { text: Strings.s.clearSelection }
                Accessible.name: Strings.s.clearSelection
                Accessible.description: Strings.s.clearSelection
                onClicked: home.clearSelectedPdfs()
            }
        ]
    }

    // Files dropped beside the cards; the cards take what is dropped on them.
    DropArea {
        id: pageDrop
        objectName: "homeDropArea"
        anchors.fill: parent
        keys: ["text/uri-list"]
        onDropped: (drop) => {
            home.dropFiles(HomeScreenState.Anywhere, drop.urls)
            drop.accept(Qt.CopyAction)
        }
    }

    Flickable {
        id: scroller
        objectName: "homeScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 16

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: Strings.s.homeHeadline
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.weight: Font.Medium
                color: App.colors.onSurface
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: -8
                text: Strings.s.homeSubtitle
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: App.dark ? "#BDBDBD" : "#757575"
            }

            PdfSelectionCard {
                objectName: "firstPdfCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                title: Strings.s.firstPdf
                fileName: home.firstName
                pickAction: () => home.pickFirstPdf()
                iconGlyph: Icons.description
                accent: "#2196F3"
                dropTarget: pageDrop.containsDrag
                onFilesDropped: (urls) => home.dropFiles(HomeScreenState.First, urls)
            }
            PdfSelectionCard {
                objectName: "secondPdfCard"
                Layout.fillWidth: true
                title: Strings.s.secondPdf
                fileName: home.secondName
                pickAction: () => home.pickSecondPdf()
                iconGlyph: Icons.description
                accent: "#4CAF50"
                dropTarget: pageDrop.containsDrag
                onFilesDropped: (urls) => home.dropFiles(HomeScreenState.Second, urls)
            }

            Button {
                id: compareButton
                objectName: "compareButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 56
                enabled: home.bothChosen
                highlighted: true
                onClicked: home.startComparison()
                contentItem: IconLabelRow {
                    glyph: Icons.compareArrows
                    glyphSize: 24
                    text: Strings.s.comparePdfs
                    font.pixelSize: 16
                    font.bold: true
                    color: compareButton.enabled ? App.colors.onPrimary : compareButton.Material.hintTextColor
                }
            }

            RowLayout {
                objectName: "viewButtons"
                Layout.fillWidth: true
                visible: home.bothChosen
                spacing: 12
                Repeater {
                    model: [
                        { name: "viewFirstButton", text: Strings.s.viewFirst, first: true },
                        { name: "viewSecondButton", text: Strings.s.viewSecond, first: false }
                    ]
                    delegate: Button {
                        id: viewButton
                        required property var modelData
                        objectName: modelData.name
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        onClicked: modelData.first ? home.viewFirst() : home.viewSecond()
                        contentItem: IconLabelRow {
                            glyph: Icons.visibility
                            glyphSize: 20
                            text: viewButton.modelData.text
                            color: App.colors.primary
                        }
                    }
                }
            }

            RecentComparisons {
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: home.hasHistory
                screen: home
            }

            Rectangle {
                objectName: "howItWorksCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.preferredHeight: howItWorks.implicitHeight + 32
                radius: 12
                color: App.dark ? Qt.rgba(0.13, 0.59, 0.95, 0.16) : "#E3F2FD"
                ColumnLayout {
                    id: howItWorks
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        Label {
                            text: Icons.infoOutline
                            font.family: Icons.fontFamily
                            font.pixelSize: 22
                            color: App.dark ? "#90CAF9" : "#1976D2"
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Strings.s.howItWorks
                            font.bold: true
                            font.pixelSize: 16
                            elide: Text.ElideRight
                            color: App.colors.onSurface
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: [Strings.s.howItWorksStep1, Strings.s.howItWorksStep2, Strings.s.howItWorksStep3].join("\n")
                        wrapMode: Text.Wrap
                        lineHeight: 1.3
                        color: App.colors.onSurface
                    }
                }
            }
        }
    }
}
