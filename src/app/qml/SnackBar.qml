import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Kelvora

// Shows the host's current message at the bottom of the window, above the bottom bar of the
// page shown beneath, so that it never covers that bar's controls.
Item {
    id: root
    property var host
    // The page shown beneath; its footer, while shown, is the bottom bar the message stands clear of.
    property Item page: null
    readonly property Item pageBar: page && page.footer && page.footer.visible ? page.footer : null
    anchors.bottomMargin: pageBar ? pageBar.height : 0
    readonly property bool coloured: host && host.hasBackground
    readonly property color textColor: coloured ? "white" : App.colors.inverseOnSurface

    height: host && host.visible ? bar.height + (host.floating ? 24 : 0) : 0
    visible: host && host.visible
    z: 1000
    Binding {
        when: !!root.host
        target: root.host
        property: "coveredHeight"
        value: root.height
    }

    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.host && root.host.floating ? 12 : 0
        height: Math.max(48, content.implicitHeight + 28)
        radius: root.host && root.host.floating ? 6 : 0
        color: root.coloured ? root.host.background : App.colors.inverseSurface

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12
            BusyIndicator {
                visible: root.host && root.host.progress
                running: visible
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                padding: 0
                Material.accent: "white"
            }
            Label {
                visible: root.host && root.host.icon.length > 0
                text: root.host ? root.host.icon : ""
                font.family: Icons.fontFamily
                font.pixelSize: 20
                color: root.textColor
            }
            Label {
                objectName: "snackBarText"
                text: root.host ? root.host.text : ""
                color: root.textColor
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.host.dismiss()
        }
    }
}
