#pragma once

// Documents for comparison tests, described as pages of text lines: a fake page source that
// hands them to the comparison directly, and the same pages as a real PDF in Courier.

#include "diff/comparison.h"

#include "../pdf/support/testpdf.h"

#include <QStringList>

namespace kelvora::diff::test {

struct TextPage {
    QStringList header;  // lines at the top of the page (running headers stand here)
    QStringList body;
    QStringList footer;
    QByteArray drawing;  // more page content, e.g. a figure: "0 0 1 rg 100 300 50 40 re f"
};
using TextDocument = QList<TextPage>;

// Layout shared by both forms: Courier 10 pt, 6 pt a character, lines 14 pt apart.
constexpr double kLeft = 72, kCharWidth = 6, kLineHeight = 14, kFontSize = 10;
constexpr double kHeaderTop = 30, kBodyTop = 100, kFooterTop = 760;

inline QList<pdf::PageWord> wordsOf(const TextPage &page) {
    QList<pdf::PageWord> words;
    int line = 0;
    auto addLines = [&](const QStringList &lines, double top) {
        for (int l = 0; l < lines.size(); ++l, ++line) {
            const QString &text = lines[l];
            for (int c = 0; c < text.size();) {
                if (text[c] == u' ') {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < text.size() && text[end] != u' ')
                    ++end;
                // Punctuation at either end is a word of its own, as the engine cuts it.
                const double y = top + l * kLineHeight;
                auto add = [&](int from, int to, bool spaceBefore) {
                    words.append(pdf::PageWord{text.mid(from, to - from),
                                               QRectF(kLeft + from * kCharWidth, y, (to - from) * kCharWidth, kFontSize),
                                               line, spaceBefore});
                };
                int from = c, to = end;
                bool space = c > 0;
                while (from < to - 1 && text[from].isPunct())
                    add(from, from + 1, space), ++from, space = false;
                int stem = to;
                while (stem > from + 1 && text[stem - 1].isPunct())
                    --stem;
                add(from, stem, space);
                for (int k = stem; k < to; ++k)
                    add(k, k + 1, false);
                c = end;
            }
        }
    };
    addLines(page.header, kHeaderTop);
    addLines(page.body, kBodyTop);
    addLines(page.footer, kFooterTop);
    return words;
}

class FakeSource : public PageSource {
public:
    explicit FakeSource(TextDocument pages) : m_pages(std::move(pages)) {}
    int pageCount() const override { return int(m_pages.size()); }
    QSizeF pageSize(int) const override { return {612, 792}; }
    pdf::PageWordBlock words(int page) const override { return pdf::PageWordBlock::of(wordsOf(m_pages[page])); }

private:
    TextDocument m_pages;
};

inline QByteArray escaped(const QString &line) {
    QByteArray out;
    for (char c : line.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The same pages as a PDF: each line placed on its own, so the text positions are those above.
// The font is an indirect object, as PDF writers make it: MuPDF 1.21 corrupts memory when it
// compares inline font dictionaries of two documents in its shared resource store.
inline QByteArray pdfOf(const TextDocument &document) {
    QByteArray out = "%PDF-1.4\n";
    std::vector<qsizetype> offsets;
    auto add = [&](const QByteArray &body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (int p = 0; p < document.size(); ++p)
        kids += QByteArray::number(4 + 2 * p) + " 0 R ";
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(document.size()) + " >>");
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    for (int p = 0; p < document.size(); ++p) {
        const TextPage &page = document[p];
        QByteArray content;
        auto addLines = [&](const QStringList &lines, double top) {
            for (int l = 0; l < lines.size(); ++l) {
                // Baseline about 80 % down the line's box, in PDF space (y up).
                const double baseline = 792 - (top + l * kLineHeight + 0.8 * kFontSize);
                content += "BT /F2 " + QByteArray::number(kFontSize) + " Tf " + QByteArray::number(kLeft) + " " +
                           QByteArray::number(baseline) + " Td (" + escaped(lines[l]) + ") Tj ET\n";
            }
        };
        addLines(page.header, kHeaderTop);
        addLines(page.body, kBodyTop);
        addLines(page.footer, kFooterTop);
        content += page.drawing;
        add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F2 3 0 R >> >> /Contents " +
            QByteArray::number(5 + 2 * p) + " 0 R >>");
        add("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Words filled into lines of at most `width` characters; with `hyphenate`, a word that does not
// fit is split with a hyphen when both halves have three letters or more.
inline QStringList wrapped(const QString &text, int width, bool hyphenate = false) {
    QStringList lines;
    QString line;
    for (QString word : text.split(u' ', Qt::SkipEmptyParts)) {
        while (true) {
            const int room = width - int(line.size()) - (line.isEmpty() ? 0 : 1);
            if (int(word.size()) <= room) {
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
                break;
            }
            const int cut = room - 1;
            if (hyphenate && cut >= 3 && word.size() - cut >= 3 && word[cut].isLower()) {
                line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word.left(cut) + u'-';
                word = word.mid(cut);
            } else if (line.isEmpty()) {
                lines << word;  // longer than a line: it stands alone
                break;
            }
            lines << line;
            line.clear();
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

}  // namespace kelvora::diff::test
