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

    // One chip per kind for the page's life: a model of the counts themselves made the chips
    // anew on every change found, about 10 ms each time.
    Repeater {
        model: root.differences ? root.differences.counts.length : 0
        delegate: AbstractButton {
            id: chip
            required property int index
            readonly property var entry: root.differences.counts[index]
            readonly property color tint: root.kindColor(entry.kind)
            objectName: "kindChip_" + entry.kind
            // A hidden kind keeps its chip, so it can be shown again.
            visible: entry.count > 0 || !entry.shown
            // Follows the filter, however it is set: clicking asks for the change and does not
            // toggle the chip itself.
            checked: entry.shown
            hoverEnabled: true
            padding: 0
            implicitHeight: 26
            implicitWidth: chipRow.implicitWidth + 16
            Accessible.role: Accessible.CheckBox
            Accessible.name: entry.label + " " + entry.count
            onClicked: root.differences.setKindShown(entry.kind, !entry.shown)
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
                        kind: chip.entry.kind
                        color: root.differences ? root.differences.kindColor(chip.entry.kind) : "grey"
                    }
                    Label {
                        text: chip.entry.label + "  " + chip.entry.count
                        font.pixelSize: 11
                        font.strikeout: !chip.checked
                        color: App.colors.onSurface
                    }
                }
            }
            Tip {
                below: true
                text: chip.checked ? Strings.fill(Strings.s.hideKindTooltip, { kind: chip.entry.label })
                                   : Strings.fill(Strings.s.showKindTooltip, { kind: chip.entry.label })
            }
        }
    }
}
