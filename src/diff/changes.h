#pragma once

#include "pdf/engine/pdftypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kelvora::diff {

// Rectangles are in page points as displayed (pdf::DisplayedSpace).
// Page numbers are 0-based here; the command line's report counts from 1.

// Visual: pages whose text is equal but whose drawing differs (figures, images, scans); its rects
// are the regions that differ.
enum class ChangeKind { Inserted, Deleted, Replaced, Moved, PageInserted, PageRemoved, Visual };
constexpr int kChangeKindCount = 7;

// "inserted", "deleted", …: the kinds' names in reports.
const char *kindName(ChangeKind kind);

// Rectangles of a change on a page after its first: text that runs on over a page break.
struct PagePart {
    int page = -1;
    QList<pdf::DisplayedRect> rects;
    bool operator==(const PagePart &) const = default;
};

// One document's part of a change. A side that is not present (the first side of an insertion,
// the second of a deletion, the other document of a page present in one only) may still name
// where the text would stand: `page` and one zero-width rect (the caret), or page -1.
struct ChangeSide {
    bool present = false;
    int page = -1;  // where the text starts
    QString text;
    QList<pdf::DisplayedRect> rects;  // on `page`
    QList<PagePart> continued;  // on the pages it runs on to, in order
};

struct Change {
    quint32 id = 0;  // stable for the comparison's lifetime, also when the change is updated
    ChangeKind kind = ChangeKind::Replaced;
    ChangeSide first;
    ChangeSide second;
};

struct ChangeCounts {
    std::array<int, kChangeKindCount> byKind{};
    int operator[](ChangeKind kind) const { return byKind[size_t(kind)]; }
    int total() const;
};

// One entry of the page map: a page of each document that correspond, or a page of one
// document alone (the other is nullopt). Lists every page of both documents once, in order.
struct PagePair {
    std::optional<int> first;
    std::optional<int> second;
    bool operator==(const PagePair &) const = default;
};

// What the comparison publishes as it goes: new changes (appended in order), changes found
// later to be something else (a deletion or insertion that turned out to be one half of moved
// text: same id, same place in the list; the other half is never published), the page map's
// next entries, and how far it has got. Problems that did not stop it (a page that could not
// be read) are in `warnings`.
struct Update {
    std::vector<Change> added;
    std::vector<Change> updated;
    QStringList warnings;
    std::vector<PagePair> pages;
    double progress = 0;  // 0 … 1
    bool finished = false;
};

// The whole result so far: applies updates in the order they were published.
class ChangeList {
public:
    void apply(const Update &update);

    const std::vector<Change> &changes() const { return m_changes; }
    const std::vector<PagePair> &pageMap() const { return m_pages; }
    const QStringList &warnings() const { return m_warnings; }
    ChangeCounts counts() const;
    double progress() const { return m_progress; }
    bool isFinished() const { return m_finished; }
    // Index into changes() of the change with this id, or -1.
    int indexOf(quint32 id) const;

private:
    std::vector<Change> m_changes;
    std::vector<PagePair> m_pages;
    QStringList m_warnings;
    double m_progress = 0;
    bool m_finished = false;
};

}  // namespace kelvora::diff
