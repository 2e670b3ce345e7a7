#pragma once

#include <QObject>

namespace kelvora {

// Whether the operating system asks for dark applications; follows changes while running.
class SystemAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)
public:
    explicit SystemAppearance(QObject *parent = nullptr);
    bool isDark() const { return m_dark; }

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    static bool detectDark();
    bool m_dark = false;
};

}  // namespace kelvora
