/*
 * Backs the note dialog. Typed text and swatch picks are stored here and announced through
 * changed, while save and cancel both end in finished, so a listener tells them apart by whether
 * result() holds a value.
 */
#include "commentdialog.h"

#include <algorithm>
#include <cmath>

namespace kelvora {

CommentDialogState::CommentDialogState(QString documentName, int page, QObject *parent)
    : QObject(parent), m_documentName(std::move(documentName)), m_page(page) {}

const QList<QColor> &CommentDialogState::palette() {
    // The initial colour is the first entry, so chosenIndex starts at 0.
    static const QList<QColor> colors = {pdf::markupYellow(), QColor::fromRgba(0xFF90CAF9),
                                         QColor::fromRgba(0xFFA5D6A7), QColor::fromRgba(0xFFEF9A9A),
                                         QColor::fromRgba(0xFFFFCC80), QColor::fromRgba(0xFFCE93D8)};
    return colors;
}

void CommentDialogState::setText(const QString &text) {
    // Unchanged text emits nothing, which keeps a two-way QML binding from echoing.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

QVariantList CommentDialogState::swatches() const {
    QVariantList list;
    for (const QColor &c : palette())
        list << c;
    return list;
}

void CommentDialogState::pickSwatch(int index) {
    // With six colours, 0 to 5 are accepted; -1 or 6 leaves the choice as it was.
    if (index < 0 || index >= palette().size())
        return;
    m_color = palette().at(index);
    Q_EMIT changed();
}

void CommentDialogState::save() {
    if (!canSave())
        return;
    m_result = Result{m_text.trimmed(), m_color};
    Q_EMIT finished();
}

void CommentDialogState::cancel() {
    // Drops the result of an earlier save, so finished reads as a cancel.
    m_result.reset();
    Q_EMIT finished();
}

QColor noteColor(const QColor &color) {
    // For example, 0.5 * 255 = 127.5 rounds to 128. The clamp keeps out-of-range fractions within
    // a valid component.
    const auto channel = [](double fraction) { return std::clamp(int(std::lround(fraction * 255)), 0, 255); };
    // Alpha is not passed on, so the note colour is opaque.
    return QColor(channel(color.redF()), channel(color.greenF()), channel(color.blueF()));
}

}  // namespace kelvora
