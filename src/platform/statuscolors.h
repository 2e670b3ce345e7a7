#pragma once

#include <QColor>
#include <QObject>

namespace kelvora {

// The colours that say how something went: snack-bar backgrounds, and the icons and accents of
// dialogs. C++ reads them as StatusColors::success(), QML as `StatusColors.success`.
class StatusColors : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor info READ info CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
public:
    static QColor success() { return QColor::fromRgba(0xFF4CAF50); }
    static QColor info() { return QColor::fromRgba(0xFF2196F3); }
    static QColor warning() { return QColor::fromRgba(0xFFFF9800); }
    static QColor error() { return QColor::fromRgba(0xFFF44336); }

    static StatusColors &instance();

private:
    StatusColors() = default;
};

}  // namespace kelvora
