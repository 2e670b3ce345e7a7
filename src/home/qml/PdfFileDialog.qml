import QtQuick
import QtQuick.Dialogs
import Kelvora

// The platform's open-file dialog (native on Windows) answering a DialogFilePicker:
// one file, only the "pdf" extension.
FileDialog {
    id: dialog
    objectName: "pdfFileDialog"
    property var picker

    fileMode: FileDialog.OpenFile
    nameFilters: [Strings.s.pdfFilesFilter + " (*.pdf)"]
    onAccepted: picker.accept(selectedFile)
    onRejected: picker.reject()

    property Connections requests: Connections {
        target: dialog.picker
        function onOpenRequested() { dialog.open() }
    }
}
