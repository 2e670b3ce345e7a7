/*
 * Compares two folder trees of PDF files pair by pair on several threads. The files are first
 * matched by relative path into a sorted list; workers then take indices from a shared counter,
 * compare that pair and leave a finished outcome in its slot. The calling thread alone prints,
 * waiting for the slots in list order, so the output does not depend on which pair finishes first.
 * Everything the workers only read, such as the resolved folders, the report texts and the list,
 * is complete before the first one starts.
 */
#include "diffreport/foldercompare.h"

#include "diff/report.h"
#include "diffreport/commandsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvora::diffreport {

std::vector<FolderEntry> pairFolders(const QString &first, const QString &second) {
    // The map, keyed by relative path, both joins the two walks and sorts the result. Keys are
    // compared with case, so "A.pdf" in one folder and "a.pdf" in the other make two entries, each
    // present on one side.
    std::map<QString, FolderEntry> entries;
    for (const bool inFirst : {true, false}) {
        // Absolute, so that a folder given relative to the working folder yields relative paths
        // inside it.
        const QDir root(QFileInfo(inFirst ? first : second).absoluteFilePath());
        // Name filters ignore case unless QDir::CaseSensitive is set, so "A.PDF" is found too.
        // QDir::Files leaves out a folder that happens to be named "x.pdf", and without
        // QDir::Hidden hidden files are skipped.
        QDirIterator it(root.path(), {QStringLiteral("*.pdf")}, QDir::Files | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = root.relativeFilePath(it.next());
            // Creates the entry with both flags false on first sight; the second walk finds the
            // same entry again and only adds its own flag.
            FolderEntry &entry = entries[relative];
            entry.path = relative;
            (inFirst ? entry.inFirst : entry.inSecond) = true;
        }
    }
    std::vector<FolderEntry> out;
    out.reserve(entries.size());
    for (auto &[path, entry] : entries)
        out.push_back(std::move(entry));
    return out;
}

namespace {

using Json = nlohmann::ordered_json;

enum class Status { Same, Differs, OnlyInFirst, OnlyInSecond, Trouble };
// Must match the number of Status values: runFolderComparison uses the status as an index into an
// array of this size.
constexpr int kStatusCount = 5;

// The fixed spelling for the "status" key in JSON; statusLabel gives the wording for the text
// lines.
const char *statusName(Status status) {
    switch (status) {
    case Status::Same: return "same";
    case Status::Differs: return "differs";
    case Status::OnlyInFirst: return "onlyInFirst";
    case Status::OnlyInSecond: return "onlyInSecond";
    case Status::Trouble: return "trouble";
    }
    return "";
}

QString statusLabel(Status status) {
    switch (status) {
    case Status::Same: return QStringLiteral("same");
    case Status::Differs: return QStringLiteral("differs");
    case Status::OnlyInFirst: return QStringLiteral("only in first");
    case Status::OnlyInSecond: return QStringLiteral("only in second");
    case Status::Trouble: return QStringLiteral("trouble");
    }
    return {};
}

// What one pair gives: its line (or JSON object) for stdout and lines for stderr.
struct Outcome {
    Status status = Status::Trouble;
    QString line;
    QStringList errors;
    // Kept apart from the status: the pair still counts as differing, yet the run returns 2.
    bool reportFailed = false;
};

// A plain text comparison, so both paths must be resolved and clean. The added slash keeps "/a/bc"
// from counting as inside "/a/b", and a root of "/" keeps the one it has.
bool isWithin(const QString &path, const QString &root) {
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// The path with every link resolved, also where its last parts do not exist yet.
QString resolvedPath(const QString &path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // Moves missing parts from the end of the path into `rest` until something exists. If
    // "/data/link" leads to "/srv/out" and holds no "new", "/data/link/new/x" leaves "/data/link"
    // with the rest "/new/x", and the result is "/srv/out/new/x".
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(u'/');
        // At the topmost part there is nothing left to cut off; canonicalFilePath then gives an
        // empty string and the unresolved path is used.
        if (slash <= 0)
            break;
        rest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

// Filled in before the workers start and only read by them, so it needs no lock.
struct Places {
    QString compared[2];  // both folders, links resolved
    QString reports;  // the report folder, links resolved; empty: no reports
};

// Where the report of a pair goes: under the report folder at the pair's relative path. A link
// inside the report folder must not carry it elsewhere, and it never lands in a compared folder.
QString reportPlace(const Places &places, const QString &relative, QString *problem) {
    const QString clean = QDir::cleanPath(relative);
    // cleanPath folds inner ".." parts, so those that climb out end up in front: "a/../../x.pdf"
    // becomes "../x.pdf" and is refused.
    if (clean.isEmpty() || QDir::isAbsolutePath(clean) || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
        *problem = QStringLiteral("the report would lie outside the report folder");
        return {};
    }
    const QString target = places.reports + u'/' + clean;
    const QString folder = QFileInfo(target).path();
    // Judges by `problem` being empty, so the caller must pass in an empty string.
    auto checkFolder = [&] {
        const QString real = resolvedPath(folder);
        if (!isWithin(real, places.reports))
            *problem = QStringLiteral("a link in the report folder leads outside it");
        else if (isWithin(real, places.compared[0]) || isWithin(real, places.compared[1]))
            *problem = QStringLiteral("the report would be written into a compared folder");
        return problem->isEmpty();
    };
    // Checked before mkpath, so that no folder is made in a forbidden place, and again after it,
    // when the whole path exists and resolves as it really stands.
    if (!checkFolder())
        return {};
    if (!QDir().mkpath(folder)) {
        *problem = QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    if (!checkFolder())
        return {};
    // The checks above cover the folder only; a link in place of the file itself would still lead
    // the writing elsewhere.
    if (QFileInfo(target).isSymLink()) {
        *problem = QStringLiteral("a link stands where the report would be written");
        return {};
    }
    return target;
}

// Kinds that do not occur are left out, and the others follow the order of the enum, as in "3
// changes (2 X, 1 Y)" with X and Y from kindName.
QString countsText(const diff::ChangeCounts &counts) {
    QStringList parts;
    for (int k = 0; k < diff::kChangeKindCount; ++k)
        if (counts.byKind[size_t(k)] > 0)
            parts << QStringLiteral("%1 %2").arg(counts.byKind[size_t(k)]).arg(QLatin1String(diff::kindName(diff::ChangeKind(k))));
    return QStringLiteral("%1 %2 (%3)")
        .arg(counts.total())
        .arg(counts.total() == 1 ? QStringLiteral("change") : QStringLiteral("changes"), parts.join(QStringLiteral(", ")));
}

// Runs on a worker thread. Standard exceptions and PairTrouble from the comparison become a
// Trouble outcome here, because an exception leaving a thread's function would end the program.
Outcome compareEntry(const FolderEntry &entry, const FolderRun &run, const Places &places, const ReportTexts &texts) {
    const QString paths[2] = {QDir(run.first).filePath(entry.path), QDir(run.second).filePath(entry.path)};
    Outcome outcome;
    Json object{{"path", entry.path.toStdString()}};
    QString detail;
    if (!entry.inFirst || !entry.inSecond) {
        outcome.status = entry.inFirst ? Status::OnlyInFirst : Status::OnlyInSecond;
        // Only the side that has the file gets this object, the other gets null: a pair found in
        // the second folder only has "first": null.
        const Json file{{"file", paths[entry.inFirst ? 0 : 1].toStdString()}};
        object["status"] = statusName(outcome.status);
        object["first"] = entry.inFirst ? file : Json(nullptr);
        object["second"] = entry.inSecond ? file : Json(nullptr);
    } else {
        try {
            // Local to this block, so the pair's hold on both documents ends here and not when the
            // line is printed.
            const ComparedPair pair = comparePair(paths[0], paths[1], run.options);
            const diff::ChangeCounts counts = pair.result.counts();
            outcome.status = counts.total() > 0 ? Status::Differs : Status::Same;
            object["status"] = statusName(outcome.status);
            const Json report = Json::parse(diff::jsonReport({paths[0], pair.documents[0]->pageCount()},
                                                             {paths[1], pair.documents[1]->pageCount()}, pair.result)
                                                .toStdString());
            // The object keeps insertion order, so "path" and "status", set earlier, stay in front
            // of the copied report keys.
            for (const auto &[key, value] : report.items())
                object[key] = value;
            for (const QString &warning : pair.result.warnings())
                outcome.errors << QStringLiteral("kelvora diff: %1: warning: %2").arg(entry.path, warning);
            if (outcome.status == Status::Differs) {
                detail = countsText(counts);
                if (!places.reports.isEmpty()) {
                    QString problem;
                    const QString target = reportPlace(places, entry.path, &problem);
                    // reportPlace sets a problem whenever it returns no target, so nothing is
                    // written to an empty path.
                    if (problem.isEmpty())
                        problem = writePairReport(pair, run.options, target, texts);
                    if (problem.isEmpty()) {
                        object["report"] = target.toStdString();
                    } else {
                        outcome.reportFailed = true;
                        object["reportError"] = problem.toStdString();
                        outcome.errors << QStringLiteral("kelvora diff: %1: the report was not written: %2").arg(entry.path, problem);
                    }
                }
            }
        } catch (const PairTrouble &trouble) {
            // PairTrouble does not derive from std::exception and needs this handler of its own.
            outcome.status = Status::Trouble;
            detail = trouble.message();
            object["status"] = statusName(outcome.status);
            object["error"] = detail.toStdString();
        } catch (const std::exception &e) {
            // Can also strike after the pair was found to differ, for instance while its report is
            // written. The status is then replaced, while keys already in the object stay.
            outcome.status = Status::Trouble;
            detail = QString::fromUtf8(e.what());
            object["status"] = statusName(outcome.status);
            object["error"] = detail.toStdString();
        }
    }
    if (run.json) {
        // No indentation keeps the object on one line. Invalid UTF-8 is replaced instead of
        // throwing, which matters because this call stands outside the try block.
        outcome.line = QString::fromStdString(object.dump(-1, ' ', false, Json::error_handler_t::replace));
    } else {
        // The negative width pads on the right to 14 characters, the length of "only in second",
        // so that the paths line up.
        outcome.line = QStringLiteral("%1  %2").arg(statusLabel(outcome.status), -14).arg(entry.path);
        if (!detail.isEmpty())
            outcome.line += QStringLiteral("  ") + detail;
    }
    return outcome;
}

}  // namespace

int runFolderComparison(const FolderRun &run, std::FILE *out, std::FILE *err) {
    Places places{{resolvedPath(run.first), resolvedPath(run.second)}, {}};
    std::optional<ReportPainting> painting;
    ReportTexts texts;
    if (!run.reportFolder.isEmpty()) {
        places.reports = resolvedPath(run.reportFolder);
        // Refused before mkpath, so nothing is created in a compared folder. The reverse is
        // allowed: with reports in "/a" and "/a/b" compared, reportPlace turns down just those
        // pairs whose report would land in "/a/b".
        for (const QString &compared : places.compared)
            if (isWithin(places.reports, compared)) {
                print(err, QStringLiteral("kelvora diff: the report folder %1 lies in the compared folder %2\n")
                               .arg(run.reportFolder, QDir::toNativeSeparators(compared)));
                return 2;
            }
        if (!QDir().mkpath(places.reports)) {
            print(err, QStringLiteral("kelvora diff: cannot make the report folder %1\n").arg(run.reportFolder));
            return 2;
        }
        // Resolved once more now that the folder exists, since reportPlace compares resolved paths
        // against it.
        places.reports = resolvedPath(places.reports);
        // Set up on this thread before the workers start and declared ahead of them, so it
        // outlives their painting.
        painting.emplace();
        texts = ReportTexts::fromAppStrings();
    }

    const std::vector<FolderEntry> entries = pairFolders(run.first, run.second);
    // Pairs are compared `jobs` at a time; their lines are printed in path order as soon as
    // every pair before them is done.
    std::vector<std::optional<Outcome>> outcomes(entries.size());
    // Guards `outcomes`; the entries need no lock because they no longer change.
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<size_t> next{0};
    // Declared after all that the workers refer to, so on an early exit the threads are joined
    // before those objects go.
    std::vector<std::jthread> workers;
    // The lower bound keeps a negative count from turning into a huge size_t, the upper one avoids
    // idle threads: 8 jobs for 3 pairs start 3 threads, and no pairs start none.
    const size_t jobs = std::min(size_t(std::max(1, run.jobs)), entries.size());
    for (size_t w = 0; w < jobs; ++w)
        workers.emplace_back([&] {
            // The atomic increment gives each index to one worker only; a worker stops at the
            // first index past the end.
            for (size_t i = next++; i < entries.size(); i = next++) {
                Outcome outcome = compareEntry(entries[i], run, places, texts);
                // Taken only to hand over the outcome, so the comparisons themselves run side by
                // side.
                std::lock_guard lock(mutex);
                outcomes[i] = std::move(outcome);
                done.notify_all();
            }
        });

    int counts[kStatusCount] = {};
    bool reportFailed = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        Outcome outcome;
        {
            std::unique_lock lock(mutex);
            // The condition is tested under the lock before waiting, so an outcome stored earlier
            // is not missed.
            done.wait(lock, [&] { return outcomes[i].has_value(); });
            outcome = std::move(*outcomes[i]);
            outcomes[i].reset();
        }
        // Printed without the lock, so slow output does not hold up the workers.
        print(out, outcome.line + u'\n');
        for (const QString &line : outcome.errors)
            print(err, line + u'\n');
        ++counts[int(outcome.status)];
        reportFailed = reportFailed || outcome.reportFailed;
    }
    workers.clear();
    // With JSON the summary is left out, so that stdout holds nothing but one object per line.
    if (!run.json)
        print(out, QStringLiteral("%1 %2: %3 same, %4 differ, %5 only in first, %6 only in second, %7 trouble\n")
                       .arg(entries.size())
                       .arg(entries.size() == 1 ? QStringLiteral("pair") : QStringLiteral("pairs"))
                       .arg(counts[int(Status::Same)])
                       .arg(counts[int(Status::Differs)])
                       .arg(counts[int(Status::OnlyInFirst)])
                       .arg(counts[int(Status::OnlyInSecond)])
                       .arg(counts[int(Status::Trouble)]));
    if (counts[int(Status::Trouble)] > 0 || reportFailed)
        return 2;
    return counts[int(Status::Differs)] + counts[int(Status::OnlyInFirst)] + counts[int(Status::OnlyInSecond)] > 0 ? 1 : 0;
}

}  // namespace kelvora::diffreport
