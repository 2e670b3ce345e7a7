import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora
import "../app"

// The kinds of change as chips: each shows its kind's colour and line style as the pages draw it
// (the legend), its name and count, and switches the kind on or off in the list, the pages, the
// change maps and the walk from change to change.
Flow {
    id: root
    property var differences
    spacing: 6

    // The kinds' colours; lighter on a dark surface, where they are drawn as text and lines.
    function kindColor(kind) {
        const c = root.differences ? root.differences.kindColor(kind) : "grey"
        return App.dark ? Qt.lighter(c, 1.5) : c
    }

    Repeater {
        model: root.differences ? root.differences.counts : []
        delegate: AbstractButton {
            id: chip
            required property var modelData
            readonly property color tint: root.kindColor(modelData.kind)
            objectName: "kindChip_" + modelData.kind
            // A hidden kind keeps its chip, so it can be shown again.
            visible: modelData.count > 0 || !modelData.shown
            checkable: true
            checked: modelData.shown
            hoverEnabled: true
            padding: 0
            implicitHeight: 26
            implicitWidth: chipRow.implicitWidth + 16
            Accessible.role: Accessible.CheckBox
            Accessible.name: modelData.label + " " + modelData.count
            onToggled: root.differences.setKindShown(modelData.kind, checked)
            background: Rectangle {
                radius: 13
                color: chip.checked ? App.colors.surface : "transparent"
                border.width: 1
                border.color: chip.checked ? chip.tint : App.colors.outlineVariant
                opacity: chip.hovered ? 0.85 : 1
            }
            contentItem: Item {
                RowLayout {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 6
                    opacity: chip.checked ? 1 : 0.5
                    KindSample {
                        kind: chip.modelData.kind
                        color: root.differences ? root.differences.kindColor(chip.modelData.kind) : "grey"
                    }
                    Label {
                        text: chip.modelData.label + "  " + chip.modelData.count
                        font.pixelSize: 11
                        font.strikeout: !chip.checked
                        color: App.colors.onSurface
                    }
                }
            }
            Tip {
                below: true
                text: chip.checked ? Strings.fill(Strings.s.hideKindTooltip, { kind: chip.modelData.label })
                                   : Strings.fill(Strings.s.showKindTooltip, { kind: chip.modelData.label })
            }
        }
    }
}
