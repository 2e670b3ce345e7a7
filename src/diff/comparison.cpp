#include "diff/comparison.h"

#include "diff/editscript.h"
#include "diff/pagealign.h"
#include "diff/pagetext.h"
#include "platform/threadpriority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kelvora::diff {
namespace {

using Clock = std::chrono::steady_clock;

// How far ahead the search for the next identical page pair looks, tried in turn: most edits
// resynchronise within a few pages; a long run of inserted or removed pages needs more.
constexpr int kSearchReach[] = {32, 128, 512};
// Pages aligned at once by similarity when no identical pair is in reach; the first half of
// the result is kept and the rest aligned again with the next pages.
constexpr int kWindow = 32;
// Runs of at least this many words, deleted in one place and inserted nearly alike in another,
// are moved text.
constexpr int kMovedMinWords = 8;
constexpr double kMovedSimilarity = 0.85;
constexpr size_t kMaxOpenRuns = 2000;
// Two edits separated by at most this many equal words are one change.
constexpr int kJoinGap = 2;
constexpr auto kPublishInterval = std::chrono::milliseconds(50);
// Pages with equal text but another drawing are compared as images this many pixels on their
// longer side (about what a pane shows), in cells of this many pixels; a cell differs when enough
// of its pixels differ by more than the tolerance in a colour channel (anti-aliasing stays below).
constexpr double kVisualPixels = 1000;
constexpr int kCell = 8;
constexpr int kPixelTolerance = 40;
constexpr int kPixelsPerCell = 3;
// More separate regions than this on one page are shown as the one region around them all.
constexpr int kMaxRegions = 24;

struct Document {
    std::shared_ptr<const PageSource> source;
    int count = 0;
    std::vector<std::unique_ptr<PageText>> pages;  // [released, ready) are set
    std::atomic<int> ready{0};  // written by the reader thread
    int prepared = 0;  // pages with running lines marked; the driver's
    int released = 0;  // pages already dropped; the driver's
    std::thread reader;
};

// A word of one side of a region: where it is and what it compares as.
struct WordRef {
    int page;
    int index;
};

struct Hunk {
    int aFrom, aTo, bFrom, bTo;
};

// A deletion or insertion long enough to be half of moved text, kept until its other half turns
// up (or the comparison ends).
struct OpenRun {
    Change change;
    std::vector<quint32> keys;
};

}  // namespace

struct Comparison::Impl {
    Options options;
    Sink sink;
    Vocabulary vocabulary;
    Document docs[2];
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread driver;
    bool started = false;
    QStringList readerWarnings;  // guarded by `mutex`

    // The driver's state.
    int next[2] = {0, 0};  // first page of each document not yet aligned
    quint32 nextId = 1;
    Update pending;
    bool publishedChange = false;
    Clock::time_point lastPublish = Clock::now();
    std::deque<OpenRun> openRuns;
    RunningSignatures runningSignatures;
    // Page pairs with equal text whose drawings may differ, compared once the text is done.
    std::vector<std::pair<int, int>> drawingPairs;
    size_t drawingsDone = 0;

    Impl(Options o, Sink s) : options(o), sink(std::move(s)), vocabulary(o.ignoreCase) {}

    void read(int side);
    void drive();
    void prepare(int side);
    bool step();
    std::optional<std::pair<int, int>> findAnchor(int a0, int a1, int b0, int b1) const;
    void alignRegion(int a0, int a1, int b0, int b1);
    void commit(const std::vector<AlignStep> &steps);
    void release(int side);
    void publish(bool force);
    void compareDrawings();

    const PageText &page(int side, int index) const { return *docs[side].pages[size_t(index)]; }
    // Applies running lines found since the pages were prepared (by the other document, too).
    void refresh(int side, int from, int to) {
        for (int p = from; p < to; ++p)
            applyRunningLines(*docs[side].pages[size_t(p)], runningSignatures);
    }
    bool compared(const PageText &page, size_t i) const { return options.includeRunningLines || !page.isRunning(i); }

    // Turning an edit script into changes.
    struct Found {
        Change change;
        std::vector<quint32> keys;
    };
    std::vector<Found> changesOf(const std::vector<WordRef> &a, const std::vector<WordRef> &b,
                                 const std::vector<quint32> &keysA, const std::vector<quint32> &keysB,
                                 const EditScript &script);
    ChangeSide sideOf(int side, const std::vector<WordRef> &words, int from, int to) const;
    ChangeSide caretOf(int side, const std::vector<WordRef> &words, int at) const;
    Change pageChange(int side, int index) const;
    void emit(Change change, int words, std::vector<quint32> keys);
};

void Comparison::Impl::read(int side) {
    lowerCurrentThreadPriority(kBackgroundReadNiceness);
    Document &doc = docs[side];
    for (int p = 0; p < doc.count && !cancelled.load(); ++p) {
        auto page = std::make_unique<PageText>();
        QString warning;
        try {
            *page = readPage(doc.source->words(p), doc.source->pageSize(p), vocabulary);
        } catch (const std::exception &e) {
            page->size = doc.source->pageSize(p);
            page->unreadable = true;
            warning = QStringLiteral("page %1 of the %2 document could not be read: %3")
                          .arg(p + 1)
                          .arg(side == 0 ? QStringLiteral("first") : QStringLiteral("second"), QString::fromUtf8(e.what()));
        }
        doc.pages[size_t(p)] = std::move(page);
        {
            std::lock_guard lock(mutex);
            if (!warning.isEmpty())
                readerWarnings.append(warning);
            doc.ready.store(p + 1);
        }
        wake.notify_all();
    }
}

void Comparison::Impl::prepare(int side) {
    Document &doc = docs[side];
    const int ready = doc.ready.load();
    while (doc.prepared < ready) {
        const int k = doc.prepared;
        // The page's running lines are known once the pages after it within reach are read.
        if (ready < std::min(k + kRunningLineReach + 1, doc.count))
            break;
        std::vector<const PageText *> neighbours;
        for (int q = std::max(0, k - kRunningLineReach); q <= std::min(doc.count - 1, k + kRunningLineReach); ++q)
            if (q != k)
                neighbours.push_back(doc.pages[size_t(q)].get());
        markRunningLines(*doc.pages[size_t(k)], neighbours, doc.count, runningSignatures);
        ++doc.prepared;
    }
}

void Comparison::Impl::drive() {
    lowerCurrentThreadPriority(kBackgroundReadNiceness);
    while (!cancelled.load()) {
        const int seen0 = docs[0].ready.load(), seen1 = docs[1].ready.load();
        prepare(0);
        prepare(1);
        if (next[0] == docs[0].count && next[1] == docs[1].count)
            break;
        if (step()) {
            publish(false);
            continue;
        }
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] {
            return cancelled.load() || docs[0].ready.load() != seen0 || docs[1].ready.load() != seen1;
        });
    }
    if (cancelled.load())
        return;
    publish(true);  // the text's changes, before the slower look at the drawings
    compareDrawings();
    if (cancelled.load())
        return;
    pending.finished = true;
    publish(true);
}

namespace {

// Regions where two renderings of a page differ, in page points.
QList<QRectF> differingRegions(const QImage &a, const QImage &b, double scale) {
    const int columns = (a.width() + kCell - 1) / kCell, rows = (a.height() + kCell - 1) / kCell;
    std::vector<char> differs(size_t(columns) * size_t(rows), 0);
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (la[x] == lb[x])
                continue;
            const int d = std::max({std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                                    std::abs(qBlue(la[x]) - qBlue(lb[x]))});
            if (d > kPixelTolerance)
                ++differs[size_t(y / kCell) * size_t(columns) + size_t(x / kCell)];
        }
    }
    // Touching cells form one region: flood fill, then each region's bounds.
    QList<QRectF> regions;
    std::vector<char> seen(differs.size(), 0);
    QRectF all;
    for (int start = 0; start < int(differs.size()); ++start) {
        if (seen[size_t(start)] || differs[size_t(start)] < kPixelsPerCell)
            continue;
        int x0 = columns, y0 = rows, x1 = -1, y1 = -1;
        std::vector<int> stack{start};
        seen[size_t(start)] = 1;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int cx = cell % columns, cy = cell / columns;
            x0 = std::min(x0, cx), y0 = std::min(y0, cy), x1 = std::max(x1, cx), y1 = std::max(y1, cy);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    const int n = ny * columns + nx;
                    if (nx >= 0 && ny >= 0 && nx < columns && ny < rows && !seen[size_t(n)] &&
                        differs[size_t(n)] >= kPixelsPerCell) {
                        seen[size_t(n)] = 1;
                        stack.push_back(n);
                    }
                }
        }
        const QRectF region(QPointF(x0 * kCell / scale, y0 * kCell / scale),
                            QPointF(std::min(a.width(), (x1 + 1) * kCell) / scale, std::min(a.height(), (y1 + 1) * kCell) / scale));
        regions.append(region);
        all = all.isNull() ? region : all.united(region);
    }
    if (regions.size() > kMaxRegions)
        return {all};
    return regions;
}

}  // namespace

void Comparison::Impl::compareDrawings() {
    for (const auto &[i, j] : drawingPairs) {
        if (cancelled.load())
            return;
        // The same drawing as stored (a page copied unchanged) needs no rendering. Hashed here, not
        // while reading, so reading and the first changes are not slowed by it.
        auto hashOf = [](const PageSource &source, int page) -> quint64 {
            try {
                return source.drawingHash(page);
            } catch (const std::exception &) {
                return 0;  // not known: compared as images
            }
        };
        const quint64 ha = hashOf(*docs[0].source, i);
        if (ha != 0 && ha == hashOf(*docs[1].source, j)) {
            ++drawingsDone;
            publish(false);
            continue;
        }
        const QSizeF sa = docs[0].source->pageSize(i), sb = docs[1].source->pageSize(j);
        QList<pdf::DisplayedRect> regions;
        if (std::abs(sa.width() - sb.width()) > 1 || std::abs(sa.height() - sb.height()) > 1) {
            regions = {pdf::DisplayedRect(QRectF(QPointF(0, 0), sa))};  // same text on a page of another size
        } else {
            const double scale = kVisualPixels / std::max({sa.width(), sa.height(), 1.0});
            QImage a, b;
            try {
                a = docs[0].source->render(i, scale);
                b = docs[1].source->render(j, scale);
            } catch (const std::exception &) {
                a = b = QImage();  // a page that cannot be drawn is not compared
            }
            if (a.isNull() || b.isNull() || a.size() != b.size()) {
                ++drawingsDone;
                continue;
            }
            for (const QRectF &r : differingRegions(a.convertToFormat(QImage::Format_RGB32),
                                                    b.convertToFormat(QImage::Format_RGB32), scale))
                regions.append(pdf::DisplayedRect(r));
        }
        ++drawingsDone;
        if (regions.isEmpty())
            continue;
        Change change;
        change.kind = ChangeKind::Visual;
        change.first = ChangeSide{true, i, {}, regions};
        change.second = ChangeSide{true, j, {}, regions};
        emit(std::move(change), 0, {});
        publish(false);
    }
}

bool Comparison::Impl::step() {
    const int i = next[0], j = next[1];
    const int nA = docs[0].count, nB = docs[1].count;
    if (i == nA || j == nB) {
        // One document is done: what is left of the other has no counterpart.
        const int side = i == nA ? 1 : 0;
        const int from = next[side], to = docs[side].prepared;
        if (to <= from)
            return false;
        refresh(side, from, to);
        side == 0 ? alignRegion(from, to, j, j) : alignRegion(i, i, from, to);
        return true;
    }
    if (docs[0].prepared <= i || docs[1].prepared <= j)
        return false;
    refresh(0, i, i + 1);
    refresh(1, j, j + 1);
    const PageText &a = page(0, i), &b = page(1, j);
    if (a.bodyHash == b.bodyHash && !a.unreadable && !b.unreadable) {
        if (options.includeRunningLines && a.fullHash != b.fullHash) {
            alignRegion(i, i + 1, j, j + 1);
            return true;
        }
        pending.pages.push_back(PagePair{i, j});
        // Equal text where it stood before may still be drawn otherwise: a figure or image
        // changed. (Reflowed text draws otherwise too, but that is no change.)
        if (a.layoutHash == b.layoutHash)
            drawingPairs.emplace_back(i, j);
        ++next[0];
        ++next[1];
        release(0);
        release(1);
        return true;
    }
    for (int reach : kSearchReach) {
        const int endA = std::min(i + reach, nA), endB = std::min(j + reach, nB);
        if (docs[0].prepared < endA || docs[1].prepared < endB)
            return false;  // wait for the pages to look at
        refresh(0, i, endA);
        refresh(1, j, endB);
        if (const auto anchor = findAnchor(i, endA, j, endB)) {
            alignRegion(i, anchor->first, j, anchor->second);
            return true;
        }
        if (endA == nA && endB == nB) {
            alignRegion(i, nA, j, nB);
            return true;
        }
    }
    // No identical pair anywhere near: align a window by similarity and keep its first half.
    const int endA = std::min(i + kWindow, nA), endB = std::min(j + kWindow, nB);
    std::vector<Shingles> sa, sb;
    for (int p = i; p < endA; ++p)
        sa.push_back(shinglesOf(page(0, p), options.includeRunningLines));
    for (int q = j; q < endB; ++q)
        sb.push_back(shinglesOf(page(1, q), options.includeRunningLines));
    std::vector<AlignStep> steps = alignPages(sa, sb);
    size_t keep = 0;
    while (keep < steps.size() && steps[keep].first < kWindow / 2 && steps[keep].second < kWindow / 2)
        ++keep;
    steps.resize(std::max<size_t>(keep, 1));
    for (AlignStep &s : steps) {
        s.first = s.first < 0 ? -1 : s.first + i;
        s.second = s.second < 0 ? -1 : s.second + j;
    }
    commit(steps);
    return true;
}

std::optional<std::pair<int, int>> Comparison::Impl::findAnchor(int a0, int a1, int b0, int b1) const {
    // A page pair with equal text whose text occurs once in each window: the nearest one.
    auto tally = [&](int side, int from, int to) {
        std::unordered_map<quint64, std::pair<int, int>> seen;  // hash → (count, page)
        for (int p = from; p < to; ++p) {
            const PageText &t = page(side, p);
            if (t.bodyWords == 0 || t.unreadable)
                continue;
            auto &entry = seen[t.bodyHash];
            ++entry.first;
            entry.second = p;
        }
        return seen;
    };
    const auto inA = tally(0, a0, a1), inB = tally(1, b0, b1);
    std::optional<std::pair<int, int>> best;
    for (const auto &[hash, entry] : inA) {
        const auto it = inB.find(hash);
        if (entry.first != 1 || it == inB.end() || it->second.first != 1)
            continue;
        const int da = entry.second - a0, db = it->second.second - b0;
        if (!best || da + db < (best->first - a0) + (best->second - b0) ||
            (da + db == (best->first - a0) + (best->second - b0) && std::abs(da - db) < std::abs(best->first - a0 - best->second + b0)))
            best = std::pair(entry.second, it->second.second);
    }
    return best;
}

void Comparison::Impl::alignRegion(int a0, int a1, int b0, int b1) {
    std::vector<AlignStep> steps;
    if (a0 == a1 || b0 == b1) {
        for (int p = a0; p < a1; ++p)
            steps.push_back({p, -1});
        for (int q = b0; q < b1; ++q)
            steps.push_back({-1, q});
    } else {
        std::vector<Shingles> sa, sb;
        for (int p = a0; p < a1; ++p)
            sa.push_back(shinglesOf(page(0, p), options.includeRunningLines));
        for (int q = b0; q < b1; ++q)
            sb.push_back(shinglesOf(page(1, q), options.includeRunningLines));
        steps = alignPages(sa, sb);
        for (AlignStep &s : steps) {
            s.first = s.first < 0 ? -1 : s.first + a0;
            s.second = s.second < 0 ? -1 : s.second + b0;
        }
    }
    commit(steps);
}

void Comparison::Impl::commit(const std::vector<AlignStep> &steps) {
    // The words of the paired pages, read across page boundaries as one text per side.
    std::vector<WordRef> a, b;
    std::vector<quint32> keysA, keysB;
    struct Placed {
        int step;
        int order;
        Change change;
        int words;
        std::vector<quint32> keys;
    };
    std::vector<Placed> placed;
    std::unordered_map<int, int> stepOfPage[2];
    for (size_t s = 0; s < steps.size(); ++s) {
        const AlignStep &st = steps[s];
        pending.pages.push_back(PagePair{st.first >= 0 ? std::optional(st.first) : std::nullopt,
                                         st.second >= 0 ? std::optional(st.second) : std::nullopt});
        if (st.first >= 0)
            stepOfPage[0][st.first] = int(s);
        if (st.second >= 0)
            stepOfPage[1][st.second] = int(s);
        if (st.first >= 0 && st.second >= 0) {
            for (int side = 0; side < 2; ++side) {
                const int p = side == 0 ? st.first : st.second;
                const PageText &t = page(side, p);
                for (size_t w = 0; w < t.words.size(); ++w)
                    if (compared(t, w)) {
                        (side == 0 ? a : b).push_back(WordRef{p, int(w)});
                        (side == 0 ? keysA : keysB).push_back(t.words[w].key);
                    }
            }
        } else {
            const int side = st.first >= 0 ? 0 : 1;
            placed.push_back(Placed{int(s), -1, pageChange(side, side == 0 ? st.first : st.second), 0, {}});
        }
        next[0] = std::max(next[0], st.first + 1);
        next[1] = std::max(next[1], st.second + 1);
    }

    const EditScript script = diffWords(keysA, keysB);
    int order = 0;
    for (Found &found : changesOf(a, b, keysA, keysB, script)) {
        const ChangeSide &s = found.change.first.present ? found.change.first : found.change.second;
        const int side = found.change.first.present ? 0 : 1;
        const int words = int(found.keys.size());
        placed.push_back(Placed{stepOfPage[side][s.page], order++, std::move(found.change), words, std::move(found.keys)});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed &x, const Placed &y) { return std::tie(x.step, x.order) < std::tie(y.step, y.order); });
    for (Placed &p : placed)
        emit(std::move(p.change), p.words, std::move(p.keys));
    release(0);
    release(1);
}

std::vector<Comparison::Impl::Found> Comparison::Impl::changesOf(const std::vector<WordRef> &a,
                                                                 const std::vector<WordRef> &b,
                                                                 const std::vector<quint32> &keysA,
                                                                 const std::vector<quint32> &keysB,
                                                                 const EditScript &script) {
    std::vector<Hunk> hunks;
    int ia = 0, ib = 0;
    for (const EditRun &run : script) {
        if (run.kind == Edit::Equal) {
            ia += run.length;
            ib += run.length;
            continue;
        }
        const int aTo = ia + (run.kind == Edit::Delete ? run.length : 0);
        const int bTo = ib + (run.kind == Edit::Insert ? run.length : 0);
        // Equal runs move both sides alike, so the gap since the last hunk is the same on both.
        if (!hunks.empty() && ia - hunks.back().aTo <= kJoinGap) {
            hunks.back().aTo = aTo;
            hunks.back().bTo = bTo;
        } else {
            hunks.push_back({ia, aTo, ib, bTo});
        }
        ia = aTo;
        ib = bTo;
    }

    std::vector<Found> changes;
    auto pageCut = [](const std::vector<WordRef> &refs, int from, int to) {
        // [from, to) cut where the page changes.
        std::vector<std::pair<int, int>> pieces;
        for (int k = from; k < to;) {
            int end = k + 1;
            while (end < to && refs[size_t(end)].page == refs[size_t(k)].page)
                ++end;
            pieces.emplace_back(k, end);
            k = end;
        }
        return pieces;
    };
    for (const Hunk &h : hunks) {
        const auto piecesA = pageCut(a, h.aFrom, h.aTo);
        const auto piecesB = pageCut(b, h.bFrom, h.bTo);
        const size_t count = std::max(piecesA.size(), piecesB.size());
        for (size_t k = 0; k < count; ++k) {
            Change change;
            const bool hasA = k < piecesA.size(), hasB = k < piecesB.size();
            change.kind = hasA && hasB ? ChangeKind::Replaced : hasA ? ChangeKind::Deleted : ChangeKind::Inserted;
            change.first = hasA ? sideOf(0, a, piecesA[k].first, piecesA[k].second)
                                : caretOf(0, a, piecesA.empty() ? h.aFrom : piecesA.back().second);
            change.second = hasB ? sideOf(1, b, piecesB[k].first, piecesB[k].second)
                                 : caretOf(1, b, piecesB.empty() ? h.bFrom : piecesB.back().second);
            // A one-sided run keeps its keys: it may be half of moved text.
            std::vector<quint32> keys;
            if (hasA != hasB) {
                const auto &[from, to] = hasA ? piecesA[k] : piecesB[k];
                const auto &all = hasA ? keysA : keysB;
                keys.assign(all.begin() + from, all.begin() + to);
            }
            changes.push_back(Found{std::move(change), std::move(keys)});
        }
    }
    return changes;
}

ChangeSide Comparison::Impl::sideOf(int side, const std::vector<WordRef> &words, int from, int to) const {
    ChangeSide result;
    result.present = true;
    result.page = words[size_t(from)].page;
    const PageText &t = page(side, result.page);
    int line = -1;
    auto addPiece = [&](const QRectF &box, int pieceLine) {
        if (pieceLine == line && !result.rects.isEmpty())
            result.rects.last() = pdf::DisplayedRect(result.rects.last().united(box));
        else
            result.rects.append(pdf::DisplayedRect(box));
        line = pieceLine;
    };
    for (int k = from; k < to; ++k) {
        const Word &w = t.words[size_t(words[size_t(k)].index)];
        if (k > from && (w.flags & Word::SpaceBefore))
            result.text += u' ';
        result.text += vocabulary.text(w.text);
        addPiece(w.box(), w.line);
        if (w.flags & Word::Joined)
            for (const PageText::SecondHalf &half : t.secondHalves)
                if (half.word == words[size_t(k)].index)
                    addPiece(half.box, half.line);
    }
    return result;
}

ChangeSide Comparison::Impl::caretOf(int side, const std::vector<WordRef> &words, int at) const {
    // Where the missing text would stand: after the word before it, or before the word after it.
    ChangeSide result;
    if (words.empty())
        return result;
    const bool after = at > 0;
    const WordRef &ref = words[size_t(after ? at - 1 : std::min<int>(at, int(words.size()) - 1))];
    const QRectF box = page(side, ref.page).words[size_t(ref.index)].box();
    result.page = ref.page;
    result.rects.append(pdf::DisplayedRect(after ? box.right() : box.left(), box.top(), 0, box.height()));
    return result;
}

Change Comparison::Impl::pageChange(int side, int index) const {
    Change change;
    change.kind = side == 0 ? ChangeKind::PageRemoved : ChangeKind::PageInserted;
    ChangeSide &s = side == 0 ? change.first : change.second;
    const PageText &t = page(side, index);
    s.present = true;
    s.page = index;
    for (size_t w = 0; w < t.words.size(); ++w) {
        if (!compared(t, w))
            continue;
        if (!s.text.isEmpty())
            s.text += u' ';
        s.text += vocabulary.text(t.words[w].text);
    }
    s.rects.append(pdf::DisplayedRect(QRectF(QPointF(0, 0), t.size)));
    return change;
}

void Comparison::Impl::emit(Change change, int words, std::vector<quint32> keys) {
    const bool candidate =
        (change.kind == ChangeKind::Deleted || change.kind == ChangeKind::Inserted) && words >= kMovedMinWords;
    if (candidate) {
        for (auto it = openRuns.begin(); it != openRuns.end(); ++it) {
            if (it->change.kind == change.kind)
                continue;
            const double la = double(it->keys.size()), lb = double(keys.size());
            if (std::min(la, lb) < std::max(la, lb) * kMovedSimilarity)
                continue;
            const int limit = int((la + lb) * (1 - kMovedSimilarity));
            const int cost = editCost(shortestEdit(it->keys, keys, limit));
            if (1 - cost / (la + lb) < kMovedSimilarity)
                continue;
            // The earlier half becomes the moved change; this half is never published on its own.
            Change moved = it->change;
            moved.kind = ChangeKind::Moved;
            (change.kind == ChangeKind::Deleted ? moved.first : moved.second) =
                change.kind == ChangeKind::Deleted ? change.first : change.second;
            openRuns.erase(it);
            auto inPending = std::find_if(pending.added.begin(), pending.added.end(),
                                          [&](const Change &c) { return c.id == moved.id; });
            if (inPending != pending.added.end())
                *inPending = moved;
            else
                pending.updated.push_back(moved);
            return;
        }
    }
    change.id = nextId++;
    if (candidate) {
        openRuns.push_back(OpenRun{change, std::move(keys)});
        if (openRuns.size() > kMaxOpenRuns)
            openRuns.pop_front();
    }
    pending.added.push_back(std::move(change));
}

void Comparison::Impl::release(int side) {
    Document &doc = docs[side];
    const int keepFrom = std::min(next[side], doc.prepared) - kRunningLineReach;
    while (doc.released < keepFrom)
        doc.pages[size_t(doc.released++)].reset();
}

void Comparison::Impl::publish(bool force) {
    const int total = docs[0].count + docs[1].count;
    const bool hasChanges = !pending.added.empty() || !pending.updated.empty();
    bool hasWarnings = false;
    {
        std::lock_guard lock(mutex);
        hasWarnings = !readerWarnings.isEmpty();
    }
    const auto now = Clock::now();
    // The first change goes out at once; later ones are batched so a receiver on another
    // thread is not flooded.
    if (!force && !((hasChanges || hasWarnings) && !publishedChange) && now - lastPublish < kPublishInterval)
        return;
    Update update = std::move(pending);
    pending = Update();
    {
        std::lock_guard lock(mutex);
        update.warnings = std::move(readerWarnings);
        readerWarnings.clear();
    }
    update.progress = total > 0 ? double(next[0] + next[1]) / total : 1;
    // The drawings, compared last, take the last tenth.
    if (!drawingPairs.empty())
        update.progress = 0.9 * update.progress + 0.1 * double(drawingsDone) / double(drawingPairs.size());
    if (update.finished)
        update.progress = 1;
    publishedChange = publishedChange || hasChanges;
    lastPublish = now;
    sink(std::move(update));
}

Comparison::Comparison(std::shared_ptr<const PageSource> first, std::shared_ptr<const PageSource> second,
                       Options options, Sink sink)
    : d(std::make_unique<Impl>(options, std::move(sink))) {
    d->docs[0].source = std::move(first);
    d->docs[1].source = std::move(second);
    for (Document &doc : d->docs) {
        doc.count = doc.source->pageCount();
        doc.pages.resize(size_t(doc.count));
    }
}

Comparison::~Comparison() {
    cancel();
    wait();
}

void Comparison::start() {
    if (d->started)
        return;
    d->started = true;
    d->docs[0].reader = std::thread([this] { d->read(0); });
    d->docs[1].reader = std::thread([this] { d->read(1); });
    d->driver = std::thread([this] { d->drive(); });
}

void Comparison::cancel() {
    {
        std::lock_guard lock(d->mutex);
        d->cancelled.store(true);
    }
    d->wake.notify_all();
}

void Comparison::wait() {
    for (std::thread *t : {&d->docs[0].reader, &d->docs[1].reader, &d->driver})
        if (t->joinable())
            t->join();
}

ChangeList compare(std::shared_ptr<const PageSource> first, std::shared_ptr<const PageSource> second,
                   Options options) {
    ChangeList result;
    Comparison comparison(std::move(first), std::move(second), options,
                          [&result](Update update) { result.apply(update); });
    comparison.start();
    comparison.wait();
    return result;
}

}  // namespace kelvora::diff
