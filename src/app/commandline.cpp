/*
 * Sorts the arguments into an action, files and unknown options, and builds the help and version
 * texts. The parser only records what it saw: it prints nothing, opens no file and leaves unknown
 * options for the caller to judge. The usage text is laid out in two columns, with the meanings
 * taken from AppStrings.
 */
#include "commandline.h"

#include "l10n/appstrings.h"

#include <QCoreApplication>

namespace kelvora {

CommandLine parseCommandLine(const QStringList &arguments) {
    CommandLine result;
    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        // Only the first "--" is swallowed; what follows, a second "--" included, goes to the file
        // list.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            result.action = CommandLine::Action::Help;
        } else if (!optionsEnded && argument == QLatin1String("--version")) {
            // Help wins when both are asked for: it also names the version option.
            if (result.action == CommandLine::Action::Start)
                result.action = CommandLine::Action::Version;
        } else if (!optionsEnded && argument.size() > 1 && argument.startsWith(QLatin1Char('-'))) {
            // A lone "-" is too short to count as an option and falls through to the files.
            result.unknownOptions << argument;
        } else if (!argument.isEmpty()) {
            // Empty arguments are dropped, before and after "--" alike.
            result.files << argument;
        }
    }
    return result;
}

QString usageText() {
    const QString program = QStringLiteral("kelvora");
    const QList<std::pair<QString, QString>> rows = {
        {program, AppStrings::text("usageHome")},
        {program + QStringLiteral(" FILE.pdf"), AppStrings::text("usageView")},
        {program + QStringLiteral(" FIRST.pdf SECOND.pdf"), AppStrings::text("usageCompare")},
        {program + QStringLiteral(" diff FIRST.pdf SECOND.pdf [--json] [--report FILE] [--ignore-case] [--include-headers]"),
         AppStrings::text("usageDiff")},
        {program + QStringLiteral(" diff FIRST_DIR SECOND_DIR [--json] [--report DIR] [--jobs N]"),
         AppStrings::text("usageDiffFolders")},
        {program + QStringLiteral(" diff --help"), AppStrings::text("usageDiffHelp")},
        {program + QStringLiteral(" --help"), AppStrings::text("usageHelp")},
        {program + QStringLiteral(" --version"), AppStrings::text("usageVersion")},
    };
    // Width of the command column after the two-space indent. The 28-character two-file command is
    // padded with two spaces; at 30 or more no gap would be left, so the meaning moves down,
    // indented by 32.
    constexpr int column = 30;
    QString text = AppStrings::text("usageHeading") + QLatin1Char('\n');
    for (const auto &[command, meaning] : rows) {
        // A command too long for the column puts its meaning on the next line.
        if (command.size() < column)
            text += QStringLiteral("  ") + command.leftJustified(column) + meaning + QLatin1Char('\n');
        else
            text += QStringLiteral("  ") + command + QLatin1Char('\n') + QString(column + 2, QLatin1Char(' ')) +
                    meaning + QLatin1Char('\n');
    }
    return text;
}

QString versionText() { return QStringLiteral("Kelvora " KELVORA_VERSION "\n"); }

}  // namespace kelvora
