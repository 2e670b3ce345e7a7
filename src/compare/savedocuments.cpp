// Writing both documents with their annotations back over their files.
#include "comparisonscreen.h"
#include "filereplace.h"

#include "l10n/appstrings.h"
#include "platform/futures.h"
#include "platform/icons.h"

#include <exception>
#include <functional>

namespace kelvora {

namespace {

const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kRed = QColor::fromRgba(0xFFF44336);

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
