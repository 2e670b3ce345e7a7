#pragma once

// Judges a comparison's result against the known edits of a typeset revision pair
// (tests/diff/revisions/edits.json). Shared by tst_revisions and the benchmark's corpus line.
//
// The rule: every known edit is found by a change of a compatible kind whose side texts contain
// the edit's distinctive text on the edit's page. Texts compare by the engine's key rules: case
// as it is, hyphens and dashes inside a word ignored (a word split at a line end joined), white
// space collapsed. Compatible kinds: inserted = Inserted, PageInserted, or Replaced whose other
// side is a word or two; deleted likewise; replaced = Replaced, or a Deleted and an Inserted next
// to each other; moved = Moved. A change may be at most a few words larger than the edit, and
// the pieces of one edit cut at page breaks count as one change. Everything else is a further
// change.

#include "diff/comparison.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kelvora::diff::test {

struct EditSide {
    QString text;
    int page = 0;  // 1-based
};

struct KnownEdit {
    QString kind;  // "inserted", "deleted", "replaced", "moved"
    int words = 1;
    std::optional<EditSide> first;
    std::optional<EditSide> second;
};

struct RevisionPair {
    QString name;
    QString first;  // absolute paths
    QString second;
    bool layoutOnly = false;
    QList<KnownEdit> edits;
    // Text of a running header that an edit changes: compared only with running lines included.
    std::optional<KnownEdit> runningLine;
};

// The pairs of a manifest; file paths are resolved against its folder. Empty with `error` set
// when the manifest cannot be read.
QList<RevisionPair> loadRevisionPairs(const QString &manifestPath, QString *error);

// The text as the judge compares it.
QString matchKey(const QString &text);

struct Verdict {
    int found = 0;
    QList<KnownEdit> missed;
    // Per missed edit, the changes on its pages (whether or not they belong to another edit).
    std::vector<std::vector<Change>> nearMissed;
    std::vector<Change> further;  // changes that belong to no known edit
    // At most one further change, and none at all when only the layout differs.
    bool passes(const RevisionPair &pair) const;
};

Verdict judge(const RevisionPair &pair, const std::vector<Change> &changes);

// Whether some change of `changes` shows the running-line edit's text on its page.
bool showsRunningLineEdit(const KnownEdit &edit, const std::vector<Change> &changes);

// "replaced p. 7 → p. 7: "designed" → "intended"" (texts cut to `width` characters).
QString describe(const Change &change, int width = 80);
QString describe(const KnownEdit &edit);
// The verdict as lines for a failure message: missed edits and every further change.
QString report(const RevisionPair &pair, const Verdict &verdict);

// Opens both files and compares them to the end.
ChangeList compareFiles(const QString &first, const QString &second, Options options = {});

}  // namespace kelvora::diff::test
