/*
 * Remembers window placement, divider shares and open panels, and stores them as JSON text under
 * one preference key. setStore() loads the saved state and show() applies it, so the store has to
 * be set first. From then on geometry signals start a short timer, after which followWindow()
 * takes over the settled state; real changes mark it dirty and start the write timer, which ends
 * in flush().
 */
#include "windowmemory.h"

#include "debuglog.h"
#include "preferencestore.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace kelvora {
namespace {

// How much of the window's top edge must be on a screen for it to be reachable with the mouse.
constexpr int kReachableWidth = 100;
constexpr int kTitleBarHeight = 32;

}  // namespace

WindowMemory::WindowMemory(QObject *parent) : QObject(parent) {
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(writeDelayMs);
    connect(&m_writeTimer, &QTimer::timeout, this, &WindowMemory::flush);
    m_windowTimer.setSingleShot(true);
    m_windowTimer.setInterval(200);
    connect(&m_windowTimer, &QTimer::timeout, this, &WindowMemory::followWindow);
}

WindowMemory &WindowMemory::instance() {
    // Never destroyed: its timers must not outlive the event loop's thread data at exit.
    static auto *memory = new WindowMemory;
    return *memory;
}

void WindowMemory::setStore(std::shared_ptr<PreferenceStore> store) {
    // load() replaces what was remembered and clears the dirty mark, so a change not yet written
    // is dropped here.
    m_store = std::move(store);
    load();
}

void WindowMemory::load() {
    // Defaults come first, so each early return below leaves a clean, empty state.
    m_geometry.reset();
    m_maximized = false;
    m_shares.reset();
    m_openPanels.clear();
    m_dirty = false;
    if (!m_store)
        return;
    std::optional<QString> text;
    try {
        text = m_store->getString(QString::fromLatin1(preferenceKey));
    } catch (const std::exception &e) {
        KELVORA_LOG() << QStringLiteral("❌ Window state unreadable: ") + QString::fromUtf8(e.what());
        return;
    }
    if (!text)
        return;
    // Malformed text gives an empty object; its sizes read as 0 and the geometry stays unset.
    const QJsonObject state = QJsonDocument::fromJson(text->toUtf8()).object();
    const int width = state.value("width").toInt(), height = state.value("height").toInt();
    // Only the size is checked, since x and y may be negative on a screen left of or above the
    // main one.
    if (width > 0 && height > 0)
        m_geometry = QRect(state.value("x").toInt(), state.value("y").toInt(), width, height);
    m_maximized = state.value("maximized").toBool();
    const double first = state.value("first_share").toDouble(), second = state.value("second_share").toDouble();
    if (first > 0 && second > 0)
        m_shares = std::pair(first, second);
    for (const QJsonValue &panel : state.value("open_panels").toArray())
        if (panel.isString())
            m_openPanels << panel.toString();
}

QRect WindowMemory::placeWindow(const QRect &stored, const QList<QRect> &screens) {
    if (screens.isEmpty())
        return stored;
    // The stored rectangle excludes the frame, so the title bar lies above it. With y = 100 the
    // strip starts at 68 and is 64 high.
    const QRect titleBar(stored.x(), stored.y() - kTitleBarHeight, stored.width(), kTitleBarHeight * 2);
    // A window narrower than 100 must be on the screen with its full width.
    const int needed = std::min(kReachableWidth, stored.width());
    for (const QRect &screen : screens) {
        // On a screen 1920 wide, a window 800 wide at x = 1850 shows 70 pixels and is refused; at
        // x = 1800 it shows 120 and stays.
        const QRect reachable = screen.intersected(titleBar);
        if (reachable.width() >= needed && reachable.height() > 0)
            return QRect(stored.topLeft(), stored.size().boundedTo(screen.size()));
    }
    QRect centred(QPoint(0, 0), stored.size().boundedTo(screens.first().size()));
    centred.moveCenter(screens.first().center());
    return centred;
}

void WindowMemory::show(QWindow *window) {
    if (!window)
        return;
    if (m_geometry) {
        QList<QRect> screens;
        for (QScreen *screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        window->setGeometry(placeWindow(*m_geometry, screens));
    }
    if (m_maximized)
        window->showMaximized();
    else
        window->show();
    // Without this, showing the same window again would connect it twice, and a former window
    // would keep starting the timer.
    if (m_window)
        disconnect(m_window, nullptr, &m_windowTimer, nullptr);
    m_window = window;
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, signal, &m_windowTimer, qOverload<>(&QTimer::start));
    connect(window, &QWindow::windowStateChanged, &m_windowTimer, qOverload<>(&QTimer::start));
}

void WindowMemory::followWindow() {
    if (!m_window || !m_window->isVisible())
        return;
    const Qt::WindowStates state = m_window->windowStates();
    if (state & (Qt::WindowMinimized | Qt::WindowFullScreen))
        return;  // neither is how the next run should open
    // While maximised the window's geometry is the screen's; the normal one stays as it was.
    setWindowState(state & Qt::WindowMaximized ? m_geometry.value_or(m_window->geometry()) : m_window->geometry(),
                   bool(state & Qt::WindowMaximized));
}

void WindowMemory::setWindowState(const QRect &normalGeometry, bool maximized) {
    // An unset geometry equals no rectangle, so the first one taken counts as a change.
    if (m_geometry == normalGeometry && m_maximized == maximized)
        return;
    m_geometry = normalGeometry;
    m_maximized = maximized;
    changed();
}

void WindowMemory::setPaneShares(double first, double second) {
    if (m_shares == std::pair(first, second))
        return;
    m_shares = std::pair(first, second);
    changed();
}

void WindowMemory::setPanelOpen(const QString &name, bool open) {
    if (open == m_openPanels.contains(name))
        return;
    if (open)
        m_openPanels << name;
    else
        m_openPanels.removeAll(name);
    changed();
}

void WindowMemory::changed() {
    m_dirty = true;
    // Restarts the wait: changes at 0, 300 and 600 ms are written once, at about 1100 ms.
    m_writeTimer.start();
}

void WindowMemory::flush() {
    // Takes in a move still waiting for its timer. followWindow() may start the write timer again,
    // so that one is stopped afterwards.
    m_windowTimer.stop();
    followWindow();
    m_writeTimer.stop();
    // Without a store the dirty mark stays set.
    if (!m_dirty || !m_store)
        return;
    m_dirty = false;
    QJsonObject state;
    if (m_geometry) {
        state.insert("x", m_geometry->x());
        state.insert("y", m_geometry->y());
        state.insert("width", m_geometry->width());
        state.insert("height", m_geometry->height());
    }
    state.insert("maximized", m_maximized);
    if (m_shares) {
        state.insert("first_share", m_shares->first);
        state.insert("second_share", m_shares->second);
    }
    state.insert("open_panels", QJsonArray::fromStringList(m_openPanels));
    m_store->setString(QString::fromLatin1(preferenceKey),
                       QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
}

}  // namespace kelvora
