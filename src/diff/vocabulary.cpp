#include "diff/vocabulary.h"

namespace kelvora::diff {

QString normalizeWord(const QString &raw) {
    bool ascii = true;
    for (QChar c : raw)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return raw;  // already in normal form; most words of most documents
    QString s = raw.normalized(QString::NormalizationForm_KC);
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

quint32 Vocabulary::idOf(const QString &text) {
    const auto it = m_ids.constFind(text);
    if (it != m_ids.constEnd())
        return *it;
    const auto id = quint32(m_texts.size());
    m_texts.push_back(text);
    m_ids.insert(text, id);
    return id;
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

Vocabulary::Ids Vocabulary::intern(const QString &normalized) {
    // Folding happens outside the lock: it is the expensive part.
    const QString key = keyOf(normalized, m_ignoreCase);
    std::lock_guard lock(m_mutex);
    const quint32 text = idOf(normalized);
    return Ids{text, key == normalized ? text : idOf(key)};
}

QString Vocabulary::text(quint32 id) const {
    std::lock_guard lock(m_mutex);
    return id < m_texts.size() ? m_texts[id] : QString();
}

}  // namespace kelvora::diff
