import QtQuick

// A kind's mark in small, as the pages draw it: a shaded word struck through (deleted),
// underlined (inserted), shaded only (replaced), framed thinly (moved) or boldly (a changed
// drawing), and a page with its band (a page in one document only). Drawn on white like the pages.
Rectangle {
    id: sample
    property string kind
    property color color
    readonly property bool page: kind === "pageInserted" || kind === "pageRemoved"
    implicitWidth: 22
    implicitHeight: 14
    color: "white"
    radius: 2
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.25)

    Rectangle {  // the word
        visible: !sample.page
        x: 3; y: 3; width: 16; height: 8
        color: sample.kind === "visual" ? "transparent" : Qt.rgba(sample.color.r, sample.color.g, sample.color.b, 0.3)
        border.width: sample.kind === "moved" ? 1 : sample.kind === "visual" ? 2 : 0
        border.color: sample.color
    }
    Rectangle {  // struck through
        visible: sample.kind === "deleted"
        x: 3; y: 6; width: 16; height: 2
        color: sample.color
    }
    Rectangle {  // underlined
        visible: sample.kind === "inserted"
        x: 3; y: 10; width: 16; height: 2
        color: sample.color
    }
    Rectangle {  // a page with its band
        visible: sample.page
        x: 6; y: 1; width: 10; height: 12
        color: Qt.rgba(sample.color.r, sample.color.g, sample.color.b, 0.15)
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.3)
        Rectangle { width: parent.width; height: 4; color: sample.color }
        Rectangle { width: 2; height: parent.height; color: sample.color }
    }
}
