import QtQuick
import QtQuick.Controls

// A control's tooltip, shown and hidden as desktop tooltips are: once the pointer has rested on
// the control for a moment, gone as soon as it leaves, on a press (until the pointer comes back)
// and after some seconds. Long texts wrap. Put it inside the control: `Tip { text: … }`.
ToolTip {
    id: tip
    readonly property Item control: parent
    // Below the control rather than above it, where it would cover what stands over it.
    property bool below: false
    // Whether the pointer rests on it; an item that is no control gives its HoverHandler's.
    property bool hovered: control !== null && control.hovered === true
    property bool pressedSinceEntered: false
    visible: hovered && !pressedSinceEntered && text.length > 0
    delay: 600
    timeout: 8000
    width: Math.min(implicitWidth, 360)
    y: below ? control.height + 4 : -height - 4

    Connections {
        target: tip.control
        ignoreUnknownSignals: true
        function onPressedChanged() {
            if (tip.control.pressed)
                tip.pressedSinceEntered = true
        }
    }
    onHoveredChanged: if (!hovered) pressedSinceEntered = false
}
