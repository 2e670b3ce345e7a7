#include "benchcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvora::bench {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

double residentMiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype index = std::min(values.size() - 1, qsizetype(std::ceil(p / 100.0 * values.size())) - 1);
    return values[std::max<qsizetype>(0, index)];
}

double maximum(const QList<double> &values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

QString fmt(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString ratio(double a, double b) { return b > 0 ? fmt(a / b, 2) + QStringLiteral("×") : QStringLiteral("-"); }

bool runProgram(const QString &program, const QStringList &arguments, double *ms) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
                    (process.exitCode() == 0 || (program == QLatin1String("qpdf") && process.exitCode() == 3));
    if (ms)
        *ms = double(timer.nsecsElapsed()) / 1e6;
    if (!ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return ok;
}

QString writeEditedRefman(const QString &directory) {
    if (!QFile::exists(QLatin1String(kRefmanPath)))
        return {};
    const QString copy = QDir(directory).filePath(QStringLiteral("refman-edited.pdf"));
    if (!runProgram(QStringLiteral("qpdf"),
                    {"--empty", "--pages", kRefmanPath, "1-10,14-700,2300,701-1999,2001-z", "--", copy}))
        return {};
    return copy;
}

std::optional<QJsonObject> runChild(const QStringList &arguments, std::optional<double> devicePixelRatio) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (devicePixelRatio)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(*devicePixelRatio));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(30 * 60 * 1000))
        return std::nullopt;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith(kResultTag))
            return QJsonDocument::fromJson(line.mid(int(qstrlen(kResultTag)))).object();
    return std::nullopt;
}

void printResult(const QJsonObject &result) {
    out() << kResultTag << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
}

}  // namespace kelvora::bench
