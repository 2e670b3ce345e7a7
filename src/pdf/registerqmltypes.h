#pragma once

namespace kelvora::pdf {

// Makes DocumentViewer and DocumentViewerController available to QML as "Kelvora.Pdf 1.0".
// Called once by the application (and by tests) before QML that uses them is loaded.
void registerQmlTypes();

}  // namespace kelvora::pdf
