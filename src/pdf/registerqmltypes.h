#pragma once

namespace kelvora::pdf {

// Makes DocumentViewer, DocumentViewerController and the palette (PdfPalette) available to QML as "Kelvora.Pdf 1.0".
// Called once by the application (and by tests) before QML that uses them is loaded.
void registerQmlTypes();

// Registers DocumentViewerController as the ViewerControllerFactory in the ServiceRegistry: the
// panes of every screen are made by it. Called once at start-up (tests of screens register a fake).
void registerViewerControllerFactory();

}  // namespace kelvora::pdf
