#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>
#include <optional>

class QWindow;

namespace kelvora {

class PreferenceStore;

// The window's size, position and maximised state, the comparison's divider and which side
// panels are open, kept from one run to the next under "window_state" in the preference store.
// Changes are written a moment after they stop, so dragging the divider is one write, not
// hundreds; flush() writes at once (at exit). Without a store it remembers for this run only.
class WindowMemory : public QObject {
    Q_OBJECT
public:
    static constexpr const char *preferenceKey = "window_state";
    static constexpr int writeDelayMs = 500;

    explicit WindowMemory(QObject *parent = nullptr);
    // The app's instance, which QML sees as WindowMemory; main() gives it the store.
    static WindowMemory &instance();

    // Reads the stored state from `store` (nothing when null or unreadable) and writes there.
    void setStore(std::shared_ptr<PreferenceStore> store);

    // Where a window with this normal geometry should open: there while a piece of its title
    // bar is on one of the screens' available areas (so it can be dragged), otherwise centred on
    // the first screen. Never larger than the screen it opens on.
    static QRect placeWindow(const QRect &stored, const QList<QRect> &screens);

    // Gives the window its remembered geometry and state, shows it, and follows its changes.
    Q_INVOKABLE void show(QWindow *window);

    std::optional<QRect> normalGeometry() const { return m_geometry; }
    bool maximized() const { return m_maximized; }
    void setWindowState(const QRect &normalGeometry, bool maximized);

    // The comparison's pane shares; nothing until a divider was moved.
    std::optional<std::pair<double, double>> paneShares() const { return m_shares; }
    void setPaneShares(double first, double second);
    // Side panels by name ("annotations", …); closed until remembered open.
    bool isPanelOpen(const QString &name) const { return m_openPanels.contains(name); }
    void setPanelOpen(const QString &name, bool open);

    // Writes a pending change now.
    void flush();

private:
    void load();
    void changed();
    void followWindow();

    std::shared_ptr<PreferenceStore> m_store;
    QPointer<QWindow> m_window;
    QTimer m_writeTimer;
    QTimer m_windowTimer;  // window geometry settles (a maximise may move it first) before it is taken
    bool m_dirty = false;
    std::optional<QRect> m_geometry;
    bool m_maximized = false;
    std::optional<std::pair<double, double>> m_shares;
    QStringList m_openPanels;
};

}  // namespace kelvora
