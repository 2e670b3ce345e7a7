#include "diff/comparison.h"

#include "diff/changebuilder.h"
#include "diff/drawings.h"
#include "diff/flowalign.h"
#include "diff/keptpages.h"
#include "diff/pagemap.h"
#include "diff/pagetext.h"
#include "platform/threadpriority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvora::diff {
namespace {

using Clock = std::chrono::steady_clock;

// Two edits separated by at most this many equal words are one change.
constexpr int kJoinGap = 2;
constexpr auto kPublishInterval = std::chrono::milliseconds(50);
constexpr int kPagesPerWake = 4;
// Beside a window, the first pages are read at the render workers' priority, so that changes
// near the start show soon even while the panes draw; the rest below it.
constexpr int kPagesAtRenderPriority = 128;
// A reader opens a document again to help with it only while at least this many of its pages
// are left: fewer are read sooner than the document opens and finds them.
constexpr int kPagesWorthHelping = 48;
// Pages a reader from the end takes at a time.
constexpr int kBackRun = 16;
// Text that reflow moved by up to this many pages' worth of words (a float, a footnote) is no
// change.
constexpr double kReflowReachPages = 1.5;
constexpr qint64 kMinReflowReach = 40;

struct Document {
    std::shared_ptr<const PageSource> source;
    int count = 0;
    std::vector<std::unique_ptr<PageText>> pages;  // [0, ready) are set
    // Readers take pages from the front one by one, and helpers from the end a run at a time, so
    // each handle reads pages that lie together in the file (and in its object streams).
    std::mutex claimMutex;
    int front = 0;  // pages [0, front) are taken from the front
    int back = 0;  // pages [back, count) are taken from the end
    std::vector<bool> read;  // pages a reader has set; guarded by the comparison's mutex
    std::atomic<int> ready{0};  // the pages before the first one not read yet
    int marked = 0;  // pages with running lines marked; the driver's
    int joined = 0;  // pages whose words are in the stream
    FlowStream stream;
    std::vector<int> pageStart;  // the stream position of each joined page's first word
    std::vector<qint64> stamp;  // each page's place in the aligned text, once aligned
    int stamped = 0;
    bool hyphenPending = false;  // the stream's last word goes on in the next word
    std::thread reader;

    int left() {
        std::lock_guard lock(claimMutex);
        return back - front;
    }
    std::optional<int> takeFront() {
        std::lock_guard lock(claimMutex);
        return front < back ? std::optional<int>(front++) : std::nullopt;
    }
    // The last run of up to `pages` pages not taken yet, as [first, end).
    std::pair<int, int> takeBack(int pages) {
        std::lock_guard lock(claimMutex);
        const int end = back;
        back = std::max(front, back - pages);
        return {back, end};
    }
};

}  // namespace

struct Comparison::Impl {
    Options options;
    Sink sink;
    std::shared_ptr<KeptPages> kept;
    Vocabulary vocabulary;
    Document docs[2];
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread driver;
    std::thread helper;
    bool started = false;
    QStringList readerWarnings;  // guarded by `mutex`

    // The driver's state.
    Update pending;
    bool publishedChange = false;
    Clock::time_point lastPublish = Clock::now();
    RunningSignatures runningSignatures;
    FlowAligner aligner;
    std::unique_ptr<PageMapper> mapper;
    std::unique_ptr<ChangeBuilder> builder;
    qint64 order = 0;  // place in the aligned text reached by the commits
    qint64 streamWords = 0;  // words joined so far on both sides, for the reach of reflow
    // Page pairs with equal text whose drawings may differ, compared once the text is done.
    std::vector<std::pair<int, int>> drawingPairs;
    size_t drawingsDone = 0;

    Impl(Options o, Sink s, std::shared_ptr<KeptPages> k)
        : options(o), sink(std::move(s)), kept(std::move(k)),
          vocabulary(kept ? kept->vocabulary() : Vocabulary(o.ignoreCase), o.ignoreCase) {}

    void read(int side);
    void help();
    bool coresShared();
    void readFront(int side, const PageSource &source);
    void readBack(int side, const PageSource &source);
    void readOne(int side, int p, const PageSource &source);
    void drive();
    void mark(int side);
    void join(int side);
    bool align();
    void walk(FlowAligner::Commit commit);
    void stampUpTo(int side, int position);
    bool complete(int side, int page) const;
    void decidePages();
    qint64 frontier() const;
    qint64 reflowReach() const;
    void publish(bool force);
    void compareDrawings();
    void keepPages();

    const PageText &page(int side, int index) const { return *docs[side].pages[size_t(index)]; }
};

namespace {

// Another handle on a document's pages, or null when the source has none or it fails to open.
std::shared_ptr<const PageSource> openAnother(const Document &doc) {
    try {
        std::shared_ptr<const PageSource> another = doc.source->openAnother();
        return another && another->pageCount() == doc.count ? another : nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

}  // namespace

void Comparison::Impl::read(int side) {
    // Beside a window, the reader reads through a handle of its own: the panes draw from the
    // document's, and a page shown never waits for the comparison's reading.
    std::shared_ptr<const PageSource> own;
    if (options.background) {
        lowerCurrentThreadPriority(kRenderNiceness);
        own = openAnother(docs[side]);
    }
    readFront(side, own ? *own : *docs[side].source);
    own.reset();
    // Done with its own document, the reader helps with the rest of the other one, through the
    // document's handle when the other reader has one of its own, else through one it opens: a
    // longer document, or a slower core, then no longer sets the time alone.
    Document &other = docs[1 - side];
    if (cancelled.load() || other.left() < kPagesWorthHelping)
        return;
    const std::shared_ptr<const PageSource> helping = options.background ? other.source : openAnother(other);
    if (helping)
        readBack(1 - side, *helping);
}

bool Comparison::Impl::coresShared() {
    // Two readers alone on two cores use nearly both; the driver and the openings add a little.
    constexpr auto kSpan = std::chrono::milliseconds(100);
    constexpr double kSharedBelowCores = 1.7;
    double cpu = processCpuSeconds();
    auto since = Clock::now();
    while (!cancelled.load()) {
        std::this_thread::sleep_for(kSpan);
        if (docs[0].left() < kPagesWorthHelping && docs[1].left() < kPagesWorthHelping)
            return false;
        const double cpuNow = processCpuSeconds();
        const auto now = Clock::now();
        if ((cpuNow - cpu) / std::chrono::duration<double>(now - since).count() < kSharedBelowCores)
            return true;
        cpu = cpuNow;
        since = now;
    }
    return false;
}

void Comparison::Impl::help() {
    // A third reader, from the ends of the documents. With more cores than readers it takes one
    // that would idle. On two it adds nothing while they are free (but a handle's opening, and the
    // driver's catching up with the pages read from the end once the readers are done); once other
    // work shares them, three threads of the comparison get a larger share than two, as the
    // scheduler shares the cores per thread.
    if (!options.helpAtOnce && std::thread::hardware_concurrency() <= 2 && !coresShared())
        return;
    std::shared_ptr<const PageSource> handles[2];
    int side = docs[1].left() > docs[0].left() ? 1 : 0;
    while (!cancelled.load()) {
        // Stays with one document while it has about as much left as the other: a handle reads
        // faster where it read before.
        if (docs[1 - side].left() > docs[side].left() + 4 * kBackRun)
            side = 1 - side;
        if (docs[side].left() < kPagesWorthHelping)
            return;
        if (!handles[side] && !(handles[side] = openAnother(docs[side])))
            return;
        const auto [first, end] = docs[side].takeBack(kBackRun);
        for (int p = first; p < end && !cancelled.load(); ++p)
            readOne(side, p, *handles[side]);
    }
}

void Comparison::Impl::readFront(int side, const PageSource &source) {
    Document &doc = docs[side];
    while (!cancelled.load()) {
        const std::optional<int> p = doc.takeFront();
        if (!p)
            return;
        if (options.background && *p >= kPagesAtRenderPriority)
            lowerCurrentThreadPriority(kBackgroundReadNiceness);
        readOne(side, *p, source);
    }
}

void Comparison::Impl::readBack(int side, const PageSource &source) {
    if (options.background)
        lowerCurrentThreadPriority(kBackgroundReadNiceness);
    Document &doc = docs[side];
    while (!cancelled.load()) {
        const auto [first, end] = doc.takeBack(kBackRun);
        if (first == end)
            return;
        for (int p = first; p < end && !cancelled.load(); ++p)
            readOne(side, p, source);
    }
}

void Comparison::Impl::readOne(int side, int p, const PageSource &source) {
    Document &doc = docs[side];
    std::unique_ptr<PageText> page = kept ? kept->take(side, p, vocabulary) : nullptr;
    QString warning;
    if (!page) {
        page = std::make_unique<PageText>();
        try {
            *page = readPage(source.words(p), source.pageSize(p), vocabulary);
        } catch (const std::exception &e) {
            page->size = source.pageSize(p);
            page->unreadable = true;
            warning = QStringLiteral("page %1 of the %2 document could not be read: %3")
                          .arg(p + 1)
                          .arg(side == 0 ? QStringLiteral("first") : QStringLiteral("second"),
                               QString::fromUtf8(e.what()));
        }
        // Hashed here, beside the reading of the other document, rather than by the driver
        // once all text is done: most pages keep their drawing, and equal hashes settle it.
        if (!page->unreadable) {
            try {
                page->drawingHash = source.drawingHash(p);
            } catch (const std::exception &) {
                page->drawingHash = 0;  // not known: compared as images if the text is equal
            }
        }
    }
    doc.pages[size_t(p)] = std::move(page);
    int before = 0, after = 0;
    {
        std::lock_guard lock(mutex);
        if (!warning.isEmpty())
            readerWarnings.append(warning);
        doc.read[size_t(p)] = true;
        before = after = doc.ready.load();
        while (after < doc.count && doc.read[size_t(after)])
            ++after;
        doc.ready.store(after);
    }
    // The driver wakes for a few pages at a time: waking it for every page costs the
    // readers a switch of thread each time, which adds up over thousands of pages.
    if (after / kPagesPerWake != before / kPagesPerWake || after == doc.count || !warning.isEmpty())
        wake.notify_all();
}

void Comparison::Impl::mark(int side) {
    Document &doc = docs[side];
    const int ready = doc.ready.load();
    while (doc.marked < ready) {
        const int k = doc.marked;
        // The page's running lines are known once the pages after it within reach are read.
        if (ready < std::min(k + kRunningLineReach + 1, doc.count))
            break;
        std::vector<const PageText *> neighbours;
        std::vector<int> offsets;
        for (int q = std::max(0, k - kRunningLineReach); q <= std::min(doc.count - 1, k + kRunningLineReach); ++q)
            if (q != k) {
                neighbours.push_back(doc.pages[size_t(q)].get());
                offsets.push_back(q - k);
            }
        markRunningLines(*doc.pages[size_t(k)], k, neighbours, offsets, runningSignatures);
        ++doc.marked;
    }
}

namespace {

// Room in the stream for the whole document, projected from the pages joined so far (page `p`
// brings `more` words at most): the stream of a long document is tens of megabytes, and growing
// it by doubling would copy it and touch fresh memory each time. The first pages say too little
// about the rest (a title page, a dense table of contents) and grow it as usual.
void reserveStream(Document &doc, int p, size_t more) {
    constexpr int kPagesToProject = 16;
    FlowStream &stream = doc.stream;
    const size_t needed = stream.keys.size() + more;
    if (needed <= stream.keys.capacity() || p < kPagesToProject)
        return;
    const double projected = double(needed) / double(p + 1) * double(doc.count) * 1.1;
    const size_t capacity = std::max({needed, size_t(projected), stream.keys.capacity() * 3 / 2});
    stream.keys.reserve(capacity);
    stream.words.reserve(capacity);
}

}  // namespace

void Comparison::Impl::join(int side) {
    Document &doc = docs[side];
    // A page joins once both documents have marked their running lines a little further: a
    // header found running there is then known here too, whatever the readers' pace.
    const Document &other = docs[1 - side];
    auto known = [](const Document &d) { return d.marked == d.count ? INT_MAX : d.marked - kRunningLineReach; };
    while (doc.joined < std::min({doc.marked, known(doc), known(other)})) {
        const int p = doc.joined;
        PageText &t = *doc.pages[size_t(p)];
        finishPage(t, runningSignatures, p + kRunningLineReach, vocabulary);
        reserveStream(doc, p, t.flow.size());
        doc.pageStart.push_back(int(doc.stream.keys.size()));
        int words = 0;
        for (int i : t.flow) {
            const Word &w = t.words[size_t(i)];
            if ((w.flags & Word::Running) && !options.includeRunningLines)
                continue;
            if (doc.hyphenPending) {
                // A word hyphenated at a line end and the next word of the text: one word.
                StreamWord &before = doc.stream.words.back();
                const QString text = vocabulary.text(w.text);
                if (!text.isEmpty() && text.front().isLetterOrNumber()) {
                    const QString whole = vocabulary.text(page(side, before.page).words[size_t(before.index)].text) + text;
                    doc.stream.keys.back() = vocabulary.intern(whole).key;
                    doc.stream.joins.push_back({int(doc.stream.words.size()) - 1, StreamWord{p, i}});
                    doc.hyphenPending = false;
                    continue;
                }
            }
            // A row of dots (a leader) counts as one: how many fit depends on the layout.
            if ((w.flags & Word::Symbol) && !doc.stream.keys.empty() && doc.stream.keys.back() == w.key &&
                doc.stream.words.back().page == p)
                continue;
            doc.stream.keys.push_back(w.key);
            doc.stream.words.push_back(StreamWord{p, i});
            doc.hyphenPending = w.flags & Word::HyphenEnd;
            ++words;
        }
        mapper->setWords(side, p, words);
        doc.stamp.push_back(-1);
        streamWords += words;
        ++doc.joined;
    }
}

bool Comparison::Impl::align() {
    bool progressed = false;
    while (true) {
        const Document &a = docs[0], &b = docs[1];
        auto commit = aligner.step(a.stream.keys, a.joined == a.count, b.stream.keys, b.joined == b.count);
        if (!commit)
            break;
        walk(std::move(*commit));
        progressed = true;
    }
    if (aligner.finished()) {
        stampUpTo(0, INT_MAX);
        stampUpTo(1, INT_MAX);
    }
    return progressed;
}

void Comparison::Impl::stampUpTo(int side, int position) {
    Document &doc = docs[side];
    while (doc.stamped < doc.joined && doc.pageStart[size_t(doc.stamped)] <= position)
        doc.stamp[size_t(doc.stamped++)] = order;
}

void Comparison::Impl::walk(FlowAligner::Commit commit) {
    const auto &wordsA = docs[0].stream.words, &wordsB = docs[1].stream.words;
    slideToBoundaries(commit.script, docs[0].stream.keys, docs[1].stream.keys, commit.aFrom, commit.bFrom,
                      [this](int side, int position) {
                          const auto &starts = docs[side].pageStart;
                          return std::binary_search(starts.begin(), starts.end(), position);
                      });
    int ia = commit.aFrom, ib = commit.bFrom;
    std::optional<Hunk> open;
    auto close = [&] {
        if (open) {
            open->orderEnd = order;
            builder->addHunk(*open);
            open.reset();
        }
    };
    for (size_t r = 0; r < commit.script.size(); ++r) {
        const EditRun &run = commit.script[r];
        if (run.kind == Edit::Equal) {
            // A gap of a word or two between edits is part of one change.
            const bool bridge = open && run.length <= kJoinGap && r + 1 < commit.script.size();
            if (!bridge)
                close();
            for (int k = 0; k < run.length; ++k, ++ia, ++ib, ++order) {
                stampUpTo(0, ia);
                stampUpTo(1, ib);
                mapper->match(wordsA[size_t(ia)].page, wordsB[size_t(ib)].page);
            }
            if (bridge) {
                open->aTo = ia;
                open->bTo = ib;
            }
            continue;
        }
        if (!open)
            open = Hunk{ia, ia, ib, ib, order, order};
        for (int k = 0; k < run.length; ++k, ++order) {
            if (run.kind == Edit::Delete)
                stampUpTo(0, ia++);
            else
                stampUpTo(1, ib++);
        }
        open->aTo = ia;
        open->bTo = ib;
    }
    close();
}

bool Comparison::Impl::complete(int side, int p) const {
    const Document &doc = docs[side];
    if (p >= doc.joined)
        return false;
    const int end = p + 1 < doc.joined ? doc.pageStart[size_t(p + 1)]
                    : doc.joined == doc.count ? int(doc.stream.keys.size())
                                              : INT_MAX;
    const int aligned = side == 0 ? aligner.committedA() : aligner.committedB();
    return end <= aligned && (end < aligned || aligner.finished() || p + 1 < doc.joined);
}

void Comparison::Impl::decidePages() {
    for (const PageMapper::Decision &d : mapper->decide([this](int side, int p) { return complete(side, p); })) {
        pending.pages.push_back(d.pair);
        if (d.pageChange) {
            const int side = d.pair.first ? 0 : 1;
            const int p = d.pair.first ? *d.pair.first : *d.pair.second;
            builder->addPageChange(side, p, docs[side].stamp[size_t(p)]);
        }
        if (d.pair.first && d.pair.second) {
            const PageText &a = page(0, *d.pair.first), &b = page(1, *d.pair.second);
            // Equal text where it stood before may still be drawn otherwise: a figure or image
            // changed. (Reflowed text draws otherwise too, but that is no change.)
            const bool sameDrawing = a.drawingHash != 0 && a.drawingHash == b.drawingHash;
            if (!a.unreadable && !b.unreadable && a.bodyHash == b.bodyHash && a.layoutHash == b.layoutHash && !sameDrawing)
                drawingPairs.emplace_back(*d.pair.first, *d.pair.second);
        }
    }
}

qint64 Comparison::Impl::frontier() const {
    qint64 result = LLONG_MAX;
    for (int side = 0; side < 2; ++side) {
        const Document &doc = docs[side];
        const int next = mapper->next(side);
        if (next < doc.count)
            result = std::min(result, next < doc.stamped ? doc.stamp[size_t(next)] : order);
    }
    return result;
}

qint64 Comparison::Impl::reflowReach() const {
    const int pages = docs[0].joined + docs[1].joined;
    return std::max(kMinReflowReach, qint64(kReflowReachPages * double(streamWords) / std::max(1, pages)));
}

void Comparison::Impl::drive() {
    // At the render workers' priority, as the first pages' readers: it finds the first changes
    // from what they read, and its share of the work is small.
    if (options.background)
        lowerCurrentThreadPriority(kRenderNiceness);
    mapper = std::make_unique<PageMapper>(docs[0].count, docs[1].count);
    builder = std::make_unique<ChangeBuilder>(
        vocabulary, docs[0].stream, docs[1].stream, [this](int side, int p) -> const PageText & { return page(side, p); },
        options.includeRunningLines, pending);
    while (!cancelled.load()) {
        const int seen0 = docs[0].ready.load(), seen1 = docs[1].ready.load();
        mark(0);
        mark(1);
        join(0);
        join(1);
        const bool aligned = align();
        decidePages();
        const qint64 end = aligner.finished() ? LLONG_MAX : order;
        builder->flush(mapper->done() ? LLONG_MAX : frontier(), end, reflowReach(),
                       [this](int side, int p) { return mapper->isAlone(side, p); });
        publish(false);
        if (mapper->done() && aligner.finished())
            break;
        if (aligned)
            continue;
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
    // Before the end is told: the next comparison may start at once and take them.
    keepPages();
    pending.finished = true;
    publish(true);
}

void Comparison::Impl::compareDrawings() {
    for (const auto &[i, j] : drawingPairs) {
        if (cancelled.load())
            return;
        QList<pdf::DisplayedRect> regions;
        if (const auto known = kept ? kept->drawingDifferences(i, j) : std::nullopt) {
            regions = *known;
        } else {
            regions = drawingDifferences(*docs[0].source, i, *docs[1].source, j);
            if (kept)
                kept->keepDrawingDifferences(i, j, regions);
        }
        ++drawingsDone;
        if (!regions.isEmpty()) {
            Change change;
            change.kind = ChangeKind::Visual;
            change.first = ChangeSide{true, i, {}, regions, {}};
            change.second = ChangeSide{true, j, {}, regions, {}};
            builder->addChange(std::move(change));
        }
        publish(false);
    }
}

void Comparison::Impl::keepPages() {
    if (!kept)
        return;
    for (int side = 0; side < 2; ++side)
        for (int p = 0, ready = docs[side].ready.load(); p < ready; ++p)
            kept->keep(side, p, std::move(docs[side].pages[size_t(p)]));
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
    // Reading is half the work, placing the pages in the map the other half.
    update.progress = total > 0 ? double(docs[0].ready.load() + docs[1].ready.load() + mapper->next(0) + mapper->next(1)) / (2.0 * total) : 1;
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
                       Options options, Sink sink, std::shared_ptr<KeptPages> kept)
    : d(std::make_unique<Impl>(options, std::move(sink), std::move(kept))) {
    d->docs[0].source = std::move(first);
    d->docs[1].source = std::move(second);
    for (Document &doc : d->docs) {
        doc.count = doc.source->pageCount();
        doc.pages.resize(size_t(doc.count));
        doc.read.resize(size_t(doc.count));
        doc.back = doc.count;
    }
    if (d->kept)
        d->kept->expect(d->docs[0].count, d->docs[1].count);
}

Comparison::~Comparison() {
    cancel();
    wait();
    // A comparison stopped early keeps what it read for the next one.
    d->keepPages();
}

void Comparison::start() {
    if (d->started)
        return;
    d->started = true;
    d->docs[0].reader = std::thread([this] { d->read(0); });
    d->docs[1].reader = std::thread([this] { d->read(1); });
    d->driver = std::thread([this] { d->drive(); });
    if (!d->options.background)
        d->helper = std::thread([this] { d->help(); });
}

void Comparison::cancel() {
    {
        std::lock_guard lock(d->mutex);
        d->cancelled.store(true);
    }
    d->wake.notify_all();
}

void Comparison::wait() {
    for (std::thread *t : {&d->docs[0].reader, &d->docs[1].reader, &d->helper, &d->driver})
        if (t->joinable())
            t->join();
}

ChangeList compare(std::shared_ptr<const PageSource> first, std::shared_ptr<const PageSource> second,
                   Options options, std::shared_ptr<KeptPages> kept) {
    ChangeList result;
    Comparison comparison(std::move(first), std::move(second), options,
                          [&result](Update update) { result.apply(update); }, std::move(kept));
    comparison.start();
    comparison.wait();
    return result;
}

std::shared_ptr<const PageSource> PdfPageSource::openAnother() const {
    return std::make_shared<PdfPageSource>(m_document->reopen());
}

std::shared_ptr<const PageSource> PdfPageSource::open(const QString &path) {
    return std::make_shared<PdfPageSource>(pdf::PdfDocument::open(path));
}

}  // namespace kelvora::diff
