/*
 * Holds a question's texts and answers and passes the chosen key to the callback once. The key is
 * not checked against the list, so a caller can answer with one of its own that no button offers.
 */
#include "questiondialog.h"

#include <QVariantMap>

namespace kelvora {

QuestionDialogState::QuestionDialogState(QString title, QString text, QList<Answer> answers, QString cancelKey,
                                         std::function<void(const QString &key)> answered, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_text(std::move(text)), m_answers(std::move(answers)),
      m_cancelKey(std::move(cancelKey)), m_callback(std::move(answered)) {}

QVariantList QuestionDialogState::answers() const {
    QVariantList list;
    for (const Answer &a : m_answers)
        list << QVariantMap{{QStringLiteral("key"), a.key},
                            {QStringLiteral("label"), a.label},
                            {QStringLiteral("emphasis"), a.emphasis}};
    return list;
}

void QuestionDialogState::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void QuestionDialogState::answer(const QString &key) {
    if (m_answered)
        return;
    // Set before the signal and the callback, so a dialog that calls cancel() while closing finds
    // the question answered and cannot send a second key.
    m_answered = true;
    Q_EMIT closeRequested();
    if (m_callback)
        m_callback(key);
}

}  // namespace kelvora
