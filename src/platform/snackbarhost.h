#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kelvora {

// One short message at the bottom of the window; a new one replaces the one shown.
// Screens ask through this host, so tests can read what was shown without a window.
class SnackBarHost : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(bool hasBackground READ hasBackground NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(bool progress READ progress NOTIFY changed)
    Q_PROPERTY(bool floating READ floating NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)
    // How high the shown message reaches above the bottom bar, as the view lays it out (0 while
    // none shows): floating controls of a page keep above it.
    Q_PROPERTY(double coveredHeight READ coveredHeight WRITE setCoveredHeight NOTIFY coveredHeightChanged)
public:
    struct Message {
        Message() = default;
        Message(QString text, QColor background = {}, int durationMs = 4000, QString icon = {},
                bool progress = false, bool floating = false)
            : text(std::move(text)), background(std::move(background)), durationMs(durationMs),
              icon(std::move(icon)), progress(progress), floating(floating) {}

        QString text;
        QColor background;  // invalid: the theme's default snack-bar colour
        int durationMs = 4000;
        QString icon;       // icon name from the icon table, or empty
        bool progress = false;  // a small spinner in front of the text
        bool floating = false;  // drawn as a floating card with margins
    };

    explicit SnackBarHost(QObject *parent = nullptr);

    void show(const Message &message);
    Q_INVOKABLE void dismiss();

    bool isVisible() const { return m_visible; }
    QString text() const { return m_message.text; }
    QColor background() const { return m_message.background; }
    bool hasBackground() const { return m_message.background.isValid(); }
    QString icon() const { return m_message.icon; }
    bool progress() const { return m_message.progress; }
    bool floating() const { return m_message.floating; }
    int serial() const { return m_serial; }
    // The last message shown, also after it has gone (tests read it).
    const Message &lastMessage() const { return m_message; }
    int durationMs() const { return m_message.durationMs; }
    double coveredHeight() const { return m_coveredHeight; }
    void setCoveredHeight(double height);

Q_SIGNALS:
    void changed();
    void coveredHeightChanged();

private:
    Message m_message;
    bool m_visible = false;
    int m_serial = 0;
    double m_coveredHeight = 0;
    QTimer m_timer;
};

}  // namespace kelvora
