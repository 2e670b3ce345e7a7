#include "documentviewerscreen.h"
#include "findbar.h"

#include "pdf/documentviewercontroller.h"

#include <QQmlEngine>

namespace kelvora {

void registerViewerQmlTypes() {
    qmlRegisterType<DocumentViewerScreen>("Kelvora", 1, 0, "DocumentViewerScreen");
    registerFindBarQmlTypes();
    DocumentViewerScreen::setDefaultControllerFactory([](const QString &filePath, QObject *parent) {
        auto *controller = new pdf::DocumentViewerController(parent);
        controller->load(filePath);
        return controller;
    });
}

}  // namespace kelvora
