import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Kelvora
import "../app"

// The side panel listing the changes between the two documents, in the style of the annotation
// panel: counts per kind, the options, then one row per change. A row brings both panes to it.
Rectangle {
    id: root
    property var differences
    readonly property int total: differences ? differences.total : 0
    readonly property color grey: "#9E9E9E"
    color: App.colors.surface
    readonly property bool exporting: differences ? differences.report.running : false

    // The platform's save dialog (native on Windows); the format follows the name's extension,
    // else the chosen filter's.
    FileDialog {
        id: reportDialog
        objectName: "reportFileDialog"
        fileMode: FileDialog.SaveFile
        title: Strings.s.exportReport
        nameFilters: [Strings.s.reportPdfFilter + " (*.pdf)", Strings.s.reportHtmlFilter + " (*.html)"]
        onAccepted: root.differences.exportReport(selectedFile, selectedNameFilter.extensions.length > 0
                                                  ? selectedNameFilter.extensions[0] : "pdf")
    }

    // The kinds' colours, as the panes mark them; lighter on a dark surface so text stays legible.
    function kindColor(kind) {
        const c = differences ? differences.kindColor(kind) : grey
        return App.dark ? Qt.lighter(c, 1.5) : c
    }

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
            objectName: "differencesPanelHeader"
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 24
            color: App.colors.primaryContainer
            ColumnLayout {
                id: header
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6
                RowLayout {
                    spacing: 8
                    Label {
                        text: Icons.difference
                        font.family: Icons.fontFamily
                        font.pixelSize: 24
                        color: App.colors.onPrimaryContainer
                    }
                    Label {
                        objectName: "differencesStatus"
                        text: root.differences ? root.differences.statusText : ""
                        font.pixelSize: 15
                        font.bold: true
                        color: App.colors.onPrimaryContainer
                        elide: Text.ElideRight
                        Layout.fillWidth: true
                    }
                }
                ProgressBar {
                    objectName: "differencesProgress"
                    visible: root.differences ? root.differences.running : false
                    value: root.differences ? root.differences.progress : 0
                    Layout.fillWidth: true
                }
                KindFilter {
                    objectName: "differencesCounts"
                    differences: root.differences
                    Layout.fillWidth: true
                }
                CheckBox {
                    objectName: "ignoreCaseOption"
                    text: Strings.s.ignoreCaseOption
                    checked: root.differences ? root.differences.ignoreCase : false
                    padding: 0
                    topPadding: 0
                    bottomPadding: 0
                    font.pixelSize: 12
                    Layout.fillWidth: true
                    onToggled: root.differences.setIgnoreCase(checked)
                }
                CheckBox {
                    objectName: "includeHeadersOption"
                    text: Strings.s.includeHeadersOption
                    checked: root.differences ? root.differences.includeHeaders : false
                    padding: 0
                    topPadding: 0
                    bottomPadding: 0
                    font.pixelSize: 12
                    Layout.fillWidth: true
                    onToggled: root.differences.setIncludeHeaders(checked)
                }
                // What can be done with the changes shown.
                Flow {
                    objectName: "differencesActions"
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        id: markButton
                        objectName: "markDifferencesButton"
                        readonly property bool allMarked: root.differences ? root.differences.markableCount > 0
                                                                            && root.differences.unmarkedCount === 0
                                                                          : false
                        enabled: root.differences ? root.differences.unmarkedCount > 0 && !root.differences.running
                                                  : false
                        text: allMarked ? Strings.s.differencesAllMarked : Strings.s.markDifferencesAsAnnotations
                        icon.width: 0
                        font.pixelSize: 12
                        font.capitalization: Font.MixedCase
                        Tip {
                            below: true
                            text: markButton.allMarked ? Strings.s.differencesAllMarkedTooltip
                                                       : Strings.s.markDifferencesTooltip
                        }
                        onClicked: root.differences.markAsAnnotations()
                    }
                    Button {
                        objectName: "exportReportButton"
                        visible: !root.exporting
                        enabled: root.differences ? !root.differences.running && root.differences.progress >= 1 : false
                        text: Strings.s.exportReport
                        icon.width: 0
                        font.pixelSize: 12
                        font.capitalization: Font.MixedCase
                        Tip { below: true; text: Strings.s.exportReport }
                        onClicked: reportDialog.open()
                    }
                }
                RowLayout {
                    objectName: "reportExportProgress"
                    visible: root.exporting
                    Layout.fillWidth: true
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            text: root.differences ? root.differences.report.statusText : ""
                            font.pixelSize: 12
                            color: App.colors.onPrimaryContainer
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        ProgressBar {
                            value: root.differences ? root.differences.report.progress : 0
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "cancelReportButton"
                        flat: true
                        text: Strings.s.cancel
                        font.pixelSize: 12
                        font.capitalization: Font.MixedCase
                        onClicked: root.differences.report.cancel()
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "changeList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            topMargin: 4
            bottomMargin: 4
            model: root.differences ? root.differences.changes : null
            currentIndex: root.differences ? root.differences.currentIndex : -1
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: ScrollBar {}
            Accessible.name: Strings.s.changesPanel
            delegate: ItemDelegate {
                id: entry
                required property int index
                required property string kind
                required property string kindLabel
                required property string pages
                required property string before
                required property string after
                required property bool current
                readonly property bool pageChange: kind === "pageInserted" || kind === "pageRemoved"
                width: ListView.view.width
                leftInset: 8
                rightInset: 8
                topInset: 3
                bottomInset: 3
                leftPadding: 12
                rightPadding: 16
                Accessible.name: kindLabel + ", " + pages
                background: Rectangle {
                    radius: 4
                    color: entry.current ? App.colors.secondaryContainer
                                         : (entry.down ? Qt.darker(App.colors.card, 1.05) : App.colors.card)
                    border.width: entry.current ? 2 : 1
                    border.color: entry.current ? root.kindColor(entry.kind) : App.colors.outlineVariant
                }
                onClicked: root.differences.select(index)
                // The whole text where the row cuts it short.
                Tip {
                    text: beforeLabel.truncated || afterLabel.truncated
                          ? (entry.before.length > 0 && entry.after.length > 0 ? entry.before + "\n→ " + entry.after
                                                                                : entry.before + entry.after)
                          : ""
                }
                contentItem: RowLayout {
                    spacing: 10
                    Rectangle {
                        Layout.preferredWidth: 4
                        Layout.fillHeight: true
                        color: root.kindColor(entry.kind)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        Layout.bottomMargin: 6
                        spacing: 2
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                objectName: "changeKind"
                                text: entry.kindLabel
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                color: root.kindColor(entry.kind)
                            }
                            Item { Layout.fillWidth: true }
                            Label {
                                objectName: "changePages"
                                text: entry.pages
                                font.pixelSize: 11
                                color: root.grey
                            }
                        }
                        // A page in one document only shows its first line; text, up to two lines.
                        Label {
                            id: beforeLabel
                            objectName: "changeBefore"
                            visible: entry.before.length > 0
                            Layout.fillWidth: true
                            text: entry.before
                            font.pixelSize: 12
                            font.strikeout: entry.kind === "deleted" || entry.kind === "replaced"
                            font.italic: entry.pageChange
                            elide: Text.ElideRight
                            maximumLineCount: entry.pageChange ? 1 : 2
                            wrapMode: entry.pageChange ? Text.NoWrap : Text.Wrap
                        }
                        Label {
                            id: afterLabel
                            objectName: "changeAfter"
                            visible: entry.after.length > 0
                            Layout.fillWidth: true
                            text: (entry.before.length > 0 ? "→ " : "") + entry.after
                            font.pixelSize: 12
                            font.italic: entry.pageChange
                            elide: Text.ElideRight
                            maximumLineCount: entry.pageChange ? 1 : 2
                            wrapMode: entry.pageChange ? Text.NoWrap : Text.Wrap
                        }
                    }
                }
            }
            // The current change's row stays in view while walking.
            onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
        }
    }
}
