/*
 * Keeps one query and hands it to one or two text searches, chosen by the scope and by which
 * documents are present. A change of query or scope, or opening the bar, ends in search(), which
 * starts or clears each search. A change of search, scope or active pane also runs
 * updateFollowing(), which decides whose view moves with its matches. The searches' own signals
 * come back as summariesChanged, on which the summaries and canStep are read again. The searches
 * are held through QPointer, so one destroyed elsewhere reads as null.
 */
#include "findbar.h"

#include "l10n/appstrings.h"

#include <QQmlEngine>

namespace kelvora::pdf {

FindBarState::FindBarState(QObject *parent) : QObject(parent) {}

void FindBarState::watch(TextSearch *search) {
    if (!search)
        return;
    // Four different signals end in the same one, as a summary depends on the count, the current
    // match, the running state and the query together. The unique connection keeps a repeated
    // watch() from notifying twice.
    for (auto signal : {&TextSearch::matchesChanged, &TextSearch::currentChanged,
                        &TextSearch::searchingChanged, &TextSearch::queryChanged})
        connect(search, signal, this, &FindBarState::summariesChanged, Qt::UniqueConnection);
}

void FindBarState::setFirstSearch(TextSearch *search) {
    if (search == m_first)
        return;
    if (m_first)
        disconnect(m_first, nullptr, this, nullptr);
    m_first = search;
    watch(search);
    updateFollowing();
    Q_EMIT searchesChanged();
    // Which documents are searched depends on both pointers as well as on the scope: with scope
    // Second and no second document, the first is searched.
    Q_EMIT scopeChanged();
    Q_EMIT summariesChanged();
}

void FindBarState::setSecondSearch(TextSearch *search) {
    if (search == m_second)
        return;
    if (m_second)
        disconnect(m_second, nullptr, this, nullptr);
    m_second = search;
    watch(search);
    updateFollowing();
    Q_EMIT searchesChanged();
    Q_EMIT scopeChanged();
    Q_EMIT summariesChanged();
}

void FindBarState::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    search();
}

void FindBarState::setScope(Scope scope) {
    if (scope == m_scope)
        return;
    m_scope = scope;
    // Set before search(), so that a find started there already runs with the new following.
    updateFollowing();
    Q_EMIT scopeChanged();
    search();
}

void FindBarState::setFirstActive(bool first) {
    if (first == m_firstActive)
        return;
    m_firstActive = first;
    updateFollowing();
    Q_EMIT scopeChanged();
}

void FindBarState::updateFollowing() {
    // With one document searched that one follows its matches; with both, the active pane only.
    const bool both = firstSearched() && secondSearched();
    if (m_first)
        m_first->setFollows(!both || m_firstActive);
    if (m_second)
        m_second->setFollows(!both || !m_firstActive);
}

void FindBarState::search() {
    if (!m_open)
        return;
    for (auto [search, searched] : {std::pair(m_first.data(), firstSearched()), std::pair(m_second.data(), secondSearched())}) {
        if (!search)
            continue;
        // A document left out of the scope loses its matches, so its old highlights do not stay
        // beside the other's results.
        if (!searched)
            search->clear();
        else if (search->query() != m_query)
            search->find(m_query);  // a search for the same text stays, with its current match
    }
    Q_EMIT summariesChanged();
}

void FindBarState::openBar() {
    if (!m_open) {
        m_open = true;
        Q_EMIT openChanged();
    }
    search();
}

void FindBarState::close() {
    if (!m_open)
        return;
    // Cleared first, so a summary read while the searches are being cleared is already empty. The
    // query is kept for the next openBar().
    m_open = false;
    for (TextSearch *search : {m_first.data(), m_second.data()})
        if (search)
            search->clear();
    Q_EMIT openChanged();
    Q_EMIT summariesChanged();
}

TextSearch *FindBarState::stepTarget() const {
    if (firstSearched() && secondSearched())
        return m_firstActive ? m_first.data() : m_second.data();
    return firstSearched() ? m_first.data() : secondSearched() ? m_second.data() : nullptr;
}

bool FindBarState::canStep() const {
    const TextSearch *target = stepTarget();
    return m_open && target && target->count() > 0;
}

void FindBarState::next() {
    if (TextSearch *target = m_open ? stepTarget() : nullptr)
        target->next();
}

void FindBarState::previous() {
    if (TextSearch *target = m_open ? stepTarget() : nullptr)
        target->previous();
}

QString FindBarState::summary(const TextSearch *search, bool searched) const {
    if (!m_open || !search || !searched || search->query().isEmpty())
        return {};
    // No matches is final only once the search has ended; matches found so far are counted while
    // it still runs.
    if (search->count() == 0)
        return search->isSearching() ? AppStrings::text("findSearching") : AppStrings::text("findNoMatches");
    // The index counts from 0: index 2 of 17 matches reads as 3 of 17.
    return AppStrings::text("findMatchCount", {{"current", search->currentIndex() + 1}, {"total", search->count()}});
}

void registerFindBarQmlTypes() {
    qmlRegisterType<FindBarState>("Kelvora", 1, 0, "FindBarState");
    qmlRegisterUncreatableType<TextSearch>("Kelvora", 1, 0, "TextSearch", "owned by a viewer");
}

}  // namespace kelvora::pdf
