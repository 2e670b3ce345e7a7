#pragma once

namespace kelvora {

// Makes the comparison screen's types known to QML under `import Kelvora`. Screens created from
// QML make their panes with the pdf::ViewerControllerFactory registered in the ServiceRegistry.
void registerCompareQmlTypes();

}  // namespace kelvora
