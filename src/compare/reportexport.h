#pragma once

#include "diffreport/reportwriter.h"

#include <QColor>
#include <QFuture>
#include <QObject>

#include <functional>
#include <stop_token>

namespace kelvora {

// Writes the difference report of the comparison screen in the background, with progress and
// cancel; tells the user how it went through `messages`. Reads the compared documents, never
// writes them.
class ReportExport : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY progressChanged)
public:
    using Messages = std::function<void(const QString &text, const QColor &colour)>;

    explicit ReportExport(Messages messages, QObject *parent = nullptr);
    // Stops a report being written and waits for it: at most one page pair is drawn meanwhile.
    ~ReportExport() override;

    // Writes the report to `path` (its format by the extension); ignored while one is written.
    void start(diffreport::ReportInput input, const QString &path);
    Q_INVOKABLE void cancel();

    bool running() const { return m_running; }
    double progress() const { return m_progress; }
    QString statusText() const;

Q_SIGNALS:
    void runningChanged();
    void progressChanged();
    // The report is written (true) or not (false: failed or cancelled); the message is shown.
    void finished(bool written);

private:
    struct Outcome;
    void setProgress(double progress);

    Messages m_messages;
    bool m_running = false;
    double m_progress = 0;
    std::stop_source m_stop;
    QFuture<void> m_work;
};

}  // namespace kelvora
