/*
 * Runs one comparison from the arguments after "diff" and turns its outcome into an exit status.
 * Arguments are parsed completely first, then the two paths decide the route: two folders are
 * handed on as a whole, while two files are opened, compared and printed here. A report name is
 * checked before the comparison starts, and the report is written last, from the same result that
 * was printed. Every failure on the way ends in one line on the error stream and status 2.
 */
#include "diffreport/diffcommand.h"

#include "diff/comparison.h"
#include "diff/report.h"
#include "diffreport/commandsupport.h"
#include "diffreport/foldercompare.h"
#include "diffreport/reportwriter.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

namespace kelvora::diff {

using diffreport::print;

// Has no heading of its own, because the --help branch puts "Usage:" in front. Option names,
// defaults and exit statuses are spelled out by hand, so a change to the parsing below needs one
// here too.
QString diffCommandUsage() {
    return QStringLiteral(
        "  kelvora diff FIRST.pdf SECOND.pdf [--json] [--report FILE] [--ignore-case] [--include-headers]\n"
        "      Compares the text of two PDF files without opening a window: aligns their pages\n"
        "      across inserted and removed pages and lists inserted, deleted, replaced and moved\n"
        "      text, pages found in one file only and pages whose drawing differs. Running\n"
        "      headers, footers and page numbers are left out unless --include-headers is given.\n"
        "      --json             one JSON object: page map, changes with rectangles, summary\n"
        "      --report FILE      also writes a report, PDF or self-contained HTML by the name's\n"
        "                         ending (.pdf, .html): the files, options and counts, every\n"
        "                         change, and the changed pages side by side with numbered marks\n"
        "      --ignore-case      treat upper and lower case as equal\n"
        "      --include-headers  compare running headers, footers and page numbers too\n"
        "\n"
        "  kelvora diff FIRST_DIR SECOND_DIR [--json] [--report DIR] [--jobs N] [options above]\n"
        "      Compares the PDF files of two folders (and their subfolders) paired by their\n"
        "      path relative to the folder, and prints a line per pair: same, differs (with the\n"
        "      counts), only in first, only in second or trouble, then a summary line.\n"
        "      --json             one JSON object per pair and line: the object above with\n"
        "                         \"path\" and \"status\" added\n"
        "      --report DIR       writes a PDF report for each differing pair under DIR, at\n"
        "                         the pair's relative path\n"
        "      --jobs N           compares N pairs at once (default: the number of cores)\n"
        "\n"
        "      Exit status: 0 no differences, 1 differences found, 2 trouble.\n");
}

int runDiffCommand(const QStringList &arguments, std::FILE *out, std::FILE *err) {
    // Stderr carries one line per problem: the engine's own chatter and Qt's notes (such as the
    // offscreen platform's missing runtime folder) stay out of it.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvora.*=false"));
    // Qt takes a plain function pointer, so this lambda can capture nothing and writes to stderr,
    // not to `err`. The handler and the filter rules hold for the whole process and stay in place
    // after the return.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            print(stderr, QStringLiteral("kelvora diff: %1\n").arg(message));
    });
    Options options;
    options.background = false;  // nothing to draw beside it: read at full speed
    bool json = false;
    QString report;
    int jobs = QThread::idealThreadCount();
    QStringList paths;
    auto fail = [&](const QString &message) {
        print(err, QStringLiteral("kelvora diff: %1\n").arg(message));
        return 2;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // An option with a value takes it from "--name=value" or from the next argument.
        auto value = [&](const QString &name, QString *into) {
            // The '=' belongs to the test, so "--reports" does not pass for "--report". For
            // "--report=out.pdf" the name has 8 characters and the value starts at index 9.
            if (arg.startsWith(name + u'=')) {
                *into = arg.mid(name.size() + 1);
                return true;
            }
            // In the two-argument form `i` itself moves on, so the loop does not read the value
            // again as an option or a path. With no argument left the value is empty, which both
            // options using this refuse.
            if (arg != name)
                return false;
            *into = i + 1 < arguments.size() ? arguments[++i] : QString();
            return true;
        };
        QString given;
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--ignore-case")) {
            options.ignoreCase = true;
        } else if (arg == QLatin1String("--include-headers")) {
            options.includeRunningLines = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            // Ends the run at once: what follows --help is not looked at, but a bad argument
            // before it has already returned 2.
            print(out, QStringLiteral("Usage:\n") + diffCommandUsage());
            return 0;
        } else if (value(QStringLiteral("--report"), &given)) {
            if (given.isEmpty())
                return fail(QStringLiteral("--report needs a file or folder name (see kelvora diff --help)"));
            report = given;
        } else if (value(QStringLiteral("--jobs"), &given)) {
            bool ok = false;
            // toInt also clears `ok` for an empty or overflowing value, so "", "0" and "2x" all
            // end in the message below.
            jobs = given.toInt(&ok);
            if (!ok || jobs < 1)
                return fail(QStringLiteral("--jobs needs a whole number of at least 1, not \"%1\"").arg(given));
        } else if (arg.startsWith(u'-') && arg != QLatin1String("-")) {
            return fail(QStringLiteral("unknown option %1 (see kelvora diff --help)").arg(arg));
        } else {
            // A lone "-" arrives here as well and counts as a path. Paths and options may be mixed
            // in any order.
            paths << arg;
        }
    }
    if (paths.size() != 2)
        return fail(QStringLiteral("expected two PDF files or two folders (see kelvora diff --help)"));

    // isDir is false for a path that does not exist, so a missing file passes on to comparePair
    // and is reported when opening it fails.
    const bool firstIsFolder = QFileInfo(paths[0]).isDir(), secondIsFolder = QFileInfo(paths[1]).isDir();
    if (firstIsFolder && secondIsFolder)
        return diffreport::runFolderComparison({paths[0], paths[1], options, json, report, jobs}, out, err);
    if (firstIsFolder || secondIsFolder)
        return fail(QStringLiteral("%1 is a folder: compare two PDF files or two folders")
                        .arg(firstIsFolder ? paths[0] : paths[1]));
    if (!report.isEmpty()) {
        // Checked up front, so that an unusable name fails before the comparison has cost time or
        // printed a result.
        try {
            diffreport::checkReportPath(report, paths[0], paths[1]);
        } catch (const diffreport::ReportError &e) {
            return fail(QStringLiteral("%1: %2").arg(report, QString::fromUtf8(e.what())));
        }
    }

    diffreport::ComparedPair pair;
    try {
        pair = diffreport::comparePair(paths[0], paths[1], options);
    } catch (const diffreport::PairTrouble &trouble) {
        return fail(trouble.message());
    }
    // Warnings go to the error stream only and leave the exit status alone.
    for (const QString &warning : pair.result.warnings())
        print(err, QStringLiteral("kelvora diff: warning: %1\n").arg(warning));
    if (json) {
        const QByteArray bytes = jsonReport({paths[0], pair.documents[0]->pageCount()},
                                            {paths[1], pair.documents[1]->pageCount()}, pair.result);
        print(out, QString::fromUtf8(bytes) + u'\n');
    } else {
        print(out, textReport(pair.result));
    }
    if (!report.isEmpty()) {
        // Must come before fromAppStrings, since its constructor loads the interface texts if
        // nothing has yet, and must live until the report is written, since it owns the
        // application object it may have created.
        const diffreport::ReportPainting painting;
        const QString problem =
            diffreport::writePairReport(pair, options, report, diffreport::ReportTexts::fromAppStrings());
        // The result is already on `out` by now; a failed report still turns the status into 2,
        // even if the documents are equal.
        if (!problem.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(report, problem));
    }
    return pair.result.counts().total() > 0 ? 1 : 0;
}

}  // namespace kelvora::diff
