/*
 * Judges the changes found between two revisions of a PDF against a manifest of known edits.
 * loadRevisionPairs reads the manifest, compareFiles produces the changes, and judge pairs them
 * off through a Matcher: find looks for the start of an edit, extendAll then adds pieces on
 * following pages, and unused returns what is left over, in that order. Text is compared through
 * matchKey, so quote style and hyphenation do not decide a match. Manifest pages count from 1 and
 * change pages from 0, which is why 1 is added wherever the two meet.
 */
#include "revisionjudge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvora::diff::test {

namespace {

// Words a change may hold beyond its edit: a neighbour joined in, a section number.
constexpr int kSlack = 8;
// An insertion reported as replaced may take this many words of its neighbourhood along.
constexpr int kTouch = 3;

// Anything but a JSON object, a missing member included, gives no side, and sideMatches then fails
// for that side.
std::optional<EditSide> sideOf(const QJsonValue &value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    return EditSide{o.value(u"text").toString(), o.value(u"page").toInt()};
}

// An edit without a word count is taken as one word long, which sets its size limit in
// Matcher::find to 1 + kSlack = 9 words.
KnownEdit editOf(const QJsonObject &o) {
    return KnownEdit{o.value(u"kind").toString(), o.value(u"words").toInt(1), sideOf(o.value(u"first")),
                     sideOf(o.value(u"second"))};
}

// Counts words of the match key, not of the raw text: a word hyphenated across a line end counts
// once, and an absent side counts 0.
int wordCount(const ChangeSide &side) {
    return side.present ? int(matchKey(side.text).split(u' ', Qt::SkipEmptyParts).size()) : 0;
}

// Containment, not equality: the change may hold neighbouring words around the edit's text. How
// many is bounded separately, by the limit in Matcher::find.
bool sideMatches(const ChangeSide &side, const std::optional<EditSide> &edit) {
    return edit && side.present && side.page + 1 == edit->page && matchKey(side.text).contains(matchKey(edit->text));
}

bool isOneOf(ChangeKind kind, std::initializer_list<ChangeKind> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Kinds that may carry a further piece of an edit cut at a page break.
bool continues(const KnownEdit &edit, ChangeKind kind) {
    using K = ChangeKind;
    if (edit.kind == u"inserted")
        return isOneOf(kind, {K::Inserted, K::PageInserted, K::Replaced});
    if (edit.kind == u"deleted")
        return isOneOf(kind, {K::Deleted, K::PageRemoved, K::Replaced});
    if (edit.kind == u"moved")
        return kind == K::Moved;
    // Reached by replacements. One-sided kinds count too, because the old and the new text may
    // differ in length, so that just one of them runs on to the next page.
    return isOneOf(kind, {K::Replaced, K::Inserted, K::Deleted});
}

// The change as the start of the edit, or not.
bool starts(const KnownEdit &edit, const Change &c) {
    using K = ChangeKind;
    // With kTouch at 3, a replacement that swaps 3 old words for the new text still starts an
    // insertion; with 4 it does not.
    if (edit.kind == u"inserted")
        return (isOneOf(c.kind, {K::Inserted, K::PageInserted}) || (c.kind == K::Replaced && wordCount(c.first) <= kTouch)) &&
               sideMatches(c.second, edit.second);
    if (edit.kind == u"deleted")
        return (isOneOf(c.kind, {K::Deleted, K::PageRemoved}) || (c.kind == K::Replaced && wordCount(c.second) <= kTouch)) &&
               sideMatches(c.first, edit.first);
    if (edit.kind == u"moved")
        return c.kind == K::Moved && sideMatches(c.first, edit.first) && sideMatches(c.second, edit.second);
    return c.kind == K::Replaced && sideMatches(c.first, edit.first) && sideMatches(c.second, edit.second);
}

// Pairs edits with changes so that a change serves one edit at most. It keeps a reference to the
// vector of changes, which must outlive it, and relies on the order of that vector for neighbours
// and continuations.
class Matcher {
public:
    Matcher(const std::vector<Change> &changes) : m_changes(changes), m_used(changes.size(), false) {}

    // Marks the changes that start the edit used; false when there are none.
    bool find(const KnownEdit &edit) {
        // The limit holds for each side on its own: an edit of 5 words accepts up to 13 on the
        // first side and 13 on the second. Without it, one huge change containing the text would
        // pass as the edit.
        const int limit = edit.words + kSlack;
        for (size_t i = 0; i < m_changes.size(); ++i) {
            if (m_used[i] || !starts(edit, m_changes[i]))
                continue;
            // The inner braces make a list holding the index i, not a vector of i elements.
            Group group{{i}, wordCount(m_changes[i].first), wordCount(m_changes[i].second)};
            if (group.words[0] > limit || group.words[1] > limit)
                continue;
            take(edit, std::move(group));
            return true;
        }
        // A replacement reported as a deletion next to an insertion.
        if (edit.kind != u"replaced")
            return false;
        // Written as i + 1 < size because size is unsigned: size - 1 would wrap round for an empty
        // list.
        for (size_t i = 0; i + 1 < m_changes.size(); ++i) {
            if (m_used[i] || m_used[i + 1])
                continue;
            const Change &a = m_changes[i], &b = m_changes[i + 1];
            // The pair may come in either order. If neither change is a deletion, or both are, one
            // of the roles gets the wrong kind and the test below rejects the pair.
            const Change &deletion = a.kind == ChangeKind::Deleted ? a : b;
            const Change &insertion = a.kind == ChangeKind::Deleted ? b : a;
            if (deletion.kind != ChangeKind::Deleted || insertion.kind != ChangeKind::Inserted ||
                !sideMatches(deletion.first, edit.first) || !sideMatches(insertion.second, edit.second))
                continue;
            Group group{{i, i + 1}, wordCount(deletion.first), wordCount(insertion.second)};
            if (group.words[0] > limit || group.words[1] > limit)
                continue;
            take(edit, std::move(group));
            return true;
        }
        return false;
    }

    // Adds to each found edit the pieces that continue it on the following pages, once every
    // edit has its start: a piece that starts another edit is never taken as a continuation.
    void extendAll() {
        for (auto &[edit, group] : m_groups)
            extend(edit, group);
    }

    // Call after extendAll; before it, the later pieces of an edit cut at a page break would still
    // be among these.
    std::vector<Change> unused() const {
        std::vector<Change> out;
        for (size_t i = 0; i < m_changes.size(); ++i)
            if (!m_used[i])
                out.push_back(m_changes[i]);
        return out;
    }

private:
    // The indexes of the changes that started an edit, in ascending order, and the words found so
    // far on the first and second side. Pieces added by extend raise the word counts but are not
    // entered in members.
    struct Group {
        std::vector<size_t> members;
        int words[2];
    };

    void take(const KnownEdit &edit, Group group) {
        for (size_t m : group.members)
            m_used[m] = true;
        // The group is moved away here, so its members have to be marked before this line.
        m_groups.emplace_back(edit, std::move(group));
    }

    // Takes the following changes while they continue the edit on the next page and the edit is
    // larger than what was found of it so far.
    void extend(const KnownEdit &edit, Group &group) {
        const int limit = edit.words + kSlack;
        // -1 marks a side on which the start has no text. A later piece that does have text there
        // fails the inPlace test and ends the extension.
        int lastPage[2] = {-1, -1};
        for (size_t m : group.members) {
            if (m_changes[m].first.present)
                lastPage[0] = m_changes[m].first.page;
            if (m_changes[m].second.present)
                lastPage[1] = m_changes[m].second.page;
        }
        // Begins after the last member and stops at the first change that is used or does not fit,
        // so the pieces must follow one another without a gap.
        for (size_t j = group.members.back() + 1; j < m_changes.size() && !m_used[j]; ++j) {
            const Change &c = m_changes[j];
            if (!continues(edit, c.kind))
                break;
            const ChangeSide *sides[2] = {&c.first, &c.second};
            bool onNextPage = false, inPlace = true;
            for (int s = 0; s < 2; ++s) {
                if (!sides[s]->present)
                    continue;
                // One side moving to the next page is enough, as long as the other, if present,
                // stays on its page or moves on as well.
                if (lastPage[s] >= 0 && sides[s]->page == lastPage[s] + 1)
                    onNextPage = true;
                else if (sides[s]->page != lastPage[s])
                    inPlace = false;
            }
            const int words0 = group.words[0] + wordCount(c.first), words1 = group.words[1] + wordCount(c.second);
            // Example: an edit of 40 words with 25 found on page 2 has a limit of 48. A piece of
            // 15 on page 3 is taken, giving 40; the edit is then complete and a further piece on
            // page 4 is left as unused.
            const bool incomplete = std::max(group.words[0], group.words[1]) < edit.words;
            if (!incomplete || !onNextPage || !inPlace || words0 > limit || words1 > limit)
                break;
            group.words[0] = words0;
            group.words[1] = words1;
            m_used[j] = true;
            for (int s = 0; s < 2; ++s)
                if (sides[s]->present)
                    lastPage[s] = sides[s]->page;
        }
    }

    const std::vector<Change> &m_changes;
    std::vector<bool> m_used;
    std::vector<std::pair<KnownEdit, Group>> m_groups;
};

// The result is at most `width` characters including the ellipsis, and simplified() keeps it on
// one line of the report.
QString cut(const QString &text, int width) {
    const QString t = text.simplified();
    return t.size() <= width ? t : t.left(width - 1) + u'…';
}

}  // namespace

// On failure `error` is set and the list is empty; on success `error` is left untouched. It must
// point to a string in either case.
QList<RevisionPair> loadRevisionPairs(const QString &manifestPath, QString *error) {
    QFile file(manifestPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(manifestPath);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (json.isNull()) {
        *error = QStringLiteral("%1: %2").arg(manifestPath, parseError.errorString());
        return {};
    }
    // File names in the manifest are relative to its own folder, not to the working directory;
    // absolute ones stay as they are.
    const QDir folder = QFileInfo(manifestPath).absoluteDir();
    QList<RevisionPair> pairs;
    for (const QJsonValue &v : json.object().value(u"pairs").toArray()) {
        const QJsonObject o = v.toObject();
        RevisionPair pair;
        pair.name = o.value(u"name").toString();
        pair.first = folder.absoluteFilePath(o.value(u"first").toString());
        pair.second = folder.absoluteFilePath(o.value(u"second").toString());
        pair.layoutOnly = o.value(u"layoutOnly").toBool();
        for (const QJsonValue &e : o.value(u"edits").toArray())
            pair.edits << editOf(e.toObject());
        if (o.value(u"runningLine").isObject())
            pair.runningLine = editOf(o.value(u"runningLine").toObject());
        pairs << pair;
    }
    // Also catches valid JSON of another shape, such as a top-level array, since object() is then
    // empty.
    if (pairs.isEmpty())
        *error = QStringLiteral("%1 lists no pairs").arg(manifestPath);
    return pairs;
}

// Meaningful only when both texts go through it. For example "exam-\nple" and "example" both give
// "example", and "well-known" gives "wellknown", while the dash in "3 - 5" stays because spaces
// surround it. Letter case is kept.
QString matchKey(const QString &text) {
    static const QRegularExpression splitAtLineEnd(QStringLiteral("(\\w)[-\\x{2010}-\\x{2014}\\x{00ad}]\\s+(\\w)"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    // Lookarounds leave the letters unconsumed, so in "a-b-c" the b can border both hyphens and
    // both are removed.
    static const QRegularExpression insideWord(QStringLiteral("(?<=\\w)[-\\x{2010}-\\x{2014}\\x{00ad}]+(?=\\w)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString t = text.normalized(QString::NormalizationForm_KC);
    // Compatibility normalization does not fold curly quotes, hence the explicit replacements.
    for (auto [from, to] : {std::pair{u'\u201c', u'"'}, {u'\u201d', u'"'}, {u'\u2018', u'\''}, {u'\u2019', u'\''}})
        t.replace(QChar(from), QChar(to));
    t.replace(splitAtLineEnd, QStringLiteral("\\1\\2"));
    t.remove(insideWord);
    return t.simplified();
}

// A layout-only pair tolerates no further change, others one. The running line has no part in
// this; showsRunningLineEdit tests it separately.
bool Verdict::passes(const RevisionPair &pair) const {
    return missed.isEmpty() && further.size() <= (pair.layoutOnly ? 0u : 1u);
}

// Edits are tried in manifest order and the first fitting change wins, so an earlier edit can
// claim a change that a later one would also fit.
Verdict judge(const RevisionPair &pair, const std::vector<Change> &changes) {
    Verdict verdict;
    Matcher matcher(changes);
    for (const KnownEdit &edit : pair.edits) {
        if (matcher.find(edit)) {
            ++verdict.found;
            continue;
        }
        verdict.missed << edit;
        // Lists the changes on the missed edit's pages, those already used by other edits
        // included, to show what was reported there instead.
        std::vector<Change> near;
        for (const Change &c : changes)
            if ((edit.first && c.first.present && c.first.page + 1 == edit.first->page) ||
                (edit.second && c.second.present && c.second.page + 1 == edit.second->page))
                near.push_back(c);
        // Added even when empty: report reads nearMissed with the index of missed, so the two must
        // grow together.
        verdict.nearMissed.push_back(std::move(near));
    }
    matcher.extendAll();
    verdict.further = matcher.unused();
    return verdict;
}

// One matching side is enough, and neither the kind nor the size of the change is tested.
bool showsRunningLineEdit(const KnownEdit &edit, const std::vector<Change> &changes) {
    return std::any_of(changes.begin(), changes.end(), [&](const Change &c) {
        return sideMatches(c.first, edit.first) || sideMatches(c.second, edit.second);
    });
}

// An absent side that still knows its page is shown as that page in parentheses, without text; one
// with no page is a dash.
QString describe(const Change &change, int width) {
    auto side = [&](const ChangeSide &s) {
        return s.present ? QStringLiteral("p. %1 \"%2\"").arg(s.page + 1).arg(cut(s.text, width))
                         : s.page >= 0 ? QStringLiteral("(p. %1)").arg(s.page + 1) : QStringLiteral("-");
    };
    return QStringLiteral("%1 %2 → %3 (%4 / %5 words)")
        .arg(QLatin1String(kindName(change.kind)), side(change.first), side(change.second))
        .arg(wordCount(change.first))
        .arg(wordCount(change.second));
}

QString describe(const KnownEdit &edit) {
    auto side = [](const std::optional<EditSide> &s) {
        return s ? QStringLiteral("p. %1 \"%2\"").arg(s->page).arg(s->text) : QStringLiteral("-");
    };
    return QStringLiteral("%1 %2 → %3 (%4 words)").arg(edit.kind, side(edit.first), side(edit.second)).arg(edit.words);
}

QString report(const RevisionPair &pair, const Verdict &verdict) {
    QStringList lines{QStringLiteral("%1: %2 of %3 edits found, %4 further changes%5")
                          .arg(pair.name)
                          .arg(verdict.found)
                          .arg(pair.edits.size())
                          .arg(verdict.further.size())
                          .arg(pair.layoutOnly ? QStringLiteral(" (layout only)") : QString())};
    for (qsizetype i = 0; i < verdict.missed.size(); ++i) {
        lines << QStringLiteral("  missed:  ") + describe(verdict.missed[i]);
        for (const Change &c : verdict.nearMissed[size_t(i)])
            lines << QStringLiteral("    on its page: ") + describe(c);
    }
    for (const Change &c : verdict.further)
        lines << QStringLiteral("  further: ") + describe(c);
    return lines.join(u'\n');
}

// Opens the files independently, so the same path given twice is opened twice.
ChangeList compareFiles(const QString &first, const QString &second, Options options) {
    return compare(std::make_shared<PdfPageSource>(pdf::PdfDocument::open(first)),
                   std::make_shared<PdfPageSource>(pdf::PdfDocument::open(second)), options);
}

}  // namespace kelvora::diff::test
