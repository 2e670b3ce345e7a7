#pragma once

namespace kelvora {

// Makes the home screen's state types known to QML under `import Kelvora`.
void registerHomeQmlTypes();

}  // namespace kelvora
