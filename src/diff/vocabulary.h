#pragma once

#include <QHash>
#include <QString>

#include <deque>
#include <mutex>

namespace kelvora::diff {

// A word's text as compared: compatibility forms folded (ligatures, full-width letters), and one
// kind each of hyphen, dash, single quote and double quote.
QString normalizeWord(const QString &raw);
// What a normalised word compares as: without hyphens and dashes inside it, case-folded on request.
QString keyOf(const QString &normalized, bool ignoreCase);

// Interns normalised word texts as 32-bit ids, so a word costs a few bytes and comparing two is
// comparing integers. Each word gets two ids: its text (case kept, for showing it) and its key
// (what is compared: keyOf the text). Thread-safe.
class Vocabulary {
public:
    explicit Vocabulary(bool ignoreCase) : m_ignoreCase(ignoreCase) {}

    struct Ids {
        quint32 text;
        quint32 key;
    };
    // `normalized` must come from normalizeWord.
    Ids intern(const QString &normalized);
    QString text(quint32 id) const;

private:
    quint32 idOf(const QString &text);  // call with m_mutex held

    const bool m_ignoreCase;
    mutable std::mutex m_mutex;
    QHash<QString, quint32> m_ids;
    std::deque<QString> m_texts;
};

}  // namespace kelvora::diff
