import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The right-click menu of a pane: one entry that starts a comment.
Menu {
    id: menu
    objectName: "paneContextMenu"
    signal addCommentChosen()
    MenuItem {
        objectName: "addCommentItem"
        height: 48
        text: Strings.s.addComment
        contentItem: RowLayout {
            spacing: 12
            Label { text: Icons.comment; font.family: Icons.fontFamily; font.pixelSize: 20; color: "#1976D2" }
            Label { text: Strings.s.addComment; Layout.fillWidth: true }
        }
        onTriggered: menu.addCommentChosen()
    }
}
