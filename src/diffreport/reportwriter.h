#pragma once

#include "diff/comparison.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace kelvora::diffreport {

// The words of a report in one language. Taken from AppStrings on the thread that starts the
// report, so a report written in the background never reads texts that change under it.
struct ReportTexts {
    QString language;  // "en", "de", "tr": the HTML's language and the dates' format
    QString title, firstDocument, secondDocument, file, folder, pages, modified, created;
    QString options, ignoreCase, includeHeaders, on, off;
    QString summary, noDifferences, differencesFound;  // differencesFound: "{count}"
    QString changes, number, kind, pagesColumn, text;
    QString changedPages, pageCaption, pairChanges, pageNumber;  // "{file}, {page}", "{numbers}", "{page}"
    QString changePages;  // "{first} → {second}"
    QString onlyInFirst, onlyInSecond, warnings;
    std::array<QString, diff::kChangeKindCount> kinds;

    static ReportTexts fromAppStrings();
};

// One compared document: the path it was opened from (name, folder and modification time are
// read from it, never its contents) and where its pages are rendered from.
struct ReportFile {
    QString path;
    int pages = 0;
    std::shared_ptr<const diff::PageSource> source;  // null, or one that cannot render: blank pages
};

struct ReportInput {
    ReportFile first;
    ReportFile second;
    diff::Options options;
    diff::ChangeList result;
    QDateTime created;
    ReportTexts texts;
};

enum class ReportFormat { Pdf, Html };

// The format a report path asks for by its extension (".pdf", ".html", ".htm"; any case).
std::optional<ReportFormat> reportFormatOf(const QString &path);

// A report that could not be written: why, and for Writing the system's error text in what().
class ReportError : public std::runtime_error {
public:
    enum class Reason { Format, ComparedFile, Writing };
    ReportError(Reason reason, const std::string &what) : std::runtime_error(what), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// Throws ReportError when `path` cannot take a report of these files: an unknown extension, or
// one of the compared files itself.
void checkReportPath(const QString &path, const QString &firstCompared, const QString &secondCompared);

// Writes the report of a finished comparison to `path`, as PDF or self-contained HTML by its
// extension: a cover (both files, the options, the date, the counts per kind), one entry per
// change, then each page pair with changes side by side with the numbered marks. Only pages with
// changes are rendered. The file appears whole or not at all: it is written beside its place
// and renamed at the end. Refuses a path that is one of the compared files. Calls `progress`
// (0 … 1) as it goes; returns false, writing nothing, once `stop` is requested. Throws
// ReportError. Meant to run off the UI thread; needs a QGuiApplication for its fonts.
bool writeReport(const ReportInput &input, const QString &path, std::stop_token stop = {},
                 const std::function<void(double)> &progress = {});

}  // namespace kelvora::diffreport
