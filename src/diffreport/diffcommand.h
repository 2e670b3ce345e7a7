#pragma once

#include <QStringList>

#include <cstdio>

namespace kelvora::diff {

// `kelvora diff FIRST.pdf SECOND.pdf [--json] [--report FILE] [--ignore-case] [--include-headers]`
// compares two documents without a window; `kelvora diff FIRST_DIR SECOND_DIR [--json]
// [--report DIR] [--jobs N] …` compares the PDF files of two folders pair by pair. `arguments`
// are those after "diff". Returns the exit status as diff(1) does: 0 no differences,
// 1 differences, 2 trouble (with a line on `err`).
int runDiffCommand(const QStringList &arguments, std::FILE *out = stdout, std::FILE *err = stderr);

// The command's lines for `kelvora diff --help`.
QString diffCommandUsage();

}  // namespace kelvora::diff
