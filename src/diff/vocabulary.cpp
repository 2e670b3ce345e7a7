#include "diff/vocabulary.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace kelvora::diff {

QStringView normalizeWord(QStringView raw, QString &storage) {
    bool ascii = true;
    for (QChar c : raw)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return raw;
    QString &s = storage;
    s = raw.toString().normalized(QString::NormalizationForm_KC);
    for (QChar &c : s) {
        switch (c.unicode()) {
        case 0x00AD: case 0x2010: case 0x2011: case 0x2012: case 0x2212: case 0xFE63:
            c = u'-';
            break;
        case 0x2014: case 0x2015: case 0x2E3A: case 0x2E3B:
            c = QChar(0x2013);
            break;
        case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x0060: case 0x00B4:
            c = u'\'';
            break;
        case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x00AB: case 0x00BB:
            c = u'"';
            break;
        default:
            break;
        }
    }
    return s;
}

QString keyOf(const QString &normalized, bool ignoreCase) {
    // Hyphens and dashes inside a word do not count: 'machine-readable', 'machinereadable' and
    // a word split at a line end compare alike. A word of dashes alone keeps them.
    QString key;
    bool stripped = false;
    if (normalized.size() > 1 && (normalized.contains(u'-') || normalized.contains(QChar(0x2013)))) {
        for (QChar c : normalized)
            if (c != u'-' && c != QChar(0x2013))
                key += c;
        stripped = !key.isEmpty();
    }
    if (!stripped)
        key = normalized;
    return ignoreCase ? key.toCaseFolded() : key;
}

namespace {

std::atomic<quint64> g_nextStoreSerial{1};

// The words a thread interned last, found again without a lock and without touching the shared
// tables: most words of a text are a few common ones, and the two readers looking them up in
// the shared tables at once would pass the same locks' cache lines between their cores on
// every word.
struct RecentWord {
    static constexpr int kShort = 7;
    quint64 owner = 0;  // the store's serial and the mode; 0: empty
    const QChar *data = nullptr;  // the entry's text, which never changes or moves
    quint32 hash = 0;
    quint16 size = 0;
    // A short word's characters kept here too: comparing them costs no trip to the entry's text,
    // which is rarely in the cache.
    char16_t chars[kShort] = {};
    Vocabulary::Ids ids{};

    bool holds(QStringView text, quint32 textHash) const {
        if (hash != textHash || size != text.size())
            return false;
        if (size <= kShort)
            return std::equal(text.utf16(), text.utf16() + size, chars);
        return std::equal(text.begin(), text.end(), data);
    }
};
constexpr size_t kRecentWords = 16384;

RecentWord &recentSlot(size_t hash) {
    thread_local std::unique_ptr<RecentWord[]> recent;
    if (!recent)
        recent.reset(new RecentWord[kRecentWords]);
    return recent[hash & (kRecentWords - 1)];
}

}  // namespace

struct Vocabulary::Store {
    static constexpr quint32 kNoKey = 0xFFFFFFFFu;
    struct Entry {
        QString text;
        std::atomic<quint32> key[2] = {kNoKey, kNoKey};  // per mode: with case, ignoring case
    };
    // Entries live in chunks that never move, so a text is read without a lock while others
    // are added; an id is only ever handed out after its entry is written.
    static constexpr int kChunkBits = 12;
    static constexpr quint32 kChunkSize = 1u << kChunkBits;
    static constexpr quint32 kMaxChunks = 1u << 16;
    static constexpr int kShards = 64;
    // A text as the tables hold it: where its entry's text is (which never moves), part of its
    // hash and its id. Open addressing: a lookup costs a slot and the text's characters, where
    // a node per word would cost a node more and bytes more per word.
    struct Slot {
        const QChar *text = nullptr;  // null: the slot is empty
        quint32 hash = 0;
        quint32 size = 0;
        quint32 id = 0;
    };
    struct Shard {
        std::mutex mutex;
        std::vector<Slot> slots = std::vector<Slot>(64);
        size_t used = 0;

        // The slot holding `text`, or the empty one where it would go.
        Slot &find(QStringView text, quint32 hash) {
            const size_t mask = slots.size() - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                Slot &slot = slots[i];
                if (!slot.text || (slot.hash == hash && slot.size == quint32(text.size()) &&
                                   std::equal(text.begin(), text.end(), slot.text)))
                    return slot;
            }
        }
        void add(const Slot &slot) {
            if (2 * (used + 1) > slots.size()) {
                std::vector<Slot> old(slots.size() * 2);
                old.swap(slots);
                for (const Slot &s : old)
                    if (s.text)
                        place(s);
            }
            place(slot);
            ++used;
        }
        void place(const Slot &slot) {
            const size_t mask = slots.size() - 1;
            size_t i = slot.hash & mask;
            while (slots[i].text)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
    };

    // Never used again by another store, so a thread's recent words of a store gone never match.
    const quint64 serial = g_nextStoreSerial.fetch_add(1);
    Shard shards[kShards];
    std::unique_ptr<std::atomic<Entry *>[]> chunks{new std::atomic<Entry *>[kMaxChunks]()};
    std::atomic<quint32> next{0};
    std::mutex chunkMutex;

    ~Store() {
        for (quint32 c = 0; c < kMaxChunks; ++c)
            delete[] chunks[c].load();
    }

    Entry *entry(quint32 id) const {
        Entry *chunk = chunks[id >> kChunkBits].load(std::memory_order_acquire);
        return chunk ? chunk + (id & (kChunkSize - 1)) : nullptr;
    }

    Entry &newEntry(quint32 id) {
        std::atomic<Entry *> &slot = chunks[id >> kChunkBits];
        Entry *chunk = slot.load(std::memory_order_acquire);
        if (!chunk) {
            std::lock_guard lock(chunkMutex);
            chunk = slot.load(std::memory_order_acquire);
            if (!chunk) {
                chunk = new Entry[kChunkSize];
                slot.store(chunk, std::memory_order_release);
            }
        }
        return chunk[id & (kChunkSize - 1)];
    }

    quint32 idOf(QStringView text) { return idOf(text, qHash(text)); }

    quint32 idOf(QStringView text, size_t hash) {
        Shard &shard = shards[hash % kShards];
        const quint32 inShard = quint32(hash / kShards);  // the bits that did not pick the shard
        std::lock_guard lock(shard.mutex);
        if (const Slot &found = shard.find(text, inShard); found.text)
            return found.id;
        const quint32 id = next.fetch_add(1);
        if (id >= kMaxChunks * kChunkSize)
            throw std::length_error("too many different words");
        Entry &added = newEntry(id);
        added.text = text.toString();
        shard.add(Slot{added.text.constData(), inShard, quint32(added.text.size()), id});
        return id;
    }

    quint32 keyOf(quint32 id, bool ignoreCase) {
        Entry &e = *entry(id);
        std::atomic<quint32> &slot = e.key[ignoreCase ? 1 : 0];
        quint32 key = slot.load(std::memory_order_acquire);
        if (key != kNoKey)
            return key;
        // Two threads may get here at once for one word: both find the same key.
        const QString &text = e.text;
        const QString keyText = diff::keyOf(text, ignoreCase);
        key = keyText == text ? id : idOf(keyText);
        slot.store(key, std::memory_order_release);
        return key;
    }
};

Vocabulary::Vocabulary(bool ignoreCase) : m_store(std::make_shared<Store>()), m_ignoreCase(ignoreCase) {}

Vocabulary::Vocabulary(const Vocabulary &other, bool ignoreCase) : m_store(other.m_store), m_ignoreCase(ignoreCase) {}

Vocabulary::~Vocabulary() = default;

Vocabulary::Ids Vocabulary::intern(QStringView normalized) {
    Ids ids;
    intern(&normalized, 1, &ids);
    return ids;
}

void Vocabulary::intern(const QStringView *normalized, size_t count, Ids *ids) {
    // The recent words are more than the core's cache holds: each word's slot is asked for a
    // few words ahead, so the reads of the slots overlap rather than each stalling the reader.
    constexpr size_t kAhead = 12;
    thread_local std::vector<size_t> hashes;
    hashes.resize(count);
    for (size_t i = 0; i < count; ++i)
        hashes[i] = qHash(normalized[i]);
    for (size_t i = 0; i < std::min(count, kAhead); ++i)
        __builtin_prefetch(&recentSlot(hashes[i]));
    const quint64 owner = m_store->serial * 2 + (m_ignoreCase ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            __builtin_prefetch(&recentSlot(hashes[i + kAhead]));
        ids[i] = intern(normalized[i], hashes[i], owner);
    }
}

Vocabulary::Ids Vocabulary::intern(QStringView normalized, size_t hash, quint64 owner) {
    RecentWord &recent = recentSlot(hash);
    if (recent.owner == owner && recent.holds(normalized, quint32(hash)))
        return recent.ids;
    const quint32 text = m_store->idOf(normalized, hash);
    const Ids ids{text, m_store->keyOf(text, m_ignoreCase)};
    const QString &stored = m_store->entry(text)->text;
    recent.owner = owner;
    recent.data = stored.constData();
    recent.hash = quint32(hash);
    // A word too long for the size field is looked up in the store each time.
    recent.size = quint16(std::min<qsizetype>(stored.size(), 0xFFFF));
    if (stored.size() >= 0xFFFF)
        recent.owner = 0;
    std::copy_n(stored.utf16(), std::min<qsizetype>(stored.size(), RecentWord::kShort), recent.chars);
    recent.ids = ids;
    return ids;
}

quint32 Vocabulary::key(quint32 text) {
    const Store::Entry *entry = text < m_store->next.load() ? m_store->entry(text) : nullptr;
    return entry ? m_store->keyOf(text, m_ignoreCase) : text;
}

QString Vocabulary::text(quint32 id) const {
    const Store::Entry *entry = id < m_store->next.load() ? m_store->entry(id) : nullptr;
    return entry ? entry->text : QString();
}

quint32 Vocabulary::size() const { return m_store->next.load(); }

}  // namespace kelvora::diff
