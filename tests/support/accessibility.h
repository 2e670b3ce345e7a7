#pragma once

#include <QObject>
#include <QStringList>

namespace kelvora::testing {

// Every visible button under `root` that shows only an icon and lacks an accessible name or
// description with words in it, as "objectName (glyph)". Screen readers read the glyph of an
// unnamed icon button as a meaningless character.
QStringList unnamedIconButtons(QObject *root);

// The accessible name of an item, as a screen reader would get it.
QString accessibleName(QObject *item);

// The objectNames of the items Tab visits from `start` on, `count` steps, skipping unnamed ones.
QStringList tabOrder(QObject *start, int count);

}  // namespace kelvora::testing
