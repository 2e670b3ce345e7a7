#include "platform/framepacing.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace kelvora {

void paceFramesToTheDisplay() {
    static constexpr char kVariable[] = "QT_QPA_UPDATE_IDLE_TIME";
    if (qEnvironmentVariableIsSet(kVariable))
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Some virtual screens report nonsense; 60 Hz is what nearly every display does.
    const double hertz = screen && screen->refreshRate() >= 24 && screen->refreshRate() <= 500 ? screen->refreshRate() : 60;
    // Rounded up: a 16 ms timer on a 16.7 ms refresh now and then fits two frames into one.
    qputenv(kVariable, QByteArray::number(std::max(1, int(std::ceil(1000 / hertz)))));
}

}  // namespace kelvora
