#pragma once

#include "diff/comparison.h"

#include <QString>

#include <cstdio>
#include <vector>

namespace kelvora::diffreport {

// A PDF file of either folder, by its path relative to the folder ('/' between folders).
struct FolderEntry {
    QString path;
    bool inFirst = false;
    bool inSecond = false;
};

// The PDF files ("*.pdf", any case) of both folders and their subfolders, paired by relative
// path and sorted by it. Linked folders are not followed, so a link loop cannot trap the walk.
std::vector<FolderEntry> pairFolders(const QString &first, const QString &second);

struct FolderRun {
    QString first, second;
    diff::Options options;
    bool json = false;
    QString reportFolder;  // empty: no reports
    int jobs = 1;
};

// Compares every pair, `jobs` at a time, each opening its documents and dropping them when done;
// prints a line (or a JSON object) per pair in path order, then a summary line. Returns 2 when a
// pair or a report was trouble, else 1 when anything differs or stands in one folder only, else 0.
int runFolderComparison(const FolderRun &run, std::FILE *out, std::FILE *err);

}  // namespace kelvora::diffreport
