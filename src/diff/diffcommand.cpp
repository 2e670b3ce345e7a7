/*
 * Runs a text comparison of two PDF files from the command line and turns the outcome into an exit
 * status. Arguments are checked first, then both documents are opened, and only then does the
 * comparison start, so a wrong option or an unreadable file ends the run before any words are
 * compared. The report goes to one stream, problems and warnings to the other, which keeps the
 * report usable in a pipe.
 */
#include "diff/diffcommand.h"

#include "diff/comparison.h"
#include "diff/report.h"
#include "pdf/engine/pdfdocument.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace kelvora::diff {
namespace {

// Writes by byte count and flushes at once, so the lines of the two streams keep their order when
// both lead to the same place.
void print(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// One line for the log of a script: the user's reason first, the engine's detail after it.
QString openError(const QString &path, const pdf::PdfError &e) {
    const QString detail = QString::fromUtf8(e.what());
    QString line = QStringLiteral("kelvora diff: %1: %2").arg(path, e.shortText());
    // For these two kinds the engine's detail is added in brackets; for the others the short text
    // stands alone.
    if (e.kind() == pdf::PdfError::Kind::Damaged || e.kind() == pdf::PdfError::Kind::Other)
        line += QStringLiteral(" (%1)").arg(detail);
    return line + u'\n';
}

}  // namespace

QString diffCommandUsage() {
    return QStringLiteral(
        "  kelvora diff FIRST.pdf SECOND.pdf [--json] [--ignore-case] [--include-headers]\n"
        "      Compares the text of two PDF files without opening a window: aligns their pages\n"
        "      across inserted and removed pages and lists inserted, deleted, replaced and moved\n"
        "      text and pages found in one file only. Running headers, footers and page numbers\n"
        "      are left out unless --include-headers is given.\n"
        "      --json             one JSON object: page map, changes with rectangles, summary\n"
        "      --ignore-case      treat upper and lower case as equal\n"
        "      --include-headers  compare running headers, footers and page numbers too\n"
        "      Exit status: 0 no differences, 1 differences found, 2 trouble.\n");
}

int runDiffCommand(const QStringList &arguments, std::FILE *out, std::FILE *err) {
    // Stderr carries one line per problem: the engine's own chatter stays out of it.
    QLoggingCategory::setFilterRules(QStringLiteral("kelvora.*=false"));
    Options options;
    options.background = false;
    bool json = false;
    QStringList files;
    // Options and files may come in any order. The first help request or unknown option ends the
    // loop: "--help --foo" returns 0, "--foo --help" returns 2. A lone "-" counts as a file name.
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--json"))
            json = true;
        else if (arg == QLatin1String("--ignore-case"))
            options.ignoreCase = true;
        else if (arg == QLatin1String("--include-headers"))
            options.includeRunningLines = true;
        else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            print(out, QStringLiteral("Usage:\n") + diffCommandUsage());
            return 0;
        } else if (arg.startsWith(u'-') && arg != QLatin1String("-")) {
            print(err, QStringLiteral("kelvora diff: unknown option %1 (see kelvora diff --help)\n").arg(arg));
            return 2;
        } else
            files << arg;
    }
    if (files.size() != 2) {
        print(err, QStringLiteral("kelvora diff: expected two PDF files (see kelvora diff --help)\n"));
        return 2;
    }

    std::shared_ptr<pdf::PdfDocument> documents[2];
    // Opened in order, and the first failure returns, so two unreadable files still give one line.
    for (int i = 0; i < 2; ++i) {
        try {
            documents[i] = pdf::PdfDocument::open(files[i]);
        } catch (const pdf::PdfError &e) {
            print(err, openError(files[i], e));
            return 2;
        } catch (const std::exception &e) {
            print(err, QStringLiteral("kelvora diff: %1: %2\n").arg(files[i], QString::fromUtf8(e.what())));
            return 2;
        }
    }

    const ChangeList result = compare(std::make_shared<PdfPageSource>(documents[0]),
                                      std::make_shared<PdfPageSource>(documents[1]), options);
    // Warnings leave the exit status as it is.
    for (const QString &warning : result.warnings())
        print(err, QStringLiteral("kelvora diff: warning: %1\n").arg(warning));
    if (json) {
        const QByteArray report = jsonReport({files[0], documents[0]->pageCount()},
                                             {files[1], documents[1]->pageCount()}, result);
        std::fwrite(report.constData(), 1, size_t(report.size()), out);
        std::fputc('\n', out);
        std::fflush(out);
    } else {
        print(out, textReport(result));
    }
    // The total is reduced to 1 because a raw count could collide with 2, or wrap where a status
    // keeps eight bits: 256 changes would read as 0.
    return result.counts().total() > 0 ? 1 : 0;
}

}  // namespace kelvora::diff
