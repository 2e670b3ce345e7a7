#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace kelvora::diff {

// A word's text as compared: compatibility forms folded (ligatures, full-width letters), and one
// kind each of hyphen, dash, single quote and double quote. Returns `raw` itself when it is in
// that form already (most words of most documents), else the form written into `storage`.
QStringView normalizeWord(QStringView raw, QString &storage);
// What a normalised word compares as: without hyphens and dashes inside it, case-folded on request.
QString keyOf(const QString &normalized, bool ignoreCase);

// Interns normalised word texts as 32-bit ids, so a word costs a few bytes and comparing two is
// comparing integers. Each word gets two ids: its text (case kept, for showing it) and its key
// (what is compared: keyOf the text). Thread-safe: the two readers of a comparison intern at
// once without waiting for each other (the table is split by hash, each part with its own lock),
// and looking up a text takes no lock.
class Vocabulary {
public:
    explicit Vocabulary(bool ignoreCase);
    // The words and ids of `other`, compared with or without case: a comparison that takes up
    // words another one read keeps their ids.
    Vocabulary(const Vocabulary &other, bool ignoreCase);
    ~Vocabulary();

    struct Ids {
        quint32 text;
        quint32 key;
    };
    // `normalized` must come from normalizeWord.
    Ids intern(QStringView normalized);
    // Interns `count` texts (each from normalizeWord) into `ids`: a page's words at once, their
    // lookups overlapping in memory instead of waiting for each other.
    void intern(const QStringView *normalized, size_t count, Ids *ids);
    // The key of a text interned before, in this vocabulary's mode.
    quint32 key(quint32 text);
    QString text(quint32 id) const;
    bool ignoreCase() const { return m_ignoreCase; }
    // Words interned so far (texts and keys).
    quint32 size() const;

private:
    struct Store;
    Ids intern(QStringView normalized, size_t hash, quint64 owner);
    std::shared_ptr<Store> m_store;
    bool m_ignoreCase;
};

}  // namespace kelvora::diff
