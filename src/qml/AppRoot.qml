import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Kelvora
import "app"
import "home"

// The window: title, theme and language come from App; screens live on the navigation stack,
// which this root alone moves forward: pages ask for what to open, and go back by popping.
ThemedWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 720
    minimumHeight: 540
    // Shown by WindowMemory, at the size and place it had when it was closed last.
    visible: false
    title: App.title
    Component.onCompleted: WindowMemory.show(window)

    StackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: HomePage {
            onComparisonRequested: (firstFile, secondFile, firstName, secondName) =>
                navigation.push("compare/ComparisonPage.qml", { firstFile: firstFile, secondFile: secondFile,
                                                        firstName: firstName, secondName: secondName })
            onDocumentRequested: (filePath, fileName, label) =>
                navigation.push("viewer/DocumentViewerPage.qml", { filePath: filePath, fileName: fileName, label: label })
        }
    }

    // Closing asks the shown page first (unsaved annotations), then waits briefly for files that
    // are still being written.
    property bool leaveConfirmed: false
    property bool writesDone: false
    onClosing: (close) => {
        const top = navigation.currentItem
        if (!leaveConfirmed && top && typeof top.requestLeave === "function") {
            close.accepted = false
            top.requestLeave(() => { window.leaveConfirmed = true; window.close() })
            return
        }
        if (!writesDone && PendingWrites.busy()) {
            close.accepted = false
            PendingWrites.waitForIdle(10000)
        }
    }
    Connections {
        target: PendingWrites
        function onIdle() { window.writesDone = true; window.close() }
    }

    SnackBar {
        host: SnackBars
        page: navigation.currentItem
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    // While closing waits for writes: the window says so and takes no more input.
    FinishingWritesOverlay { shown: PendingWrites.waiting }
}
