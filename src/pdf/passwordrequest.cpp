/*
 * Hands the single answer to a password prompt to one of two callbacks, both methods sharing one
 * flag.
 */
#include "pdf/passwordrequest.h"

namespace kelvora::pdf {

PasswordRequest::PasswordRequest(QString fileName, bool wrongPassword, std::function<void(const QString &)> submit,
                                 std::function<void()> cancel, QObject *parent)
    : QObject(parent), m_fileName(std::move(fileName)), m_wrong(wrongPassword), m_submit(std::move(submit)),
      m_cancel(std::move(cancel)) {}

void PasswordRequest::submit(const QString &password) {
    if (m_answered)
        return;
    // Set before the callback runs, so an answer given from inside it is ignored.
    m_answered = true;
    m_submit(password);
}

void PasswordRequest::cancel() {
    if (m_answered)
        return;
    m_answered = true;
    m_cancel();
}

}  // namespace kelvora::pdf
