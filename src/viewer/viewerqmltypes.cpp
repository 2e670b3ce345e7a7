#include "documentviewerscreen.h"
#include "findbar.h"

#include "pdf/documentviewercontroller.h"
#include "platform/serviceregistry.h"

#include <QQmlEngine>

namespace kelvora {

void registerViewerQmlTypes() {
    qmlRegisterType<DocumentViewerScreen>("Kelvora", 1, 0, "DocumentViewerScreen");
    registerFindBarQmlTypes();
}

void registerViewerControllerFactory() {
    ServiceRegistry::instance().registerLazySingleton<pdf::ViewerControllerFactory>([] {
        return std::make_shared<pdf::ViewerControllerFactory>(pdf::ViewerControllerFactory{
            [](QObject *parent) -> pdf::ViewerController * { return new pdf::DocumentViewerController(parent); }});
    });
}

}  // namespace kelvora
