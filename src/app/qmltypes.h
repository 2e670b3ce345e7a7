#pragma once

namespace kelvora {

class AppRootState;
class SnackBarHost;

// Makes the application's shared objects known to QML under `import Kelvora`.
void registerAppQmlTypes(AppRootState *root, SnackBarHost *snackBars);

}  // namespace kelvora
