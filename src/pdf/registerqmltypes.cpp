/*
 * Makes the viewer reachable from outside: one function fills the QML module, the other puts a
 * controller factory into the service registry.
 */
#include "pdf/registerqmltypes.h"

#include "pdf/documentviewer.h"
#include "pdf/documentviewercontroller.h"
#include "pdf/palette.h"
#include "platform/serviceregistry.h"

#include <QQmlEngine>

namespace kelvora::pdf {

void registerQmlTypes() {
    qmlRegisterType<DocumentViewer>("Kelvora.Pdf", 1, 0, "DocumentViewer");
    // Creatable, so a QML-only view can own one; screens usually make theirs in C++.
    qmlRegisterType<DocumentViewerController>("Kelvora.Pdf", 1, 0, "DocumentViewerController");
    // QML can use such an object but not create one, as the constructor needs C++ callbacks.
    qmlRegisterUncreatableType<PasswordRequest>("Kelvora.Pdf", 1, 0, "PasswordRequest", "made by a viewer");
    // Static because QML gets only a pointer: the palette must outlive the engines using it.
    static Palette palette;
    qmlRegisterSingletonInstance("Kelvora.Pdf", 1, 0, "PdfPalette", &palette);
}

void registerViewerControllerFactory() {
    ServiceRegistry::instance().registerLazySingleton<ViewerControllerFactory>([] {
        return std::make_shared<ViewerControllerFactory>(
            ViewerControllerFactory{[](QObject *parent) -> ViewerController * { return new DocumentViewerController(parent); }});
    });
}

}  // namespace kelvora::pdf
