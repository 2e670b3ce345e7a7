/*
 * Reads memory figures from /proc, summarizes timings, runs programs and builds the PDFs that the
 * benches measure. A parent calls runChild, which starts the same executable again; the child
 * answers through printResult, and the parent picks that tagged line out of its standard output.
 * writeEditedRefman cuts its copy with qpdf through runProgram. writeGeneratedPair needs no
 * outside tool: it makes lines of words from a fixed seed and hands them to textPdf, which returns
 * the bytes of a whole PDF.
 */
#include "benchcommon.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace kelvora::bench {

QTextStream &out() {
    static QTextStream stream(stdout);
    return stream;
}

double residentMiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The kernel gives these fields in kB: "VmRSS:  204800 kB" becomes 204800 / 1024 = 200 MiB.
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
    // Nearest rank, without interpolation: the median of 4 values is index ceil(2) - 1 = 1, the
    // lower middle one, and p99 of 60 values is index 59, the maximum. For p = 0 the index is -1,
    // which the next line clamps.
    const qsizetype index = std::min(values.size() - 1, qsizetype(std::ceil(p / 100.0 * values.size())) - 1);
    return values[std::max<qsizetype>(0, index)];
}

double maximum(const QList<double> &values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

QString fmt(double value, int decimals) { return QString::number(value, 'f', decimals); }

// A figure absent from a result reads as 0 from JSON, so its ratio prints as "-".
QString ratio(double a, double b) { return b > 0 ? fmt(a / b, 2) + QStringLiteral("×") : QStringLiteral("-"); }

bool runProgram(const QString &program, const QStringList &arguments, double *ms) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // Waits at most ten minutes; a program that cannot be started fails here too.
    const bool ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
                    (process.exitCode() == 0 || (program == QLatin1String("qpdf") && process.exitCode() == 3));
    // Set on failure as well, and includes the program's start-up.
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
    // Pages 11-13 and 2000 fall in the gaps between ranges, and 2300 appears twice because 2001-z
    // holds it too. kEditedRefmanChanges states the resulting counts, so change both together.
    if (!runProgram(QStringLiteral("qpdf"),
                    {"--empty", "--pages", kRefmanPath, "1-10,14-700,2300,701-1999,2001-z", "--", copy}))
        return {};
    return copy;
}

std::optional<QJsonObject> runChild(const QStringList &arguments, std::optional<double> devicePixelRatio) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a ratio the child inherits any QT_SCALE_FACTOR already set.
    if (devicePixelRatio)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(*devicePixelRatio));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Errors go straight to the parent's stderr, which keeps them out of the output searched for
    // the result line.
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
    // Compact keeps the JSON on one line, as runChild reads no further than the line break.
    out() << kResultTag << QJsonDocument(result).toJson(QJsonDocument::Compact) << Qt::endl;
}

QByteArray textPdf(const std::vector<QStringList> &lines, int linesPerPage) {
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    // Objects are numbered in the order they are added, and the references below rely on it: 1
    // catalog, 2 page tree, 3 font, then page p as 4 + 2p and its content as 5 + 2p.
    auto add = [&](const QByteArray &body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    // Rounds up: 61 lines at 60 a page give 2 pages.
    const int pages = int((lines.size() + size_t(linesPerPage) - 1) / size_t(linesPerPage));
    QByteArray kids;
    for (int p = 0; p < pages; ++p)
        kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    for (int p = 0; p < pages; ++p) {
        QByteArray content = "BT /F1 9 Tf 11 TL 50 760 Td\n";
        // Words go into the PDF string unescaped, so they must hold no parentheses or backslashes.
        for (int l = p * linesPerPage; l < std::min<int>(int(lines.size()), (p + 1) * linesPerPage); ++l)
            content += "(" + lines[size_t(l)].join(u' ').toLatin1() + ") Tj T*\n";
        content += "ET\n";
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
            QByteArray::number(5 + 2 * p) + " 0 R >>");
        add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    // An xref entry must be exactly 20 bytes, hence the zero padding and the space before the
    // newline.
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

int writeGeneratedPair(const QString &first, const QString &second, int pages, int edits) {
    // Sized to fit the page: the last baseline is at 760 - 59 × 11 = 111, and the longest line, 11
    // words of 8 letters plus "ADDED", is 104 characters of 5.4 points, ending at 611.6 of 612.
    constexpr int kLinesPerPage = 60, kWords = 11;
    const int kPages = pages, kEdits = edits;
    // The fixed seed gives the same documents on every run, so timings stay comparable.
    QRandomGenerator random(2026);
    QStringList vocabulary;
    for (int i = 0; i < 6000; ++i) {
        QString w;
        for (int k = 0, n = 2 + random.bounded(7); k < n; ++k)
            w += QChar(u'a' + random.bounded(26));
        vocabulary << w;
    }
    std::vector<QStringList> lines(size_t(kPages * kLinesPerPage));
    for (QStringList &line : lines)
        for (int k = 0; k < kWords; ++k)
            line << vocabulary[random.bounded(int(vocabulary.size()))];
    std::vector<QStringList> edited = lines;
    // Edits on distinct lines spread over the document: replace, insert or delete one word.
    QList<int> chosen;
    // Ends only if edits is at most pages × 60, the number of distinct lines.
    while (chosen.size() < kEdits) {
        const int l = random.bounded(int(lines.size()));
        if (!chosen.contains(l))
            chosen << l;
    }
    for (int l : chosen) {
        QStringList &line = edited[size_t(l)];
        // Still a valid index, since a line is edited once and has its 11 words until then.
        const int at = random.bounded(kWords);
        switch (random.bounded(3)) {
        // The vocabulary is lowercase, so this differs from whatever word it replaces.
        case 0: line[at] = QStringLiteral("CHANGED"); break;
        case 1: line.insert(at, QStringLiteral("ADDED")); break;
        default: line.removeAt(at); break;
        }
    }
    QFile a(first), b(second);
    if (!a.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly))
        return -1;
    a.write(textPdf(lines, kLinesPerPage));
    b.write(textPdf(edited, kLinesPerPage));
    return kEdits;
}

}  // namespace kelvora::bench
