#include "pdf/registerqmltypes.h"

#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"

#include <QQmlEngine>

namespace kelvora::pdf {

void registerQmlTypes() {
    qmlRegisterType<DocumentViewer>("Kelvora.Pdf", 1, 0, "DocumentViewer");
    // Creatable, so a QML-only view can own one; screens usually make theirs in C++.
    qmlRegisterType<DocumentViewerController>("Kelvora.Pdf", 1, 0, "DocumentViewerController");
    qmlRegisterUncreatableType<PasswordRequest>("Kelvora.Pdf", 1, 0, "PasswordRequest", "made by a viewer");
}

}  // namespace kelvora::pdf
