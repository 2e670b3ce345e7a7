import QtQuick
import QtQuick.Controls

// The viewer's menu for a text selection. The viewer creates it, sets its texts and position,
// opens it and listens to chosen(): 0 copy, 1 highlight, 2 underline, 3 strikethrough,
// 4 squiggly.
Menu {
    id: menu
    objectName: "selectionMenu"

    property var labels: ["", "", "", "", ""]
    signal chosen(int action)

    // The viewer keeps the keyboard, so Escape and Ctrl+C reach it while the menu shows, and a
    // press outside reaches whatever is under it.
    focus: false
    modal: false
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    // Closes at once: while a popup fades out it still takes presses meant for the page.
    exit: null

    MenuItem { objectName: "selectionMenuCopy"; text: menu.labels[0]; onTriggered: menu.chosen(0) }
    MenuSeparator {}
    MenuItem { objectName: "selectionMenuHighlight"; text: menu.labels[1]; onTriggered: menu.chosen(1) }
    MenuItem { objectName: "selectionMenuUnderline"; text: menu.labels[2]; onTriggered: menu.chosen(2) }
    MenuItem { objectName: "selectionMenuStrikethrough"; text: menu.labels[3]; onTriggered: menu.chosen(3) }
    MenuItem { objectName: "selectionMenuSquiggly"; text: menu.labels[4]; onTriggered: menu.chosen(4) }
}
