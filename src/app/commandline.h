#pragma once

#include <QString>
#include <QStringList>

namespace kelvora {

// What the program was asked to do on its command line.
struct CommandLine {
    enum class Action { Start, Help, Version };
    Action action = Action::Start;
    QStringList files;           // in the order given, as given
    QStringList unknownOptions;  // arguments that look like options but are none of ours
};

// Reads the arguments after the program name. "--" ends the options, so a file whose name
// starts with a dash can still be opened.
CommandLine parseCommandLine(const QStringList &arguments);

// The texts printed for --help and --version, in the active AppStrings language.
QString usageText();
QString versionText();

}  // namespace kelvora
