// Writing both documents with their annotations back over their files.
#include "comparisonscreen.h"
#include "filereplace.h"

#include "l10n/appstrings.h"
#include "platform/icons.h"

#include <QFutureWatcher>

#include <exception>
#include <functional>

namespace kelvora {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kRed = QColor::fromRgba(0xFFF44336);

// Calls `done` on the UI thread once `future` has finished, unless `owner` is gone by then: the
// watcher is the owner's child, so a closed screen silently drops what would follow.
template <typename T>
void whenFinished(QObject *owner, QFuture<T> future, std::function<void(QFuture<T>)> done) {
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, future, done = std::move(done)] {
        watcher->deleteLater();
        done(future);
    });
    watcher->setFuture(future);
}

// The error text a failed future carries; empty when it succeeded.
template <typename T>
std::optional<QString> failureOf(QFuture<T> &future) {
    try {
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            future.result();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
    return std::nullopt;
}

}  // namespace

void ComparisonScreen::saveAnnotatedDocuments() {
    showMessage(AppStrings::savingAnnotations(), QColor(), 2000, {}, true);
    const QString firstPath = m_firstFile;
    const QString secondPath = m_secondFile;

    auto fail = [this](const QString &error) {
        showMessage(AppStrings::text("errorPrefix", {{QStringLiteral("error"), error}}), kRed, 3000);
    };
    auto written = [this, fail](QFuture<void> writes) {
        if (auto error = failureOf(writes))
            return fail(*error);
        showMessage(AppStrings::annotationsSavedToPdf(), kGreen, 3000, IconTable::checkCircle());
    };
    // The second export is asked for, on the UI thread, only after the first has arrived.
    whenFinished<QByteArray>(this, m_first->exportDocument(), [=, this](QFuture<QByteArray> first) {
        if (auto error = failureOf(first))
            return fail(*error);
        const QByteArray bytes1 = first.result();
        // From here on nothing needs the screen: the writes run to their end even if it closes.
        // The second file is begun only once the first is in place.
        QFuture<void> writes = m_second->exportDocument()
                                   .then([=](const QByteArray &bytes2) {
                                       return writeFileReplacing(firstPath, bytes1).then([=] {
                                           return writeFileReplacing(secondPath, bytes2);
                                       });
                                   })
                                   .unwrap();  // all levels at once
        whenFinished<void>(this, writes, written);
    });
}

}  // namespace kelvora
