/*
 * Publishes the shared objects and the controller types to QML under one module name. It has to
 * run before QML that imports the module is loaded. The registered instances stay owned by C++ and
 * must outlive the engine's use of them.
 */
#include "qmltypes.h"

#include "approotstate.h"

#include "l10n/appstrings.h"
#include "platform/icons.h"
#include "platform/pendingwrites.h"
#include "platform/snackbarhost.h"
#include "platform/statuscolors.h"
#include "platform/windowmemory.h"

#include <QQmlEngine>

namespace kelvora {

void registerAppQmlTypes(AppRootState *root, SnackBarHost *snackBars) {
    qmlRegisterSingletonInstance("Kelvora", 1, 0, "Strings", &StringsModel::instance());
    qmlRegisterSingletonInstance("Kelvora", 1, 0, "Icons", &IconTable::instance());
    qmlRegisterSingletonInstance("Kelvora", 1, 0, "StatusColors", &StatusColors::instance());
    qmlRegisterSingletonInstance("Kelvora", 1, 0, "WindowMemory", &WindowMemory::instance());
    // Unlike the instances above, this object is made by the callback when an engine first needs
    // it, and that engine owns it.
    qmlRegisterSingletonType<PendingWrites>("Kelvora", 1, 0, "PendingWrites",
                                            [](QQmlEngine *, QJSEngine *) { return new PendingWrites; });
    // Lets QML know the types behind AppRootState's controller properties, while creating one in
    // QML fails with the given message.
    qmlRegisterUncreatableType<ThemeController>("Kelvora", 1, 0, "ThemeController", "owned by the app");
    qmlRegisterUncreatableType<LocaleController>("Kelvora", 1, 0, "LocaleController", "owned by the app");
    // With a null pointer the name stays unregistered.
    if (root)
        qmlRegisterSingletonInstance("Kelvora", 1, 0, "App", root);
    if (snackBars)
        qmlRegisterSingletonInstance("Kelvora", 1, 0, "SnackBars", snackBars);
}

}  // namespace kelvora
