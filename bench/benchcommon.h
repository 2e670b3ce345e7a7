// What every bench program shares: printing, memory figures, child processes and the documents.
// Needs QtCore only, so the comparison engine's bench links it without the viewer.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>
#include <vector>

namespace kelvora::bench {

// A child prints its result on one line that starts with this tag.
inline constexpr char kResultTag[] = "@@result ";

// Large real documents from Debian packages (installed by `make bench`).
inline constexpr char kRefmanPath[] = "/usr/share/R/doc/manual/refman.pdf";
inline constexpr char kPgfManualPath[] = "/usr/share/doc/texlive-doc/generic/pgf/pgfmanual.pdf";

QTextStream &out();

// Resident memory of this process in MiB for a /proc/self/status field such as "VmRSS:" (now)
// or "VmHWM:" (its peak so far). Linux only; -1 elsewhere.
double residentMiB(const char *field);
inline double peakResidentMiB() { return residentMiB("VmHWM:"); }
// Resets the peak so that a later part's own peak can be read (Linux: 5 into clear_refs).
void resetPeak();

double percentile(QList<double> values, double p);
inline double median(const QList<double> &values) { return percentile(values, 50); }
double maximum(const QList<double> &values);

QString fmt(double value, int decimals = 1);
// "a / b" as "1.23×", or "-" without b.
QString ratio(double a, double b);

// Runs a program to its end; false (and its error output on stderr) when it failed. qpdf's
// exit code 3 (warnings) counts as success. `ms` receives the wall time.
bool runProgram(const QString &program, const QStringList &arguments, double *ms = nullptr);

// Writes the edited copy of the R manual that the comparison benches use: pages 11-13 removed,
// page 2300 inserted after page 700, page 2000 removed. Empty when the manual or qpdf is missing.
QString writeEditedRefman(const QString &directory);
inline constexpr char kEditedRefmanChanges[] = "4 pageRemoved, 1 pageInserted";

// A PDF of Courier text, `linesPerPage` lines a page, each line its words, written directly.
QByteArray textPdf(const std::vector<QStringList> &lines, int linesPerPage);

// Writes a generated document of `pages` pages of random words and a copy with `edits` word edits
// (replaced, inserted or deleted words on distinct lines spread over it); the number of edits
// made, or -1 when the files could not be written.
int writeGeneratedPair(const QString &first, const QString &second, int pages, int edits);

// Starts this program again with `arguments`, optionally at a device pixel ratio (through
// QT_SCALE_FACTOR, offscreen unless a platform is set), and returns the JSON object of its
// result line; empty when it gave none.
std::optional<QJsonObject> runChild(const QStringList &arguments, std::optional<double> devicePixelRatio);
// Prints a child's result line.
void printResult(const QJsonObject &result);

}  // namespace kelvora::bench
