#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvora {

class PreferenceStore;

// One started comparison as the history keeps it.
struct ComparisonHistoryEntry {
    QString path1;
    QString path2;
    QString name1;
    QString name2;
    QString timestamp;  // local time, e.g. 2024-03-05T14:07:09.250 or 2024-03-05T14:07:09.250417

    bool operator==(const ComparisonHistoryEntry &) const = default;
};

// The last ten comparisons, newest first, as compact JSON texts under "recent_comparisons" in the
// preference store. Holds no state of its own; every call goes to the store. Results arrive on the
// UI thread; failures never reach the caller.
class ComparisonHistoryStore {
public:
    static constexpr int maxEntries = 10;
    static constexpr const char *preferenceKey = "recent_comparisons";

    using StoreSource = std::function<QFuture<std::shared_ptr<PreferenceStore>>()>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // By default the shared store of the app and the system clock.
    explicit ComparisonHistoryStore(StoreSource store = {}, Clock clock = {});

    // Stored order. Empty when the key is absent, unreadable, or any text is not a JSON object.
    // Objects that lack one of the five members as text stay stored but are left out here.
    QFuture<QList<ComparisonHistoryEntry>> load() const;
    // Note the order: names first, then paths.
    QFuture<void> add(const QString &name1, const QString &name2, const QString &path1, const QString &path2);
    QFuture<void> clear();

    // The stored shape of a moment: local time with milliseconds, plus microseconds when non-zero.
    static QString formatTimestamp(std::chrono::system_clock::time_point time);
    // The date part of a stored timestamp: the text before the first "T", or all of it.
    static QString datePart(const QString &timestamp);
    // The compact JSON text of an entry, members in the stored order.
    static QString toJsonText(const ComparisonHistoryEntry &entry);

private:
    StoreSource m_store;
    Clock m_clock;
};

}  // namespace kelvora
