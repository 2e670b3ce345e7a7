#pragma once

#include <QStringList>

#include <cstdio>

namespace kelvora::diff {

// `kelvora diff FIRST.pdf SECOND.pdf [--json] [--ignore-case] [--include-headers]`: compares two
// documents without a window. `arguments` are those after "diff". Returns the exit status as
// diff(1) does: 0 no differences, 1 differences, 2 trouble (with one line on `err`).
int runDiffCommand(const QStringList &arguments, std::FILE *out = stdout, std::FILE *err = stderr);

// The command's lines for `kelvora --help`.
QString diffCommandUsage();

}  // namespace kelvora::diff
