/*
 * Creates the shared icon table on first use and registers its font at most once per process.
 */
#include "icons.h"

#include <QFontDatabase>

namespace kelvora {

IconTable &IconTable::instance() {
    static IconTable table;
    return table;
}

void IconTable::loadFont() {
    static const bool loaded = QFontDatabase::addApplicationFont(":/kelvora/fonts/MaterialIcons-Regular.ttf") >= 0;
    Q_UNUSED(loaded);
}

}  // namespace kelvora
