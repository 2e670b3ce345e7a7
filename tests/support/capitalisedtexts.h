#pragma once

#include <QObject>
#include <QStringList>

namespace kelvora::testing {

// Every text under `root` (buttons, labels, fields, also inside open popups and repeaters) that
// its font would show in another case than the message tables write it, as "objectName: text".
// Material buttons turn their texts into capitals unless told otherwise.
QStringList capitalisedTexts(QObject *root);

}  // namespace kelvora::testing
