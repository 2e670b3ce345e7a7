#pragma once

// Writes small PDF files for tests: plain PDF text with a correct cross-reference table, so
// the files do not depend on the engine under test.

#include <QByteArray>
#include <QList>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace kelvora::pdf::test {

// A temporary folder for the files a test writes; unnamed files are numbered.
class TestFiles {
public:
    bool isValid() const { return m_dir.isValid(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write test file %s", qPrintable(path));
        return path;
    }
    QString write(const QByteArray &bytes) { return write(QStringLiteral("f%1.pdf").arg(++m_count), bytes); }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

struct TestPage {
    double width = 612;
    double height = 792;
    int rotate = 0;
    QByteArray content;  // content stream; empty = standardContent()
};

// A black square 100 pt wide at x 72..172, y 400..500 (PDF user space, y up) and a line of text.
inline QByteArray standardContent(const QByteArray &text = "Hello Kelvora") {
    return "0 0 0 rg 72 400 100 100 re f\nBT /F1 24 Tf 72 300 Td (" + text + ") Tj ET\n";
}

// Two lines in Courier 20 pt (every character 12 pt wide) starting at x 72, baselines at y 700
// and 670 (PDF user space): on a 612 × 792 page, column c of a line spans page points
// x 72 + 12c … 84 + 12c, with baselines 92 and 122 from the top.
inline const QList<QByteArray> kTwoLines = {"The quick brown fox", "jumps over the lazy dog"};
inline QByteArray twoLineContent() {
    return "BT /F2 20 Tf 72 700 Td (" + kTwoLines[0] + ") Tj 0 -30 Td (" + kTwoLines[1] + ") Tj ET\n";
}

// `pageEntries[i]`, when given, adds entries to page i's dictionary, e.g. "/Annots [ … ]".
inline QByteArray makePdf(const QList<TestPage> &pages, const QList<QByteArray> &pageEntries = {}) {
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<qsizetype> offsets;
    auto addObject = [&](const QByteArray &body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int firstPageObject = 4;
    QByteArray kids;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPageObject + 2 * i) + " 0 R ";
    addObject("<< /Type /Catalog /Pages 2 0 R >>");
    addObject("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>");
    addObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (int i = 0; i < pages.size(); ++i) {
        const TestPage &page = pages[i];
        const QByteArray content =
            page.content.isEmpty() ? standardContent("Page " + QByteArray::number(i + 1)) : page.content;
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(page.width) + " " +
                          QByteArray::number(page.height) + "] /Resources << /Font << /F1 3 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> /Contents " +
                          QByteArray::number(firstPageObject + 2 * i + 1) + " 0 R";
        if (page.rotate != 0)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        if (!pageEntries.value(i).isEmpty())
            dict += " " + pageEntries.value(i);
        addObject(dict + " >>");
        addObject("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A file of the given objects, numbered from 1; the first is the catalog.
inline QByteArray pdfOfObjects(const QList<QByteArray> &objects) {
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Two pages of which only the first can be loaded: the page tree lists an object for the second
// that the file does not hold.
inline QByteArray secondPageUnreachable() {
    return pdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    });
}

inline QList<TestPage> uniformPages(int count, double width = 612, double height = 792) {
    QList<TestPage> pages;
    for (int i = 0; i < count; ++i)
        pages.append(TestPage{width, height, 0, {}});
    return pages;
}

}  // namespace kelvora::pdf::test
