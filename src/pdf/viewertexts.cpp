#include "pdf/viewertexts.h"

#include <QMutex>

#include <array>

namespace kelvora::pdf {
namespace {

enum Language { English, German, Turkish };

constexpr std::array<std::array<const char *, 3>, 5> kTexts{{
    {"Copy", "Kopieren", "Kopyala"},
    {"Highlight", "Hervorheben", "Vurgula"},
    {"Underline", "Unterstreichen", "Altı çizili"},
    {"Strikethrough", "Durchstreichen", "Üstü çizili"},
    {"Squiggly", "Wellenlinie", "Dalgalı çizgi"},
}};

// Written on language changes, read when a menu opens; both on the UI thread in practice,
// but the lock keeps a stray reader elsewhere safe.
QMutex g_mutex;
Language g_language = English;

}  // namespace

void ViewerTexts::setLanguage(const QString &code) {
    const QString base = code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    QMutexLocker lock(&g_mutex);
    g_language = base == QLatin1String("de") ? German : base == QLatin1String("tr") ? Turkish : English;
}

QString ViewerTexts::language() {
    QMutexLocker lock(&g_mutex);
    return g_language == German ? QStringLiteral("de") : g_language == Turkish ? QStringLiteral("tr") : QStringLiteral("en");
}

QString ViewerTexts::text(Key key) {
    QMutexLocker lock(&g_mutex);
    return QString::fromUtf8(kTexts[size_t(key)][size_t(g_language)]);
}

}  // namespace kelvora::pdf
