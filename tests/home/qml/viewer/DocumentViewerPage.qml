import QtQuick
import QtQuick.Controls
import Kelvora

// The home view test's stand-in for the single-document viewer: the contract's three values.
Page {
    objectName: "documentViewerPage"
    property string filePath
    property string fileName
    property string label
    background: Rectangle { color: App.colors.background }
    footer: Rectangle { objectName: "navigationBar"; implicitHeight: 72; color: App.colors.surface }
}
