#include "platform/framepacing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace kelvora {

void paceFramesToTheDisplay() {
    static constexpr char kVariable[] = "QT_QPA_UPDATE_IDLE_TIME";
    if (qEnvironmentVariableIsSet(kVariable))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Some virtual screens report nonsense; 60 Hz is what nearly every display does.
    const double hertz = screen && screen->refreshRate() >= 24 && screen->refreshRate() <= 500 ? screen->refreshRate() : 60;
    qputenv(kVariable, QByteArray::number(std::max(1, int(1000 / hertz))));
}

}  // namespace kelvora
