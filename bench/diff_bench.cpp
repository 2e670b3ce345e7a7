// Speed and memory of the comparison engine on large documents, compared in the same run with
// the engine's own text extraction of both documents (in this process, one page after the
// other, and with `mutool draw -F stext` as a whole process).
//
// Cases: the R reference manual against a copy with pages removed and one inserted (made with
// qpdf), and a generated 1,200-page document against a copy with a few hundred known word edits.
// Each case runs in a child process so its peak memory is its own; the extraction and the
// comparison (as `kelvora diff` runs it) take turns five times, then the comparison runs three
// more times while a second process keeps one core busy, each time after a quiet run.
// Then the typeset revision pairs of tests/diff/revisions: per pair, the changes reported against
// the edits known, judged by the rule of tst_revisions.
// Usage: kelvora_diff_bench [--corpus | --child CASE FIRST SECOND | --spin]  (--corpus: the pairs alone)
#include "benchcommon.h"

#include "diff/comparison.h"
#include "diffreport/reportwriter.h"
#include "revisionjudge.h"
#include "pdf/engine/pdfdocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <set>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>
#include <tuple>

using namespace kelvora;

namespace {

using namespace kelvora::bench;

// --- one case, in a child process ------------------------------------------------------------

// Opens both documents at once and compares them at normal priority, as `kelvora diff` does;
// returns the documents, so that closing them is not timed.
std::pair<std::shared_ptr<pdf::PdfDocument>, std::shared_ptr<pdf::PdfDocument>>
compareAsCommand(const QString &first, const QString &second, const std::function<void(const diff::Update &)> &sink) {
    constexpr auto kSizes = pdf::PdfDocument::PageSizes::FirstPages;
    auto opening = std::async(std::launch::async, [&] { return pdf::PdfDocument::open(second, {}, kSizes); });
    const auto a = pdf::PdfDocument::open(first, {}, kSizes);
    const auto b = opening.get();
    diff::Options options;
    options.background = false;
    diff::Comparison comparison(std::make_shared<diff::PdfPageSource>(a), std::make_shared<diff::PdfPageSource>(b),
                                options, [&](diff::Update u) { sink(u); });
    comparison.start();
    comparison.wait();
    return {a, b};
}

void child(const QString &name, const QString &first, const QString &second) {
    // The machine's speed drifts by a third within seconds (a shared host), so the extraction
    // and the comparison are measured in turn, five times, every other round the comparison
    // first; the round with the middle ratio counts. Memory and the first change are read in the
    // first round.
    constexpr int kRounds = 5;
    struct Round {
        double extractMs, totalMs;
    };
    std::vector<Round> rounds;
    long long words = 0;
    double before = 0, peak = 0;
    std::atomic<double> firstChangeMs{-1};
    diff::ChangeList result;
    std::shared_ptr<pdf::PdfDocument> a, b;
    QElapsedTimer timer;
    for (int round = 0; round < kRounds; ++round) {
        // The engine's own extraction, one page after the other, both documents.
        auto extract = [&] {
            QElapsedTimer clock;
            clock.start();
            words = 0;
            for (const QString &path : {first, second}) {
                const auto doc = pdf::PdfDocument::open(path);
                for (int p = 0; p < doc->pageCount(); ++p)
                    words += doc->pageWords(p).size();
            }
            return double(clock.nsecsElapsed()) / 1e6;
        };
        // The comparison as the command line runs it: both documents opened at once, read at
        // normal priority.
        auto compare = [&] {
            if (round == 0) {
                before = residentMiB("VmRSS:");
                resetPeak();
            }
            a.reset();
            b.reset();
            timer.restart();
            std::tie(a, b) = compareAsCommand(first, second, [&](const diff::Update &u) {
                if (round > 0)
                    return;
                if (!u.added.empty() && firstChangeMs.load() < 0)
                    firstChangeMs.store(double(timer.nsecsElapsed()) / 1e6);
                result.apply(u);
            });
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (round == 0)
                peak = residentMiB("VmHWM:");
            return ms;
        };
        Round r{};
        if (round % 2 == 0) {
            r.extractMs = extract();
            r.totalMs = compare();
        } else {
            r.totalMs = compare();
            r.extractMs = extract();
        }
        rounds.push_back(r);
    }
    std::sort(rounds.begin(), rounds.end(),
              [](const Round &x, const Round &y) { return x.totalMs / x.extractMs < y.totalMs / y.extractMs; });
    const double extractMs = rounds[kRounds / 2].extractMs, totalMs = rounds[kRounds / 2].totalMs;
    // Again with a second process keeping one core busy, as beside a build: each time right
    // after a quiet run, three times; the pair with the middle ratio counts.
    auto timeComparison = [&] {
        timer.restart();
        compareAsCommand(first, second, [](const diff::Update &) {});
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<std::pair<double, double>> busyPairs;  // quiet, busy
    for (int k = 0; k < 3; ++k) {
        const double quietMs = timeComparison();
        QProcess spinner;
        spinner.start(QCoreApplication::applicationFilePath(), {"--spin"});
        spinner.waitForStarted();
        QThread::msleep(200);
        busyPairs.emplace_back(quietMs, timeComparison());
        spinner.kill();
        spinner.waitForFinished();
    }
    std::sort(busyPairs.begin(), busyPairs.end(),
              [](const auto &x, const auto &y) { return x.second / x.first < y.second / y.first; });
    const auto [quietMs, busyMs] = busyPairs[1];
    const diff::ChangeCounts counts = result.counts();
    int firstChangePage = -1;
    if (!result.changes().empty()) {
        const diff::Change &c = result.changes().front();
        firstChangePage = (c.first.present ? c.first.page : c.second.page) + 1;
    }
    QStringList kinds;
    for (int k = 0; k < diff::kChangeKindCount; ++k)
        if (counts.byKind[size_t(k)] > 0)
            kinds << QStringLiteral("%1 %2").arg(counts.byKind[size_t(k)]).arg(QLatin1String(diff::kindName(diff::ChangeKind(k))));
    out() << kResultTag << name << '\t' << a->pageCount() << '\t' << b->pageCount() << '\t' << words << '\t'
          << extractMs << '\t' << totalMs << '\t' << firstChangeMs.load() << '\t' << firstChangePage << '\t'
          << (peak - before) << '\t' << kinds.join(QStringLiteral(", ")) << '\t' << busyMs << '\t' << quietMs << Qt::endl;
}

// --- typeset revision pairs ------------------------------------------------------------------

void corpusTable() {
    QString error;
    const QList<diff::test::RevisionPair> pairs =
        diff::test::loadRevisionPairs(QStringLiteral(KELVORA_REVISIONS_DIR "/edits.json"), &error);
    out() << "\nTypeset revision pairs: changes reported against the edits known (goal: every edit found, at most "
             "one further change; none for layout only)\n\n";
    if (pairs.isEmpty()) {
        out() << error << "\n";
        return;
    }
    out() << "| pair | changes reported | edits known | edits found | further changes |\n|---|---|---|---|---|\n";
    int known = 0, found = 0, further = 0, passed = 0;
    for (const diff::test::RevisionPair &pair : pairs) {
        try {
            const diff::ChangeList result = diff::test::compareFiles(pair.first, pair.second);
            const diff::test::Verdict verdict = diff::test::judge(pair, result.changes());
            out() << "| " << pair.name << (pair.layoutOnly ? " (layout only)" : "") << " | " << result.changes().size()
                  << " | " << pair.edits.size() << " | " << verdict.found << " | " << verdict.further.size() << " |\n";
            known += int(pair.edits.size());
            found += verdict.found;
            further += int(verdict.further.size());
            passed += verdict.passes(pair) ? 1 : 0;
        } catch (const std::exception &e) {
            out() << "| " << pair.name << " | failed: " << e.what() << " | | | |\n";
        }
    }
    out() << "| all " << pairs.size() << " pairs (" << passed << " within the goal) | | " << known << " | " << found
          << " | " << further << " |\n";
}

// --- the report and the folder comparison -------------------------------------------------

// The comparison as the command line runs it, then its report as PDF and as HTML: the report's
// time against the comparison's. Needs fonts, so it runs on the offscreen platform.
int reportChild(char *argv[]) {
    int guiArgc = 3;
    char platformOption[] = "-platform", platform[] = "offscreen";
    char *guiArgv[] = {argv[0], platformOption, platform, nullptr};
    QGuiApplication app(guiArgc, guiArgv);
    const QString name = QString::fromLocal8Bit(argv[2]), first = QString::fromLocal8Bit(argv[3]),
                  second = QString::fromLocal8Bit(argv[4]);
    QElapsedTimer timer;
    timer.start();
    const auto a = pdf::PdfDocument::open(first);
    const auto b = pdf::PdfDocument::open(second);
    diffreport::ReportInput input;
    input.first = {first, a->pageCount(), std::make_shared<diff::PdfPageSource>(a)};
    input.second = {second, b->pageCount(), std::make_shared<diff::PdfPageSource>(b)};
    input.result = diff::compare(input.first.source, input.second.source, {});
    const double compareMs = double(timer.nsecsElapsed()) / 1e6;
    input.created = QDateTime::currentDateTime();
    input.texts.pageCaption = QStringLiteral("{file}, page {page}");
    input.texts.changePages = QStringLiteral("{first} → {second}");
    QTemporaryDir dir;
    double ms[2] = {};
    qint64 bytes[2] = {};
    const char *names[2] = {"report.pdf", "report.html"};
    for (int i = 0; i < 2; ++i) {
        timer.restart();
        diffreport::writeReport(input, dir.filePath(QLatin1String(names[i])));
        ms[i] = double(timer.nsecsElapsed()) / 1e6;
        bytes[i] = QFileInfo(dir.filePath(QLatin1String(names[i]))).size();
    }
    std::set<std::pair<int, int>> pages;
    for (const diff::Change &c : input.result.changes())
        for (const diff::ChangeSide *side : {&c.first, &c.second})
            if (side->page >= 0)
                pages.insert({side == &c.first ? 0 : 1, side->page});
    out() << kResultTag << name << '\t' << compareMs << '\t' << ms[0] << '\t' << ms[1] << '\t'
          << input.result.changes().size() << '\t' << pages.size() << '\t' << bytes[0] << '\t' << bytes[1] << Qt::endl;
    return 0;
}

void reportTable(const QList<std::array<QString, 3>> &cases) {
    out() << "\nThe report (PDF and HTML) against the comparison alone, opening included\n\n";
    out() << "| case | changes | pages marked | comparison | PDF report | HTML report | report / comparison (PDF / HTML) | sizes |\n";
    out() << "|---|---|---|---|---|---|---|---|\n";
    for (const auto &[name, first, second] : cases) {
        QProcess process;
        process.start(QCoreApplication::applicationFilePath(), {"--report-child", name, first, second});
        process.waitForFinished(-1);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const qsizetype at = output.indexOf(QLatin1String(kResultTag));
        if (at < 0) {
            out() << "| " << name << " | failed: " << process.readAllStandardError() << " |\n";
            continue;
        }
        const QStringList f = output.mid(at + qsizetype(qstrlen(kResultTag))).trimmed().split(u'\t');
        const double compare = f[1].toDouble(), pdfMs = f[2].toDouble(), htmlMs = f[3].toDouble();
        out() << "| " << name << " | " << f[4] << " | " << f[5] << " | " << qRound(compare) << " ms | " << qRound(pdfMs)
              << " ms | " << qRound(htmlMs) << " ms | " << ratio(pdfMs, compare) << " / " << ratio(htmlMs, compare) << " | "
              << fmt(f[6].toDouble() / 1048576) << " / " << fmt(f[7].toDouble() / 1048576) << " MiB |\n";
    }
}

// `kelvora diff FOLDER FOLDER` over 40 generated pairs (60 pages each, a few edits in most) with
// one job and with two: the wall time of the whole process and its peak memory.
void folderRun(const QString &root) {
    constexpr int kPairs = 40, kPages = 60, kLinesPerPage = 50, kWords = 11;
    const QString a = root + QStringLiteral("/folder-a"), b = root + QStringLiteral("/folder-b");
    QDir().mkpath(a + QStringLiteral("/part"));
    QDir().mkpath(b + QStringLiteral("/part"));
    QRandomGenerator random(7);
    for (int pair = 0; pair < kPairs; ++pair) {
        std::vector<QStringList> lines(size_t(kPages * kLinesPerPage));
        for (QStringList &line : lines)
            for (int k = 0; k < kWords; ++k)
                line << QStringLiteral("w%1").arg(random.bounded(5000));
        std::vector<QStringList> edited = lines;
        for (int e = 0; e < pair % 4; ++e)  // a quarter of the pairs are the same
            edited[size_t(random.bounded(int(lines.size())))][random.bounded(kWords)] = QStringLiteral("CHANGED");
        const QString relative = QStringLiteral("%1/doc%2.pdf").arg(pair % 2 ? QStringLiteral("part") : QStringLiteral(".")).arg(pair);
        for (const auto &[folder, text] : {std::pair(a, &lines), std::pair(b, &edited)}) {
            QFile file(folder + u'/' + relative);
            if (file.open(QIODevice::WriteOnly))
                file.write(textPdf(*text, kLinesPerPage));
        }
    }
    out() << "\nFolder comparison: " << kPairs << " pairs of " << kPages << "-page documents, `kelvora diff` as a whole process\n\n";
    out() << "| jobs | time | × one job | peak memory |\n|---|---|---|---|\n";
    double single = 0;
    for (const int jobs : {1, 2}) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        // GNU time's %M: the child's peak resident memory in KiB.
        process.start(QStringLiteral("/usr/bin/env"), {QStringLiteral("time"), QStringLiteral("-f"), QStringLiteral("@@peak %M"),
                                                       QStringLiteral(KELVORA_BINARY), QStringLiteral("diff"), a, b,
                                                       QStringLiteral("--jobs"), QString::number(jobs)});
        process.waitForFinished(-1);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        if (jobs == 1)
            single = ms;
        const QString err = QString::fromUtf8(process.readAllStandardError());
        const qsizetype at = err.indexOf(QLatin1String("@@peak "));
        const QString peak = at < 0 ? QStringLiteral("n/a") : fmt(err.mid(at + 7).trimmed().toDouble() / 1024) + QStringLiteral(" MiB");
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        out() << "| " << jobs << " | " << qRound(ms) << " ms | " << ratio(ms, single) << " | " << peak << " |"
              << (lines.isEmpty() ? QStringLiteral(" failed") : QString()) << "\n";
        if (jobs == 2 && !lines.isEmpty())
            out() << "\n" << lines.last() << "\n";
    }
}

struct Row {
    QString name;
    QStringList fields;
};

}  // namespace

int main(int argc, char *argv[]) {
    if (argc == 5 && qstrcmp(argv[1], "--report-child") == 0)
        return reportChild(argv);
    if (argc == 2 && qstrcmp(argv[1], "--spin") == 0) {
        // Keeps one core busy until killed (at most ten minutes).
        QElapsedTimer alive;
        alive.start();
        std::atomic<quint64> n{0};
        while (alive.elapsed() < 600000)
            n.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == QLatin1String("--child")) {
        child(args[2], args[3], args[4]);
        return 0;
    }
    if (args.contains(QLatin1String("--corpus"))) {
        corpusTable();
        out().flush();
        return 0;
    }

    QTemporaryDir dir;
    struct Case {
        QString name, first, second, expected;
    };
    QList<Case> cases;
    if (QFile::exists(QLatin1String(kRefmanPath))) {
        if (const QString copy = writeEditedRefman(dir.path()); !copy.isEmpty())
            cases.append({QStringLiteral("R manual vs copy (4 pages removed, 1 inserted)"), QLatin1String(kRefmanPath), copy,
                          QLatin1String(kEditedRefmanChanges)});
    } else {
        out() << "R reference manual not installed (Debian package r-doc-pdf): skipped\n";
    }
    const QString genA = dir.filePath(QStringLiteral("generated.pdf")), genB = dir.filePath(QStringLiteral("generated-edited.pdf"));
    const int edits = writeGeneratedPair(genA, genB, 1200, 300);
    cases.append({QStringLiteral("generated 1,200 pages vs copy with %1 word edits").arg(edits), genA, genB,
                  QStringLiteral("%1 word changes").arg(edits)});

    out() << "Comparison engine: time and memory against the engine's own text extraction\n\n";
    out() << "| case | pages | words | extraction alone, both (in-process / mutool stext) | comparison | ratio to in-process / mutool | first change (page) | extra peak memory | found (expected) | with one core busy (× quiet) |\n";
    out() << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Case &c : cases) {
        double mutoolMs = 0;
        bool mutoolOk = true;
        for (const QString &path : {c.first, c.second}) {
            double ms = 0;
            mutoolOk = runProgram(QStringLiteral("mutool"), {"draw", "-q", "-F", "stext", "-o", "/dev/null", path}, &ms) && mutoolOk;
            mutoolMs += ms;
        }
        QProcess process;
        process.start(QCoreApplication::applicationFilePath(), {"--child", c.name, c.first, c.second});
        process.waitForFinished(-1);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        const qsizetype at = output.indexOf(QLatin1String(kResultTag));
        if (at < 0) {
            out() << "| " << c.name << " | failed: " << process.readAllStandardError() << " |\n";
            continue;
        }
        const QStringList f = output.mid(at + qsizetype(qstrlen(kResultTag))).trimmed().split(u'\t');
        const double extract = f[4].toDouble(), total = f[5].toDouble();
        out() << "| " << c.name << " | " << f[1] << " / " << f[2] << " | " << f[3] << " | " << qRound(extract) << " / "
              << (mutoolOk ? QString::number(qRound(mutoolMs)) : QStringLiteral("n/a")) << " ms | " << qRound(total)
              << " ms | " << QString::number(total / extract, 'f', 2) << "× / "
              << (mutoolOk ? QString::number(total / mutoolMs, 'f', 2) + u'×' : QStringLiteral("n/a")) << " | "
              << qRound(f[6].toDouble()) << " ms (p. " << f[7] << ") | " << qRound(f[8].toDouble()) << " MiB | " << f[9]
              << " (" << c.expected << ") | " << qRound(f[10].toDouble()) << " ms (" << ratio(f[10].toDouble(), f[11].toDouble())
              << " of " << qRound(f[11].toDouble()) << " ms quiet beside it) |\n";
    }
    corpusTable();
    QList<std::array<QString, 3>> reportCases;
    for (const Case &c : cases)
        reportCases.append({c.name, c.first, c.second});
    reportTable(reportCases);
    folderRun(dir.path());
    out().flush();
    return 0;
}
