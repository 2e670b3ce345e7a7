#pragma once

namespace kelvora {

class SnackBarHost;

// Makes the comparison screen's types known to QML under `import Kelvora`; screens created
// from QML show their messages through `snackBars` and drive the application's viewer.
void registerCompareQmlTypes(SnackBarHost *snackBars);

}  // namespace kelvora
