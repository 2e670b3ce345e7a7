#pragma once

// Runs `kelvora diff` as a script would and the independent PDF tools the tests check with.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelvora::diff::test {

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// With no display at all (a window system would not even be found) and, unless told otherwise,
// in English: `environment` adds or replaces variables.
inline Outcome kelvoraDiff(const QStringList &arguments, const QStringList &environment = {},
                          const QString &workingFolder = {}) {
    QProcess process;
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    for (const QString &setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KELVORA_BINARY), QStringList{QStringLiteral("diff")} + arguments);
    if (!process.waitForFinished(300000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Another program's exit status and output; -1 when it could not run.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
};
inline ToolRun runTool(const QString &program, const QStringList &arguments) {
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(120000) || tool.exitStatus() != QProcess::NormalExit)
        return {};
    return {tool.exitCode(), tool.readAllStandardOutput()};
}

inline bool runQpdf(const QStringList &arguments) {
    const int code = runTool(QStringLiteral("qpdf"), arguments).exitCode;
    return code == 0 || code == 3;  // 3: succeeded with warnings
}

}  // namespace kelvora::diff::test
