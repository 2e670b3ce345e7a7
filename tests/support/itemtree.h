#pragma once

#include <QQuickItem>
#include <QString>

namespace kelvora::testing {

// An item below `root` (or root itself) by its object name. Items a Repeater made have no QObject
// parent, so findChild misses them; they are found through the item tree.
inline QQuickItem *findItem(QQuickItem *root, const QString &name) {
    if (!root || root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

}  // namespace kelvora::testing
