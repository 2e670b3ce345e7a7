#pragma once

// What both forms of `kelvora diff` share: opening and comparing one pair of files, and what
// writing a report from the command line needs.

#include "diff/comparison.h"
#include "diffreport/reportwriter.h"

#include <QString>

#include <cstdio>
#include <memory>

class QGuiApplication;

namespace kelvora::diffreport {

void print(std::FILE *stream, const QString &text);

// A pair that could not be compared; the message names the file and the reason.
class PairTrouble {
public:
    explicit PairTrouble(QString message) : m_message(std::move(message)) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct ComparedPair {
    QString paths[2];
    std::shared_ptr<pdf::PdfDocument> documents[2];
    diff::ChangeList result;
};

// Opens both files and compares them to the end. Throws PairTrouble.
ComparedPair comparePair(const QString &first, const QString &second, const diff::Options &options);

// Writes the pair's report; returns what went wrong, or nothing.
QString writePairReport(const ComparedPair &pair, const diff::Options &options, const QString &path,
                        const ReportTexts &texts);

// While it lives, reports can be painted from a command line without a display: an application
// object on the offscreen platform (fonts need one) and the interface texts in the system's
// language.
class ReportPainting {
public:
    ReportPainting();
    ~ReportPainting();
    ReportPainting(const ReportPainting &) = delete;
    ReportPainting &operator=(const ReportPainting &) = delete;

private:
    std::unique_ptr<QGuiApplication> m_application;
};

}  // namespace kelvora::diffreport
