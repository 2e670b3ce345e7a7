#include "pdf/viewertexts.h"

#include <QMutex>

namespace kelvora::pdf {
namespace {

// Written on language changes, read when a menu opens; both on the UI thread in practice,
// but the lock keeps a stray reader elsewhere safe.
QMutex g_mutex;
ViewerTexts::Table g_texts{QStringLiteral("Copy"), QStringLiteral("Highlight"), QStringLiteral("Underline"),
                           QStringLiteral("Strikethrough"), QStringLiteral("Squiggly")};

}  // namespace

void ViewerTexts::setTexts(const Table &texts) {
    QMutexLocker lock(&g_mutex);
    g_texts = texts;
}

QString ViewerTexts::text(Key key) {
    QMutexLocker lock(&g_mutex);
    return g_texts[size_t(key)];
}

}  // namespace kelvora::pdf
