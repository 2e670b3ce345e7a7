#pragma once

#include "pdf/textsearch.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace kelvora::pdf {

// The find bar of the single viewer and of the comparison: one query for one or both documents,
// a "3 of 17" per document, and stepping through the matches. With both documents searched,
// stepping moves through the active pane's matches, and only that pane follows them, so the
// other does not pull it away through synchronised scrolling.
class FindBarState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Scope scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(kelvora::pdf::TextSearch *firstSearch READ firstSearch WRITE setFirstSearch NOTIFY searchesChanged)
    Q_PROPERTY(kelvora::pdf::TextSearch *secondSearch READ secondSearch WRITE setSecondSearch NOTIFY searchesChanged)
    Q_PROPERTY(bool firstActive READ firstActive WRITE setFirstActive NOTIFY scopeChanged)
    Q_PROPERTY(bool twoDocuments READ twoDocuments NOTIFY searchesChanged)
    Q_PROPERTY(QString firstSummary READ firstSummary NOTIFY summariesChanged)
    Q_PROPERTY(QString secondSummary READ secondSummary NOTIFY summariesChanged)
    Q_PROPERTY(bool firstSearched READ firstSearched NOTIFY scopeChanged)
    Q_PROPERTY(bool secondSearched READ secondSearched NOTIFY scopeChanged)
    Q_PROPERTY(bool canStep READ canStep NOTIFY summariesChanged)
public:
    enum class Scope { Both, First, Second };
    Q_ENUM(Scope)

    explicit FindBarState(QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    Scope scope() const { return m_scope; }
    void setScope(Scope scope);
    TextSearch *firstSearch() const { return m_first; }
    void setFirstSearch(TextSearch *search);
    TextSearch *secondSearch() const { return m_second; }
    void setSecondSearch(TextSearch *search);
    bool firstActive() const { return m_firstActive; }
    void setFirstActive(bool first);
    bool twoDocuments() const { return m_first && m_second; }
    bool firstSearched() const { return m_first && (!m_second || m_scope != Scope::Second); }
    bool secondSearched() const { return m_second && m_scope != Scope::First; }
    // "3 of 17", "No matches", "Searching…", or empty while there is no query.
    QString firstSummary() const { return summary(m_first, firstSearched()); }
    QString secondSummary() const { return summary(m_second, secondSearched()); }
    bool canStep() const;

    // Opening keeps the last query and searches again; closing clears the highlights.
    Q_INVOKABLE void openBar();
    Q_INVOKABLE void close();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

Q_SIGNALS:
    void openChanged();
    void queryChanged();
    void scopeChanged();
    void searchesChanged();
    void summariesChanged();

private:
    QString summary(const TextSearch *search, bool searched) const;
    TextSearch *stepTarget() const;
    void watch(TextSearch *search);
    void search();
    void updateFollowing();

    bool m_open = false;
    QString m_query;
    Scope m_scope = Scope::Both;
    bool m_firstActive = true;
    QPointer<TextSearch> m_first;
    QPointer<TextSearch> m_second;
};

// Registers FindBarState (and TextSearch, which it names) under `import Kelvora`; the find bar and
// the password dialog are in the QML folder "pdf".
void registerFindBarQmlTypes();

}  // namespace kelvora::pdf
