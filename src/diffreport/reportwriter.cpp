/*
 * Writes the comparison report as one PDF or one HTML file with its images embedded. writeReport()
 * first gathers the file facts, list entries and changed page pairs, then hands them to the pdf or
 * html functions, which put out the cover, the change list and the page pairs in that order. The
 * PDF side draws through PdfComposer, which tracks the vertical position and breaks pages; the
 * HTML side streams text through HtmlOut. Both write into a QSaveFile, so the target changes at
 * the final commit() and not before. Change numbers, counted from 1, tie list entries to the marks
 * on the pages.
 */
#include "diffreport/reportwriter.h"

#include "diff/report.h"
#include "diffreport/pagemarks.h"
#include "diffreport/reportpages.h"
#include "l10n/appstrings.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <map>

namespace kelvora::diffreport {

ReportTexts ReportTexts::fromAppStrings() {
    ReportTexts t;
    t.language = AppStrings::instance().languageCode();
    t.title = AppStrings::reportTitle();
    t.firstDocument = AppStrings::reportFirstDocument();
    t.secondDocument = AppStrings::reportSecondDocument();
    t.file = AppStrings::reportFile();
    t.folder = AppStrings::reportFolder();
    t.pages = AppStrings::reportPages();
    t.modified = AppStrings::reportModified();
    t.created = AppStrings::reportCreated();
    t.options = AppStrings::reportOptions();
    t.ignoreCase = AppStrings::ignoreCaseOption();
    t.includeHeaders = AppStrings::includeHeadersOption();
    t.on = AppStrings::reportOptionOn();
    t.off = AppStrings::reportOptionOff();
    t.summary = AppStrings::reportSummary();
    t.noDifferences = AppStrings::noDifferences();
    t.differencesFound = AppStrings::differencesFound();
    t.changes = AppStrings::changesPanel();
    t.number = AppStrings::reportNumber();
    t.kind = AppStrings::reportKind();
    t.pagesColumn = AppStrings::reportPages();
    t.text = AppStrings::reportText();
    t.changedPages = AppStrings::reportChangedPages();
    t.pageCaption = AppStrings::reportPageCaption();
    t.pairChanges = AppStrings::reportPairChanges();
    t.pageNumber = AppStrings::reportPageNumber();
    t.changePages = AppStrings::changePages();
    t.onlyInFirst = AppStrings::onlyInFirstDocument();
    t.onlyInSecond = AppStrings::onlyInSecondDocument();
    t.warnings = AppStrings::reportWarnings();
    // Read as kinds[size_t(kind)], so the order must follow the numeric values of
    // diff::ChangeKind. Two swapped entries would put wrong names beside the counts and in the
    // change list.
    t.kinds = {AppStrings::changeInserted(), AppStrings::changeDeleted(), AppStrings::changeReplaced(),
               AppStrings::changeMoved(), AppStrings::changePageInserted(), AppStrings::changePageRemoved(),
               AppStrings::changeVisual()};
    return t;
}

// Goes by the text after the last dot, whatever its case: "a.b.PDF" is a PDF, "report" has no
// format and gives nullopt, which checkReportPath() turns into an error.
std::optional<ReportFormat> reportFormatOf(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return ReportFormat::Pdf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return ReportFormat::Html;
    return std::nullopt;
}

namespace {

// Longest text of one side a list entry shows.
constexpr int kEntryText = 300;
// Page images: at most this many pixels along the longer side, and at most 2 pixels a point.
constexpr double kImageLongSide = 1400, kImageMaxScale = 2;

// Fills the named placeholders of a translated pattern. Values are matched by name and not by
// position, so a translation may put them in another order.
QString filled(QString pattern, std::initializer_list<std::pair<const char *, QString>> values) {
    QVariantMap map;
    for (const auto &[key, value] : values)
        map.insert(QString::fromLatin1(key), value);
    return AppStrings::format(std::move(pattern), map);
}

// An invalid time becomes a dash; factsOf() relies on this for a file that is no longer on disk.
QString timeText(const QDateTime &time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("–");
}

struct FileFacts {
    QString name, folder, pages, modified;
};

FileFacts factsOf(const ReportFile &file) {
    // Name, folder and time are taken from the path while the report is written, but the page
    // count comes from the caller. The result is plain text: the HTML side still has to escape it.
    const QFileInfo info(file.path);
    return {info.fileName(), QDir::toNativeSeparators(info.absolutePath()), QString::number(file.pages),
            timeText(info.exists() ? info.lastModified() : QDateTime())};
}

bool isPageChange(diff::ChangeKind kind) {
    return kind == diff::ChangeKind::PageInserted || kind == diff::ChangeKind::PageRemoved;
}

// One entry of the change list as both formats show it.
struct Entry {
    // The same number as PageMark::number for the same change. htmlCover() uses the match to link
    // an entry to its page pair.
    int number = 0;
    diff::ChangeKind kind = diff::ChangeKind::Replaced;
    QString pages;
    QString before, after;  // empty when the side has no text
    QString note;  // a page in one document only: which one
};

std::vector<Entry> entriesOf(const ReportInput &input) {
    std::vector<Entry> out;
    const auto &changes = input.result.changes();
    for (size_t i = 0; i < changes.size(); ++i) {
        const diff::Change &c = changes[i];
        // Pages are 0-based inside and 1-based for the reader: page 4 shows as 5. A side that is
        // not present shows a dash even if it carries a page, which then only says where the caret
        // goes.
        auto page = [](const diff::ChangeSide &s) { return s.present ? QString::number(s.page + 1) : QStringLiteral("–"); };
        Entry e{int(i) + 1, c.kind, filled(input.texts.changePages, {{"first", page(c.first)}, {"second", page(c.second)}}), {}, {}, {}};
        if (isPageChange(c.kind)) {
            e.note = c.kind == diff::ChangeKind::PageRemoved ? input.texts.onlyInFirst : input.texts.onlyInSecond;
            // Page entries keep their text in `before` whichever document has the page, and leave
            // `after` empty. Both formats depend on this: once there is a note they read `before`
            // alone.
            e.before = diff::shortened((c.first.present ? c.first : c.second).text, 120);
        } else {
            if (c.first.present)
                e.before = diff::shortened(c.first.text, kEntryText);
            if (c.second.present)
                e.after = diff::shortened(c.second.text, kEntryText);
        }
        out.push_back(std::move(e));
    }
    return out;
}

QString numbersText(const std::vector<int> &numbers) {
    QStringList parts;
    for (int n : numbers)
        parts << QString::number(n);
    return parts.join(QStringLiteral(", "));
}

QString totalText(const ReportTexts &t, const diff::ChangeCounts &counts) {
    return counts.total() == 0 ? t.noDifferences : filled(t.differencesFound, {{"count", QString::number(counts.total())}});
}

// Gives a size with both sides above zero even when there is no source or it reports an empty
// page. The scale calculations divide by these values, so an empty size must not get out of here.
QSizeF pageSizeOf(const ReportFile &file, int page) {
    QSizeF size = file.source ? file.source->pageSize(page) : QSizeF();
    return size.isEmpty() ? QSizeF(612, 792) : size;
}

// Pixels per page point. A page of 612 × 792 points gets 1400 / 792 ≈ 1.77, an image of about 1082
// × 1400 pixels; one of 300 × 400 would get 3.5 and is held at 2, giving 600 × 800.
double imageScale(QSizeF pagePoints) {
    return std::min(kImageMaxScale, kImageLongSide / std::max(pagePoints.width(), pagePoints.height()));
}

// The page as the report shows it; a blank page when the source cannot render it.
QImage pageImage(const ReportFile &file, int page, QSizeF points) {
    const double scale = imageScale(points);
    QImage image = file.source ? file.source->render(page, scale) : QImage();
    if (image.isNull()) {
        image = QImage(QSize(qRound(points.width() * scale), qRound(points.height() * scale)), QImage::Format_RGB32);
        image.fill(Qt::white);
    }
    return image;
}

// What stands on one side of a changed page pair.
struct Side {
    // `file` and `marks` point into the ReportInput and the ChangedPagePair given to sidesOf(), so
    // a Side must not outlive either of them.
    const ReportFile *file = nullptr;
    std::optional<int> page;
    const std::vector<PageMark> *marks = nullptr;
    QString caption;
    QString onlyHere;  // the band's text of a page in this document only
};

// Index 0 is the first document and 1 the second, here and in `facts`. A side without a page still
// gets its file, its marks and a caption, the bare file name; callers must test `page` before they
// use it.
std::array<Side, 2> sidesOf(const ReportInput &input, const ChangedPagePair &pair, const FileFacts facts[2]) {
    std::array<Side, 2> sides;
    for (int i = 0; i < 2; ++i) {
        Side &s = sides[size_t(i)];
        s.file = i == 0 ? &input.first : &input.second;
        s.page = i == 0 ? pair.first : pair.second;
        s.marks = i == 0 ? &pair.firstMarks : &pair.secondMarks;
        s.onlyHere = i == 0 ? input.texts.onlyInFirst : input.texts.onlyInSecond;
        s.caption = s.page ? filled(input.texts.pageCaption, {{"file", facts[i].name}, {"page", QString::number(*s.page + 1)}})
                           : facts[i].name;
    }
    return sides;
}

// For a pair with first page 2, no second page and changes 4 and 7, the pattern gets "3" and "–",
// followed by the numbers "4, 7".
QString pairHeading(const ReportTexts &t, const ChangedPagePair &pair) {
    auto page = [](const std::optional<int> &p) { return p ? QString::number(*p + 1) : QStringLiteral("–"); };
    return filled(t.changePages, {{"first", page(pair.first)}, {"second", page(pair.second)}}) + QStringLiteral("  ·  ") +
           filled(t.pairChanges, {{"numbers", numbersText(pair.numbers)}});
}

// ---- PDF ----

// Lays out the report on landscape pages, top to bottom, in the writer's device units.
class PdfComposer {
public:
    // The painter must already be active on the writer, because the constructor draws the first
    // footer. m_k is device units per point, fixed here: at 1200 dots per inch it is 1200 / 72 ≈
    // 16.67, so pt(6) is 100 units. A later change of resolution would leave every measure wrong.
    PdfComposer(QPdfWriter &writer, QPainter &painter, QString footer, QString pageNumber)
        : m_writer(writer), m_painter(painter), m_footer(std::move(footer)), m_pageNumber(std::move(pageNumber)),
          m_k(writer.resolution() / 72.0) {
        // Long paths and words without a break would otherwise run out of their column into the
        // next one.
        m_option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        startPage();
    }

    double pt(double points) const { return points * m_k; }
    // Taken from the full sheet, in device units. A4 landscape is 842 × 595 points, which leaves
    // 762 × 507 for content. The bottom margin of 52 has to hold the footer, which starts 18
    // points below the area and is 14 high.
    QRectF area() const {
        const QRectF page(QPointF(0, 0), m_writer.pageLayout().fullRectPoints().size() * m_k);
        return page.adjusted(pt(40), pt(36), -pt(40), -pt(52));
    }
    double y() const { return m_y; }
    void skip(double points) { m_y += pt(points); }

    // Font sizes are given in points and converted by the painter with the device's resolution.
    // They must not go through pt() as well, or the text would be scaled twice.
    QFont font(double points, bool bold = false) const {
        QFont f;
        f.setPointSizeF(points);
        f.setBold(bold);
        // No ligatures: a reader extracting the text gets "fi", not one "ﬁ" character.
        f.setStyleStrategy(QFont::PreferNoShaping);
        return f;
    }

    // The writer has to move on first: startPage() draws the footer at once, and it would land on
    // the old page if called before.
    void newPage() {
        m_writer.newPage();
        startPage();
    }
    // Starts a new page unless `height` (device units) still fits.
    void ensureRoom(double height) {
        // The second test covers a block taller than a whole page. At the top of a page it stays
        // where it is, since another page would offer no more room and would leave an empty one
        // behind.
        if (m_y + height > area().bottom() && m_y > area().top())
            newPage();
    }

    // Measures with the same font, width and wrapping as text(), so the result matches what is
    // drawn later. The font stays set on the painter, as its bounding box depends on it. The
    // height of 1e9 just means no limit.
    double textHeight(const QString &text, const QFont &f, double width) {
        m_painter.setFont(f);
        return m_painter.boundingRect(QRectF(0, 0, width, 1e9), text, m_option).height();
    }
    // Draws wrapped text at (x, top) within `width`; returns its height.
    double text(double x, double top, double width, const QString &text, const QFont &f, const QColor &colour = Qt::black) {
        m_painter.setFont(f);
        m_painter.setPen(colour);
        // Only the height is taken from the measured box, the width stays the caller's. m_y is not
        // moved here, so several cells can be drawn side by side; paragraph() and row() advance
        // it.
        const QRectF box = m_painter.boundingRect(QRectF(x, top, width, 1e9), text, m_option);
        m_painter.drawText(QRectF(x, top, width, box.height()), text, m_option);
        return box.height();
    }
    // A paragraph across the area, on a new page when it does not fit.
    void paragraph(const QString &text, const QFont &f, const QColor &colour = Qt::black, double spaceAfter = 4) {
        // Measured before drawing, because ensureRoom() may change the page and with it m_y. The
        // space after the text is not counted: a paragraph that just fits stays on the page.
        const double h = textHeight(text, f, area().width());
        ensureRoom(h);
        // The parameter `text` hides the method of that name, hence the this->.
        m_y += this->text(area().left(), m_y, area().width(), text, f, colour) + pt(spaceAfter);
    }

    // One row of cells, each {x offset, width, text, font, colour}; on a new page when it does
    // not fit; a line under it.
    struct Cell {
        // Both in device units, with x counted from the left edge of the area and not of the
        // sheet.
        double x, width;
        QString text;
        QFont font;
        QColor colour = Qt::black;
        bool strike = false;
    };
    // Works in two passes: the tallest cell sets the height and the page break is settled before
    // anything is drawn, so a row's cells start on the same page and at the same height. An entry
    // is not split by a page break placed here.
    void row(const std::vector<Cell> &cells, bool rule = true) {
        double height = 0;
        for (const Cell &c : cells)
            height = std::max(height, textHeight(c.text, c.font, c.width));
        // Three points of space above the text and three below the tallest cell; the drawing below
        // starts at m_y + pt(3) to match.
        height += pt(6);
        ensureRoom(height);
        for (const Cell &c : cells) {
            QFont f = c.font;
            f.setStrikeOut(c.strike);
            text(area().left() + c.x, m_y + pt(3), c.width, c.text, f, c.colour);
        }
        m_y += height;
        if (rule) {
            m_painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), pt(0.5)));
            m_painter.drawLine(QPointF(area().left(), m_y), QPointF(area().right(), m_y));
        }
    }

    QPainter &painter() { return m_painter; }

private:
    // Resets the position and prints the footer below the area, where content that keeps to the
    // area does not reach. The count goes up first, so the first page is number 1. Font and pen
    // are left changed, which is why each drawing method sets its own.
    void startPage() {
        ++m_page;
        m_y = area().top();
        const QRectF footer(area().left(), area().bottom() + pt(18), area().width(), pt(14));
        m_painter.setFont(font(8));
        m_painter.setPen(QColor(0x75, 0x75, 0x75));
        m_painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, m_footer);
        m_painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                           filled(m_pageNumber, {{"page", QString::number(m_page)}}));
    }

    // Held by reference: writer and painter must both outlive the composer.
    QPdfWriter &m_writer;
    QPainter &m_painter;
    QString m_footer;
    QString m_pageNumber;
    double m_k;
    // The top of the next block, in device units from the top of the sheet. startPage() puts it
    // back to the top of the area.
    double m_y = 0;
    int m_page = 0;
    QTextOption m_option;
};

// Nothing here has a fixed place: each block goes below the last and moves to a new page when
// needed, so long paths or many warnings may carry the cover over several pages.
void pdfCover(PdfComposer &pdf, const ReportInput &input, const FileFacts facts[2]) {
    const ReportTexts &t = input.texts;
    const QColor grey(0x61, 0x61, 0x61);
    pdf.paragraph(t.title, pdf.font(20, true), Qt::black, 2);
    pdf.paragraph(t.created + QStringLiteral(": ") + timeText(input.created), pdf.font(9), grey, 14);

    // On A4 landscape the area is 762 points wide, so each document gets (762 - 90) / 2 = 336. The
    // first document's cells are drawn 12 points narrower to keep wrapped text of the two columns
    // apart.
    const double label = pdf.pt(90), column = (pdf.area().width() - label) / 2;
    pdf.row({{0, label, {}, pdf.font(10)},
             {label, column - pdf.pt(12), t.firstDocument, pdf.font(12, true)},
             {label + column, column, t.secondDocument, pdf.font(12, true)}});
    const QString rows[4][3] = {{t.file, facts[0].name, facts[1].name},
                                {t.folder, facts[0].folder, facts[1].folder},
                                {t.pages, facts[0].pages, facts[1].pages},
                                {t.modified, facts[0].modified, facts[1].modified}};
    for (int r = 0; r < 4; ++r)
        pdf.row({{0, label, rows[r][0], pdf.font(10), grey},
                 {label, column - pdf.pt(12), rows[r][1], pdf.font(10, r == 0)},
                 {label + column, column, rows[r][2], pdf.font(10, r == 0)}});
    pdf.skip(16);

    pdf.paragraph(t.options, pdf.font(13, true));
    pdf.row({{0, pdf.pt(220), t.ignoreCase, pdf.font(10)}, {pdf.pt(220), pdf.pt(80), input.options.ignoreCase ? t.on : t.off, pdf.font(10)}});
    pdf.row({{0, pdf.pt(220), t.includeHeaders, pdf.font(10)},
             {pdf.pt(220), pdf.pt(80), input.options.includeRunningLines ? t.on : t.off, pdf.font(10)}});
    pdf.skip(16);

    pdf.paragraph(t.summary, pdf.font(13, true));
    const diff::ChangeCounts counts = input.result.counts();
    for (int k = 0; k < diff::kChangeKindCount; ++k) {
        const auto kind = diff::ChangeKind(k);
        // The colour square is painted before row() makes its own page check. Room is asked for
        // first, because a break inside row() would leave the square on the old page and its label
        // on the next.
        pdf.ensureRoom(pdf.pt(18));
        pdf.painter().fillRect(QRectF(pdf.area().left(), pdf.y() + pdf.pt(5), pdf.pt(8), pdf.pt(8)), markColour(kind));
        pdf.row({{pdf.pt(14), pdf.pt(206), t.kinds[size_t(k)], pdf.font(10)},
                 {pdf.pt(220), pdf.pt(80), QString::number(counts[kind]), pdf.font(10, counts[kind] > 0)}});
    }
    pdf.skip(6);
    pdf.paragraph(totalText(t, counts), pdf.font(11, true));
    if (!input.result.warnings().isEmpty()) {
        pdf.skip(10);
        pdf.paragraph(t.warnings, pdf.font(13, true));
        for (const QString &warning : input.result.warnings())
            pdf.paragraph(warning, pdf.font(9), grey);
    }
}

void pdfEntries(PdfComposer &pdf, const ReportInput &input, const std::vector<Entry> &entries) {
    if (entries.empty())
        return;
    const ReportTexts &t = input.texts;
    pdf.skip(16);
    // Asks for more than the heading needs, so it does not end up as the last line of a page with
    // its table on the next.
    pdf.ensureRoom(pdf.pt(60));
    pdf.paragraph(t.changes, pdf.font(13, true));
    // The fixed columns take 34 + 100 + 70 = 204 points and the text gets the rest, 558 on A4
    // landscape. Offsets and widths below are built from these values, so a changed width moves
    // the later columns along.
    const double number = pdf.pt(34), kind = pdf.pt(100), pages = pdf.pt(70);
    const double textX = number + kind + pages, textWidth = pdf.area().width() - textX;
    const QColor grey(0x61, 0x61, 0x61);
    pdf.row({{0, number, t.number, pdf.font(9, true), grey},
             {number, kind, t.kind, pdf.font(9, true), grey},
             {number + kind, pages, t.pagesColumn, pdf.font(9, true), grey},
             {textX, textWidth, t.text, pdf.font(9, true), grey}});
    for (const Entry &e : entries) {
        std::vector<PdfComposer::Cell> cells{{0, number, QString::number(e.number), pdf.font(10, true)},
                                             {number, kind, t.kinds[size_t(e.kind)], pdf.font(10, true), markColour(e.kind)},
                                             {number + kind, pages, e.pages, pdf.font(10)}};
        // Old and new text one above the other: a long replacement stays readable.
        QString text;
        // The note is tested first because page entries use `before` for either document. A change
        // with text on both sides gets two lines, one with text on a single side shows that text,
        // and one with none gets an empty cell.
        if (!e.note.isEmpty())
            text = e.note + QStringLiteral(": ") + e.before;
        else if (!e.before.isEmpty() && !e.after.isEmpty())
            text = e.before + QStringLiteral("\n→ ") + e.after;
        else
            text = e.before.isEmpty() ? e.after : e.before;
        // A cell has one font for all its text, so the strike would also run through the new text
        // of a replacement. It is kept for deletions, whose text is all old.
        cells.push_back({textX, textWidth, text, pdf.font(10), Qt::black,
                         e.kind == diff::ChangeKind::Deleted});
        pdf.row(cells);
    }
}

// Each pair starts a page of its own. The two columns are placed from one common top, so after the
// heading this works with fixed coordinates and does not advance the composer's position.
void pdfPair(PdfComposer &pdf, const ReportInput &input, const ChangedPagePair &pair, const FileFacts facts[2]) {
    pdf.newPage();
    pdf.paragraph(pairHeading(input.texts, pair), pdf.font(12, true), Qt::black, 8);
    const std::array<Side, 2> sides = sidesOf(input, pair, facts);
    const double gap = pdf.pt(20);
    const double width = (pdf.area().width() - gap) / 2;
    const double captionHeight = pdf.pt(16);
    const double top = pdf.y();
    // What is left of the page under the heading and the captions. A heading that wraps to a
    // second line makes the page images smaller rather than pushing them off the page.
    const double height = pdf.area().bottom() - top - captionHeight;
    // The absent side keeps the shape of the present one.
    QSizeF shapes[2];
    for (int i = 0; i < 2; ++i)
        if (sides[size_t(i)].page)
            shapes[i] = pageSizeOf(*sides[size_t(i)].file, *sides[size_t(i)].page);
    for (int i = 0; i < 2; ++i)
        if (shapes[i].isEmpty())
            shapes[i] = shapes[1 - i].isEmpty() ? QSizeF(612, 792) : shapes[1 - i];

    QPainter &painter = pdf.painter();
    for (int i = 0; i < 2; ++i) {
        const Side &side = sides[size_t(i)];
        const double left = pdf.area().left() + i * (width + gap);
        pdf.text(left, top, width, side.caption, pdf.font(9), QColor(0x42, 0x42, 0x42));
        // Device units per page point, the smaller ratio so that the whole page fits. With a
        // column of 371 × 460 points, a page of 612 × 792 gets min(0.606, 0.581) = 0.581 points
        // per point: about 355 wide, centred with 8 free on each side.
        const double scale = std::min(width / shapes[i].width(), height / shapes[i].height());
        const QRectF page(left + (width - shapes[i].width() * scale) / 2, top + captionHeight, shapes[i].width() * scale,
                          shapes[i].height() * scale);
        if (side.page) {
            // Image, marks, then frame: each covers the one before. The marks get the same
            // rectangle and scale as the image, which keeps them on their words, while pt(1) gives
            // bars and numbers the same size on paper however far the page is reduced.
            painter.drawImage(page, pageImage(*side.file, *side.page, shapes[i]));
            drawPageMarks(painter, page, scale, pdf.pt(1), *side.marks, side.onlyHere);
            painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), pdf.pt(0.75)));
            // drawRect() also fills, so a brush still set on the painter would paint over the page
            // and its marks.
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(page);
        } else {
            painter.setPen(QPen(QColor(0xBD, 0xBD, 0xBD), pdf.pt(0.75), Qt::DashLine));
            painter.setBrush(QColor(0xF5, 0xF5, 0xF5));
            painter.drawRect(page);
            painter.setFont(pdf.font(11));
            painter.setPen(QColor(0x75, 0x75, 0x75));
            // Says where the page of the other document stands alone.
            painter.drawText(page, Qt::AlignCenter | Qt::TextWordWrap, i == 0 ? input.texts.onlyInSecond : input.texts.onlyInFirst);
        }
    }
}

// ---- HTML ----

// Text from the documents is untrusted: everything goes through here into the page.
QString escaped(const QString &text) {
    // One pass over the characters, so the "&" of an entity just written is not escaped again:
    // a<b&c becomes a&lt;b&amp;c. Both kinds of quotes are replaced too, which lets the result
    // stand inside attribute values such as lang and alt.
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default:
            // Control characters are not allowed in HTML text.
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
                out += u' ';
            else
                out += c;
        }
    }
    return out;
}

// QColor::name() gives the form #rrggbb without alpha, which can go into a style attribute as it
// is.
QString colourCss(diff::ChangeKind kind) { return markColour(kind).name(); }

// The class names are those that htmlCover() and htmlPair() write, so rename them together.
// pre-wrap keeps the line break between old and new text in a change entry, and break-before
// starts a page for each pair in print.
const char *const kStyle = R"(
body{font-family:system-ui,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#212121;background:#fff;margin:0 auto;max-width:1400px;padding:1.5em}
h1{font-size:1.7em;margin:0 0 .2em}h2{font-size:1.25em;margin:1.6em 0 .5em}h3{font-size:1.05em;margin:0 0 .6em}
.muted{color:#616161}table{border-collapse:collapse}th,td{text-align:left;vertical-align:top;padding:.3em .7em;border-bottom:1px solid #e0e0e0}
th{font-weight:600}.changes td.text{white-space:pre-wrap;overflow-wrap:anywhere}.num{font-weight:700}
.swatch{display:inline-block;width:.8em;height:.8em;border-radius:2px;margin-right:.5em}
del{text-decoration:line-through}.pair{margin:2em 0;padding-top:1em;border-top:2px solid #e0e0e0}
.sides{display:flex;gap:1.5em;align-items:flex-start}figure{flex:1 1 0;margin:0;min-width:0}
figcaption{color:#424242;font-size:.9em;margin-bottom:.3em}img{display:block;width:100%;height:auto;border:1px solid #bdbdbd}
.absent{display:flex;align-items:center;justify-content:center;border:1px dashed #bdbdbd;background:#f5f5f5;color:#757575}
a{color:inherit}@media print{.pair{break-before:page}}
)";

// Writes straight to the device as UTF-8, matching the charset the page declares. It does not
// escape anything: callers pass document text and translations through escaped() first, and markup
// as it is.
class HtmlOut {
public:
    explicit HtmlOut(QIODevice &device) : m_device(device) {}
    HtmlOut &operator<<(const QString &text) {
        // The result is not looked at here. QSaveFile remembers a failed write, and commit() in
        // writeReport() then fails.
        m_device.write(text.toUtf8());
        return *this;
    }
    // The bytes go out as they are in the program, so the arrow in the change list needs string
    // literals compiled as UTF-8.
    HtmlOut &operator<<(const char *text) {
        m_device.write(text);
        return *this;
    }
    // For the base64 image data, which is plain ASCII and large; going through QString would
    // convert it twice.
    void write(const QByteArray &bytes) { m_device.write(bytes); }

private:
    QIODevice &m_device;
};

// Opens the html and body elements and leaves them open: the page pairs follow inside, and
// writeReport() writes the closing tags. The return for an empty list comes after the summary
// table and the warnings are closed, so the markup stays balanced.
void htmlCover(HtmlOut &out, const ReportInput &input, const FileFacts facts[2], const std::vector<Entry> &entries,
               const std::vector<ChangedPagePair> &pairs) {
    const ReportTexts &t = input.texts;
    out << "<!DOCTYPE html>\n<html lang=\"" << escaped(t.language) << "\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        // Nothing runs and nothing is fetched: the report is text, styles and embedded images.
        << "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'\">\n"
        << "<title>" << escaped(t.title + QStringLiteral(": ") + facts[0].name + QStringLiteral(" ↔ ") + facts[1].name)
        << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
    out << "<h1>" << escaped(t.title) << "</h1>\n<p class=\"muted\">" << escaped(t.created) << ": "
        << escaped(timeText(input.created)) << "</p>\n";
    out << "<table class=\"files\">\n<tr><th></th><th>" << escaped(t.firstDocument) << "</th><th>"
        << escaped(t.secondDocument) << "</th></tr>\n";
    const QString rows[4][3] = {{t.file, facts[0].name, facts[1].name},
                                {t.folder, facts[0].folder, facts[1].folder},
                                {t.pages, facts[0].pages, facts[1].pages},
                                {t.modified, facts[0].modified, facts[1].modified}};
    for (const auto &row : rows)
        out << "<tr><th class=\"muted\">" << escaped(row[0]) << "</th><td>" << escaped(row[1]) << "</td><td>"
            << escaped(row[2]) << "</td></tr>\n";
    out << "</table>\n<h2>" << escaped(t.options) << "</h2>\n<table class=\"options\">\n";
    out << "<tr><td>" << escaped(t.ignoreCase) << "</td><td>" << escaped(input.options.ignoreCase ? t.on : t.off)
        << "</td></tr>\n<tr><td>" << escaped(t.includeHeaders) << "</td><td>"
        << escaped(input.options.includeRunningLines ? t.on : t.off) << "</td></tr>\n</table>\n";
    out << "<h2>" << escaped(t.summary) << "</h2>\n<table class=\"summary\">\n";
    const diff::ChangeCounts counts = input.result.counts();
    for (int k = 0; k < diff::kChangeKindCount; ++k) {
        const auto kind = diff::ChangeKind(k);
        out << "<tr data-kind=\"" << diff::kindName(kind) << "\"><td><span class=\"swatch\" style=\"background:"
            << colourCss(kind) << "\"></span>" << escaped(t.kinds[size_t(k)]) << "</td><td class=\"count\">"
            << QString::number(counts[kind]) << "</td></tr>\n";
    }
    out << "</table>\n<p class=\"total\"><strong>" << escaped(totalText(t, counts)) << "</strong></p>\n";
    if (!input.result.warnings().isEmpty()) {
        out << "<h2>" << escaped(t.warnings) << "</h2>\n<ul>\n";
        for (const QString &warning : input.result.warnings())
            out << "<li>" << escaped(warning) << "</li>\n";
        out << "</ul>\n";
    }
    if (entries.empty())
        return;
    // Each entry's number leads to the first page pair that shows it.
    std::map<int, size_t> shownIn;
    // Runs backwards so that the lowest index is written last and wins: a change shown in pairs 0
    // and 3 first gets 3, then 0. Testing before the decrement ends the unsigned loop properly,
    // also with no pairs at all.
    for (size_t i = pairs.size(); i-- > 0;)
        for (int n : pairs[i].numbers)
            shownIn[n] = i;
    out << "<h2>" << escaped(t.changes) << "</h2>\n<table class=\"changes\">\n<tr><th>" << escaped(t.number) << "</th><th>"
        << escaped(t.kind) << "</th><th>" << escaped(t.pagesColumn) << "</th><th>" << escaped(t.text) << "</th></tr>\n";
    for (const Entry &e : entries) {
        out << "<tr id=\"change-" << QString::number(e.number) << "\" data-kind=\"" << diff::kindName(e.kind)
            << "\"><td class=\"num\">";
        // The target must match the id that htmlPair() writes, the pair's index plus 1: index 0 is
        // #pages-1. A change without a mark on any page is in no pair and keeps a plain number.
        if (const auto at = shownIn.find(e.number); at != shownIn.end())
            out << "<a href=\"#pages-" << QString::number(at->second + 1) << "\">" << QString::number(e.number) << "</a>";
        else
            out << QString::number(e.number);
        out << "</td><td style=\"color:" << colourCss(e.kind)
            << ";font-weight:600\">" << escaped(t.kinds[size_t(e.kind)]) << "</td><td>" << escaped(e.pages)
            << "</td><td class=\"text\">";
        // The same choice as in pdfEntries(), except that here old and new text have elements of
        // their own, so the old half of a replacement can be struck out too. A change without text
        // ends in the last branch with an empty element.
        if (!e.note.isEmpty())
            out << "<em>" << escaped(e.note) << "</em>: " << escaped(e.before);
        else if (!e.before.isEmpty() && !e.after.isEmpty())
            out << "<del>" << escaped(e.before) << "</del>\n→ <ins>" << escaped(e.after) << "</ins>";
        else if (!e.before.isEmpty())
            out << "<del>" << escaped(e.before) << "</del>";
        else
            out << "<ins>" << escaped(e.after) << "</ins>";
        out << "</td></tr>\n";
    }
    out << "</table>\n";
}

// `index` is the 0-based place in the list of pairs, which the links of the change list count on.
void htmlPair(HtmlOut &out, const ReportInput &input, const ChangedPagePair &pair, int index, const FileFacts facts[2]) {
    const std::array<Side, 2> sides = sidesOf(input, pair, facts);
    out << "<section class=\"pair\" id=\"pages-" << QString::number(index + 1) << "\">\n<h3>"
        << escaped(pairHeading(input.texts, pair)) << "</h3>\n<div class=\"sides\">\n";
    // The entry of an absent side stays empty here; its placeholder below takes the other page's
    // shape when it needs it.
    QSizeF shapes[2];
    for (int i = 0; i < 2; ++i)
        if (sides[size_t(i)].page)
            shapes[i] = pageSizeOf(*sides[size_t(i)].file, *sides[size_t(i)].page);
    for (int i = 0; i < 2; ++i) {
        const Side &side = sides[size_t(i)];
        out << "<figure>\n<figcaption>" << escaped(side.caption) << "</figcaption>\n";
        if (side.page) {
            QImage image = pageImage(*side.file, *side.page, shapes[i]);
            {
                // The block ends the painter before the image is saved: a QImage should not be
                // read while a painter is still active on it.
                QPainter painter(&image);
                // The image is shown about as wide as the page in points on a screen.
                const double scale = image.width() / shapes[i].width();
                // The scale comes from the image really received, whose width is rounded to whole
                // pixels: 1082 / 612 ≈ 1.768. It also serves as the unit, so bars and numbers grow
                // with the image and look the same size once the browser has reduced it.
                drawPageMarks(painter, QRectF(image.rect()), scale, scale, *side.marks, side.onlyHere);
            }
            QBuffer png;
            png.open(QIODevice::WriteOnly);
            image.save(&png, "PNG");
            out << "<img width=\"" << QString::number(image.width()) << "\" height=\"" << QString::number(image.height())
                << "\" alt=\"" << escaped(side.caption) << "\" src=\"data:image/png;base64,";
            out.write(png.data().toBase64());
            out << "\">\n";
        } else {
            // Gives the empty box the proportions of the page beside it, such as 612.0/792.0, so
            // both columns keep the same height. QString::number() writes a decimal point in every
            // locale, as CSS requires.
            const QSizeF other = shapes[1 - i].isEmpty() ? QSizeF(612, 792) : shapes[1 - i];
            out << "<div class=\"absent\" style=\"aspect-ratio:" << QString::number(other.width(), 'f', 1) << "/"
                << QString::number(other.height(), 'f', 1) << "\">"
                << escaped(i == 0 ? input.texts.onlyInSecond : input.texts.onlyInFirst) << "</div>\n";
        }
        out << "</figure>\n";
    }
    out << "</div>\n</section>\n";
}

// Canonical paths see through symbolic links and "..", so two spellings of one file match. Both
// files must exist: the canonical path of a missing file is empty, and two missing files would
// compare as equal.
bool sameFile(const QString &a, const QString &b) {
    const QFileInfo x(a), y(b);
    return x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath();
}

}  // namespace

// Looks at names and existing files without creating anything. A report path that does not exist
// yet cannot be a compared file and passes the second test.
void checkReportPath(const QString &path, const QString &firstCompared, const QString &secondCompared) {
    if (!reportFormatOf(path))
        throw ReportError(ReportError::Reason::Format, "a report's name ends in .pdf or .html");
    if (sameFile(path, firstCompared) || sameFile(path, secondCompared))
        throw ReportError(ReportError::Reason::ComparedFile, "the report would replace one of the compared files");
}

// Returns true once the report is in place and false when stopped; failures are thrown as
// ReportError. In the last two cases whatever stood at `path` before is left as it was.
bool writeReport(const ReportInput &input, const QString &path, std::stop_token stop,
                 const std::function<void(double)> &progress) {
    checkReportPath(path, input.first.path, input.second.path);
    // Has a value from here on, because checkReportPath() throws for a name without a known
    // format; *format below depends on that call coming first.
    const std::optional<ReportFormat> format = reportFormatOf(path);
    auto report = [&](double value) {
        if (progress)
            progress(value);
    };
    report(0);
    const FileFacts facts[2] = {factsOf(input.first), factsOf(input.second)};
    const std::vector<Entry> entries = entriesOf(input);
    const std::vector<ChangedPagePair> pairs = changedPagePairs(input.result);
    // The cover with the list is one step and each pair another. With 3 pairs there are 4 steps,
    // reported as 0, 0.25, 0.5, 0.75 and 1; without pairs the cover alone leads to 1. The value 1
    // comes before commit(), so it does not yet mean success.
    const double steps = double(pairs.size() + 1);

    // Collects the output beside the target until commit(). Leaving through an exception destroys
    // the object without a commit, which discards what was written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(ReportError::Reason::Writing, file.errorString().toStdString());
    bool stopped = false;
    if (*format == ReportFormat::Pdf) {
        QPdfWriter writer(&file);
        writer.setTitle(input.texts.title + QStringLiteral(": ") + facts[0].name + QStringLiteral(" ↔ ") + facts[1].name);
        writer.setCreator(QStringLiteral("Kelvora"));
        // Zero margins put the painter's origin at the corner of the sheet, which
        // PdfComposer::area() assumes when it takes its own margins off the full page. It is set
        // before begin() so that the first page has it too.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(ReportError::Reason::Writing, "the PDF writer could not start");
        PdfComposer pdf(writer, painter, facts[0].name + QStringLiteral("  ↔  ") + facts[1].name, input.texts.pageNumber);
        pdfCover(pdf, input, facts);
        pdfEntries(pdf, input, entries);
        report(1 / steps);
        for (size_t i = 0; i < pairs.size() && !stopped; ++i) {
            // Checked once per pair, as rendering pages is the long part. A pair already begun is
            // finished first, and the cover and the list are not interrupted.
            stopped = stop.stop_requested();
            if (!stopped) {
                pdfPair(pdf, input, pairs[i], facts);
                report(double(i + 2) / steps);
            }
        }
        // Ending the painter makes the writer put out the rest of the PDF, so it has to happen
        // before commit(). It is done after a stop as well, while writer and file still exist.
        painter.end();
    } else {
        HtmlOut out(file);
        htmlCover(out, input, facts, entries, pairs);
        report(1 / steps);
        if (!pairs.empty())
            out << "<h2>" << escaped(input.texts.changedPages) << "</h2>\n";
        for (size_t i = 0; i < pairs.size() && !stopped; ++i) {
            stopped = stop.stop_requested();
            if (!stopped) {
                htmlPair(out, input, pairs[i], int(i), facts);
                report(double(i + 2) / steps);
            }
        }
        out << "</body>\n</html>\n";
    }
    // Asked once more, since a stop can arrive during the last pair, or there may be no pairs and
    // so no check in the loops.
    if (stopped || stop.stop_requested()) {
        file.cancelWriting();
        return false;
    }
    // Puts the finished report in the target's place in one go. It also fails when an earlier
    // write did, so a full disk shows up here and not at the single writes.
    if (!file.commit())
        throw ReportError(ReportError::Reason::Writing, file.errorString().toStdString());
    return true;
}

}  // namespace kelvora::diffreport
