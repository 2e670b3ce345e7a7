#pragma once

#include <QString>
#include <QStringList>

namespace kelvora::testing {

// Collects every warning Qt and the QML engine print while it is installed, so a test can
// require a screen to load without any.
class WarningTrap {
public:
    WarningTrap();
    ~WarningTrap();
    QStringList warnings() const;
    void clear();
};

}  // namespace kelvora::testing
