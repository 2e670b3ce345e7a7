#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kelvora::pdf {

// A file that needs a password: the viewer asks for it through this. submit() tries the
// password (a wrong one asks again with a new request); cancel() gives up, and the viewer
// reports loadFailed. The request keeps no password.
class PasswordRequest : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(bool wrongPassword READ wrongPassword CONSTANT)  // the last password tried was wrong
public:
    PasswordRequest(QString fileName, bool wrongPassword, std::function<void(const QString &)> submit,
                    std::function<void()> cancel, QObject *parent);
    QString fileName() const { return m_fileName; }
    bool wrongPassword() const { return m_wrong; }
    bool isAnswered() const { return m_answered; }
    // Each request is answered once; later calls do nothing.
    Q_INVOKABLE void submit(const QString &password);
    Q_INVOKABLE void cancel();

private:
    QString m_fileName;
    bool m_wrong;
    bool m_answered = false;
    std::function<void(const QString &)> m_submit;
    std::function<void()> m_cancel;
};

}  // namespace kelvora::pdf
