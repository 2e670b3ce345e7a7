/*
 * Turns a finished ChangeList into a compact JSON object or a plain text listing. Both reports
 * walk the changes in list order and take their totals from counts(), naming kinds through
 * kindName. Small helpers shape one side, page or label and keep no state between calls. Page
 * indices count from 0 inside and gain 1 on output. The JSON type keeps insertion order, so the
 * order of assignments is the order of keys in the output.
 */
#include "diff/report.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace kelvora::diff {
namespace {

using Json = nlohmann::ordered_json;

// Two decimals, halves away from zero: 12.3456 becomes 1234.56, then 1235, then 12.35.
double rounded(double value) { return std::round(value * 100) / 100; }

// An absent side becomes null rather than an empty object.
Json sideJson(const ChangeSide &side) {
    if (!side.present)
        return nullptr;
    Json rects = Json::array();
    for (const QRectF &r : side.rects)
        rects.push_back({rounded(r.left()), rounded(r.top()), rounded(r.right()), rounded(r.bottom())});
    Json result{{"page", side.page + 1}, {"text", side.text.toStdString()}, {"rects", rects}};
    // The key is left out, not written as an empty array, when the side has no further parts.
    if (!side.continued.isEmpty()) {
        Json continued = Json::array();
        for (const PagePart &part : side.continued) {
            Json partRects = Json::array();
            for (const QRectF &r : part.rects)
                partRects.push_back({rounded(r.left()), rounded(r.top()), rounded(r.right()), rounded(r.bottom())});
            continued.push_back({{"page", part.page + 1}, {"rects", partRects}});
        }
        result["continued"] = continued;
    }
    return result;
}

// Tests whether a value is held, not the value itself: index 0 gives 1, and only an empty optional
// gives null.
Json pageJson(const std::optional<int> &page) { return page ? Json(*page + 1) : Json(nullptr); }

QString pageLabel(const Change &c) {
    auto page = [](const ChangeSide &s) { return s.present ? QString::number(s.page + 1) : QStringLiteral("-"); };
    return QStringLiteral("p. %1 → %2").arg(page(c.first), page(c.second));
}

}  // namespace

// Collapsing white space first keeps a text with line breaks on one report line. At the default
// 60, a longer text keeps at most 59 characters plus the ellipsis.
QString shortened(const QString &text, int maxLength) {
    QString simple = text.simplified();
    if (simple.size() <= maxLength)
        return simple;
    return simple.left(maxLength - 1).trimmed() + QChar(0x2026);
}

QByteArray jsonReport(const ReportDocument &first, const ReportDocument &second, const ChangeList &result) {
    Json out;
    out["first"] = {{"file", first.file.toStdString()}, {"pages", first.pages}};
    out["second"] = {{"file", second.file.toStdString()}, {"pages", second.pages}};
    Json map = Json::array();
    for (const PagePair &pair : result.pageMap())
        map.push_back({pageJson(pair.first), pageJson(pair.second)});
    out["pageMap"] = map;
    Json changes = Json::array();
    for (const Change &c : result.changes())
        changes.push_back({{"kind", kindName(c.kind)}, {"first", sideJson(c.first)}, {"second", sideJson(c.second)}});
    out["changes"] = changes;
    Json summary;
    const ChangeCounts counts = result.counts();
    // Kinds that did not occur are listed too, with a count of 0.
    for (int k = 0; k < kChangeKindCount; ++k)
        summary[kindName(ChangeKind(k))] = counts.byKind[size_t(k)];
    out["summary"] = summary;
    // Invalid UTF-8 cannot come from QString, but replace rather than throw if it ever did.
    return QByteArray::fromStdString(out.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString textReport(const ChangeList &result) {
    QString out;
    for (const Change &c : result.changes()) {
        QString what;
        switch (c.kind) {
        case ChangeKind::Inserted: what = QStringLiteral("+ \"%1\"").arg(shortened(c.second.text)); break;
        case ChangeKind::Deleted: what = QStringLiteral("- \"%1\"").arg(shortened(c.first.text)); break;
        case ChangeKind::Replaced:
        case ChangeKind::Moved:
            // Both texts go into one arg call: chained calls would replace a "%2" occurring in the
            // first text.
            what = QStringLiteral("\"%1\" → \"%2\"").arg(shortened(c.first.text), shortened(c.second.text));
            break;
        case ChangeKind::PageInserted: what = QStringLiteral("page only in the second document"); break;
        case ChangeKind::PageRemoved: what = QStringLiteral("page only in the first document"); break;
        case ChangeKind::Visual: what = QStringLiteral("same text, the drawing differs"); break;
        }
        // Negative widths pad on the right to align the columns. The document's text goes in last,
        // so a "%1" within it stays as it is.
        out += QStringLiteral("%1  %2  %3\n").arg(QString::fromLatin1(kindName(c.kind)), -12).arg(pageLabel(c), -16).arg(what);
    }
    const ChangeCounts counts = result.counts();
    if (counts.total() == 0) {
        out += QStringLiteral("No differences.\n");
        return out;
    }
    QStringList parts;
    for (int k = 0; k < kChangeKindCount; ++k)
        parts << QStringLiteral("%1 %2").arg(counts.byKind[size_t(k)]).arg(QString::fromLatin1(kindName(ChangeKind(k))));
    out += QStringLiteral("%1 %2: %3\n")
               .arg(counts.total())
               .arg(counts.total() == 1 ? QStringLiteral("change") : QStringLiteral("changes"), parts.join(QStringLiteral(", ")));
    return out;
}

}  // namespace kelvora::diff
