/*
 * Writes a report on a worker thread and brings progress and result back to this object through
 * the event loop. One run goes at a time: start sets the running flag, the worker fills a shared
 * Outcome, and the finish handler clears the flag and turns the Outcome into one message and the
 * finished signal. Cancelling only asks the worker to stop; the run ends through the same handler.
 */
#include "compare/reportexport.h"

#include "l10n/appstrings.h"
#include "platform/futures.h"
#include "platform/statuscolors.h"
#include "platform/threadpriority.h"

#include <QFileInfo>
#include <QtConcurrent>

#include <cmath>

namespace kelvora {

// Shared by worker and finish handler, so it lives until both are done with it. The failure stays
// empty on success and on cancel.
struct ReportExport::Outcome {
    bool written = false;
    bool cancelled = false;
    std::optional<diffreport::ReportError::Reason> failure;
    QString error;
};

ReportExport::ReportExport(Messages messages, QObject *parent) : QObject(parent), m_messages(std::move(messages)) {}

ReportExport::~ReportExport() {
    m_stop.request_stop();
    m_work.waitForFinished();
}

QString ReportExport::statusText() const {
    // Rounded down: 0.999 shows as 99, so 100 appears only at the end.
    return AppStrings::text("exportingReport", {{QStringLiteral("percent"), int(std::floor(m_progress * 100))}});
}

void ReportExport::setProgress(double progress) {
    // Progress only rises within a run, and a queued value that arrives after the run is dropped.
    if (!m_running || progress <= m_progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void ReportExport::cancel() { m_stop.request_stop(); }

void ReportExport::start(diffreport::ReportInput input, const QString &path) {
    if (m_running)
        return;
    m_running = true;
    m_progress = 0;
    // A stop source stays stopped once asked, so a run after a cancelled one needs a new one.
    m_stop = std::stop_source();
    Q_EMIT runningChanged();
    Q_EMIT progressChanged();
    auto outcome = std::make_shared<Outcome>();
    // This object outlives the work (its destructor waits), so progress may be posted to it.
    m_work = QtConcurrent::run(&fileWorkPool(), [this, input = std::move(input), path, stop = m_stop.get_token(), outcome] {
        int shown = -1;
        auto progress = [this, &shown](double value) {
            // Posts once per whole percent: after 0.121, a value of 0.129 is still 12 and is not
            // sent.
            if (const int percent = int(value * 100); percent != shown) {
                shown = percent;
                QMetaObject::invokeMethod(this, [this, value] { setProgress(value); }, Qt::QueuedConnection);
            }
        };
        try {
            outcome->written = diffreport::writeReport(input, path, stop, progress);
            // Returning false without an exception counts as a cancel.
            outcome->cancelled = !outcome->written;
        } catch (const diffreport::ReportError &e) {
            outcome->failure = e.reason();
            outcome->error = QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            outcome->failure = diffreport::ReportError::Reason::Writing;
            outcome->error = QString::fromUtf8(e.what());
        }
    });
    whenFinished<void>(this, m_work, [this, path, outcome](QFuture<void>) {
        m_running = false;
        Q_EMIT runningChanged();
        Q_EMIT progressChanged();
        using Reason = diffreport::ReportError::Reason;
        if (outcome->written)
            m_messages(AppStrings::text("reportExported", {{QStringLiteral("file"), QFileInfo(path).fileName()}}),
                       StatusColors::success());
        else if (outcome->cancelled)
            m_messages(AppStrings::reportExportCancelled(), StatusColors::info());
        else if (outcome->failure == Reason::Format)
            m_messages(AppStrings::reportNeedsExtension(), StatusColors::error());
        else if (outcome->failure == Reason::ComparedFile)
            m_messages(AppStrings::reportReplacesComparedFile(), StatusColors::error());
        else
            m_messages(AppStrings::text("reportExportFailed", {{QStringLiteral("error"), outcome->error}}), StatusColors::error());
        // Sent after the running flag is cleared, so a receiver may start the next report.
        Q_EMIT finished(outcome->written);
    });
}

}  // namespace kelvora
