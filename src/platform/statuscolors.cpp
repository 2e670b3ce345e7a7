/*
 * Supplies the one shared colour object, built on first use.
 */
#include "statuscolors.h"

namespace kelvora {

StatusColors &StatusColors::instance() {
    static StatusColors colors;
    return colors;
}

}  // namespace kelvora
