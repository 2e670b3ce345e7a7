#include "homeqmltypes.h"

#include "homescreen.h"

#include "platform/filepicker.h"

#include <QQmlEngine>

namespace kelvora {

void registerHomeQmlTypes() {
    qmlRegisterType<HomeScreen>("Kelvora", 1, 0, "HomeScreenState");
    qmlRegisterUncreatableType<FilePicker>("Kelvora", 1, 0, "FilePicker", "an interface");
    qmlRegisterType<DialogFilePicker>("Kelvora", 1, 0, "DialogFilePicker");
}

}  // namespace kelvora
