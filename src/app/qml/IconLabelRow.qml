import QtQuick
import QtQuick.Controls
import Kelvora

// An icon glyph and a one-line text, centred together; the text is cut when space runs out.
Item {
    id: row
    property string glyph
    property int glyphSize: 20
    property string text
    property alias font: label.font
    property color color

    implicitWidth: icon.implicitWidth + 8 + label.implicitWidth
    implicitHeight: Math.max(icon.implicitHeight, label.implicitHeight)

    Label {
        id: icon
        x: Math.max(0, (row.width - row.implicitWidth) / 2)
        anchors.verticalCenter: parent.verticalCenter
        text: row.glyph
        font.family: Icons.fontFamily
        font.pixelSize: row.glyphSize
        color: row.color
    }
    Label {
        id: label
        x: icon.x + icon.implicitWidth + 8
        width: Math.min(implicitWidth, row.width - x)
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font.capitalization: Font.MixedCase
        elide: Text.ElideRight
        color: row.color
    }
}
