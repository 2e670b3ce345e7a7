#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace kelvora {

// A question with a few answers, shown as a modal dialog. The callback hears at most one answer:
// the chosen one, or the cancelling one when the dialog is closed any other way (cancel()).
class QuestionDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    // Can change while the question is open, when what it asks about changes.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    // One map per answer, left to right: key, label, and emphasis ("cancel", "plain", "main").
    Q_PROPERTY(QVariantList answers READ answers CONSTANT)
public:
    struct Answer {
        QString key;
        QString label;
        QString emphasis;
    };

    QuestionDialogState(QString title, QString text, QList<Answer> answers, QString cancelKey,
                        std::function<void(const QString &key)> answered, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    QVariantList answers() const;
    bool isAnswered() const { return m_answered; }

    Q_INVOKABLE void answer(const QString &key);
    Q_INVOKABLE void cancel() { answer(m_cancelKey); }

Q_SIGNALS:
    void closeRequested();
    void textChanged();

private:
    QString m_title;
    QString m_text;
    QList<Answer> m_answers;
    QString m_cancelKey;
    std::function<void(const QString &)> m_callback;
    bool m_answered = false;
};

}  // namespace kelvora
