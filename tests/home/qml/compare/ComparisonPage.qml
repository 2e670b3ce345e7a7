import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora
import "../app"

// The home view test's stand-in for the comparison screen: the contract's four values, and back.
Page {
    id: page
    objectName: "comparisonPage"
    property string firstFile
    property string secondFile
    property string firstName
    property string secondName

    background: Rectangle { color: App.colors.background }
    footer: Rectangle { objectName: "pageBar"; implicitHeight: 88; color: App.colors.surface }
    header: AppBar {
        title: Strings.fill(Strings.s.comparisonPairTitle, { name1: page.firstName, name2: page.secondName })
        leading: [
            ToolButton {
                objectName: "backButton"
                text: Icons.chevronLeft
                font.family: Icons.fontFamily
                font.pixelSize: 28
                onClicked: page.StackView.view.pop()
            }
        ]
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16
        Repeater {
            model: [page.firstName, page.secondName]
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                elide: Text.ElideMiddle
                font.pixelSize: 18
            }
        }
    }
}
