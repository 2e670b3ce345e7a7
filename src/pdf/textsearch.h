#pragma once

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPolygonF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace kelvora::pdf {

class PdfDocument;

// A place where a search found its text: the page (1-based) and the quads covering it, one per
// line piece, in page points as displayed.
struct SearchMatch {
    int page = 0;
    QList<QPolygonF> quads;
};

// Finds text in one document off the UI thread. Pages are searched from a starting page onwards
// and then from the first page, so the matches near the reader come first; they are published in
// batches as they are found and kept in document order. A new query or document cancels the
// search under way; nothing of it arrives afterwards. Case-insensitive; a line break counts as a
// space and a hyphen at a line end may be left out (see PdfDocument::findText).
class TextSearch : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY matchesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)  // 0-based; -1 for none
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
public:
    // Matches are published at least this often (in pages searched), and also whenever this
    // long has passed since the last batch.
    static constexpr int batchPages = 16;
    static constexpr int batchMs = 40;

    explicit TextSearch(QObject *parent = nullptr);
    ~TextSearch() override;  // stops the search under way and waits for its worker

    // The document to search; clears the search.
    void setDocument(std::shared_ptr<PdfDocument> document);

    // Where a search starts when it is not told: the page the reader is on.
    void setStartPageSource(std::function<int()> source) { m_startPage = std::move(source); }
    // Starts searching for `query` from page `fromPage` (1-based; 0: the start page source's);
    // an empty query only clears.
    Q_INVOKABLE void find(const QString &query, int fromPage = 0);
    Q_INVOKABLE void clear();
    // The next or previous match in document order, round past the end; the first match found
    // becomes the current one by itself. Both report `moved`.
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

    QString query() const { return m_query; }
    // Whether the view moves to the current match when it changes (see FindBarState).
    bool follows() const { return m_follows; }
    void setFollows(bool follows) { m_follows = follows; }
    int count() const { return int(m_matches.size()); }
    int currentIndex() const { return m_current; }
    bool isSearching() const { return m_searching; }
    const QList<SearchMatch> &matches() const { return m_matches; }
    std::optional<SearchMatch> currentMatch() const;
    // Indices into matches() of the matches on a page (1-based).
    std::pair<int, int> matchRangeOnPage(int page) const;

Q_SIGNALS:
    void queryChanged();
    void matchesChanged();
    // The current match's index changed (also when earlier matches came in before it).
    void currentChanged();
    // The current match is another one: the view shows it.
    void moved();
    void searchingChanged();
    void finished();

private:
    struct Run;
    void cancel();
    void receive(quint64 generation, const QList<SearchMatch> &batch, bool last);
    void setCurrent(int index, bool move);

    std::shared_ptr<PdfDocument> m_document;
    std::shared_ptr<Run> m_run;
    QFuture<void> m_worker;
    quint64 m_generation = 0;
    QString m_query;
    QList<SearchMatch> m_matches;
    int m_current = -1;
    bool m_searching = false;
    bool m_follows = true;
    std::function<int()> m_startPage;
};

}  // namespace kelvora::pdf
