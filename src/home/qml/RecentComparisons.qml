import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// The recent comparisons of the home screen: a header with "Clear History" and one row per entry.
ColumnLayout {
    id: section
    objectName: "recentComparisons"
    property var screen
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: Strings.s.recentComparisons
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
            color: App.colors.onSurface
        }
        Button {
            objectName: "clearHistoryButton"
            text: Strings.s.clearHistory
            font.capitalization: Font.MixedCase
            flat: true
            onClicked: section.screen.clearHistory()
        }
    }

    HomeCard {
        Layout.fillWidth: true
        Layout.preferredHeight: rows.implicitHeight
        elevation: 2
        clip: false

        Column {
            id: rows
            width: parent.width
            Accessible.role: Accessible.List
            Accessible.name: Strings.s.recentComparisons
            Repeater {
                objectName: "historyRows"
                model: section.screen ? section.screen.historyRows : []
                delegate: Column {
                    id: row
                    required property var modelData
                    required property int index
                    width: rows.width
                    Rectangle {
                        visible: row.index > 0
                        width: parent.width
                        height: 1
                        color: App.colors.outlineVariant
                    }
                    ItemDelegate {
                        objectName: "historyRow" + row.index
                        width: parent.width
                        padding: 12
                        leftPadding: 16
                        rightPadding: 16
                        onClicked: section.screen.reopenComparison(row.index)
                        Tip { text: row.modelData.path1 + "\n" + row.modelData.path2 }
                        background: Rectangle {
                            radius: 12
                            color: App.colors.onSurface
                            opacity: parent.pressed ? 0.10 : parent.hovered ? 0.04 : 0
                        }
                        contentItem: RowLayout {
                            spacing: 16
                            Rectangle {
                                Layout.preferredWidth: 36
                                Layout.preferredHeight: 36
                                radius: 18
                                color: "#448AFF"
                                Label {
                                    anchors.centerIn: parent
                                    text: Icons.history
                                    font.family: Icons.fontFamily
                                    font.pixelSize: 20
                                    color: "white"
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    objectName: "historyRowTitle"
                                    Layout.fillWidth: true
                                    text: Strings.fill(Strings.s.comparisonPairTitle,
                                                       { name1: row.modelData.title1, name2: row.modelData.title2 })
                                    font.weight: Font.Medium
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                    color: App.colors.onSurface
                                }
                                Label {
                                    objectName: "historyRowSubtitle"
                                    Layout.fillWidth: true
                                    text: Strings.fill(Strings.s.lastOpened, { date: row.modelData.date })
                                    font.pixelSize: 12
                                    elide: Text.ElideRight
                                    color: App.dark ? "#9E9E9E" : "#757575"
                                }
                            }
                            Label {
                                text: Icons.trailingArrow
                                font.family: Icons.fontFamily
                                font.pixelSize: 16
                                color: App.colors.onSurfaceVariant
                                // The arrow points onwards, so it flips in right-to-left layouts.
                                transform: Scale {
                                    origin.x: 8
                                    xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
