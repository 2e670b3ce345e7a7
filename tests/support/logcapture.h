#pragma once

#include <QStringList>

namespace kelvora::testing {

// Collects the application's debug-log lines (category "kelvora") while it is installed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    void clear();
    // Lines that are settings lines: they start with one of the settings emoji.
    QStringList settingsLines() const;
};

}  // namespace kelvora::testing
