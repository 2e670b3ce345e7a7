/*
 * Registers the single-document screen as a type QML can create, at version 1.0.
 */
#include "documentviewerscreen.h"

#include <QQmlEngine>

namespace kelvora {

void registerViewerQmlTypes() {
    qmlRegisterType<DocumentViewerScreen>("Kelvora", 1, 0, "DocumentViewerScreen");
}

}  // namespace kelvora
