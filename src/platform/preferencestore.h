#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

class QThreadPool;

namespace kelvora {

// A stored value that is neither text nor a list of texts, read as one of those.
class PreferenceTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Per-user key-value store of texts and lists of texts, kept in one JSON file. Reads come from
// memory; a write updates memory at once and then persists off the UI thread (temporary file,
// flush, rename). Writes are persisted in the order they were made.
class PreferenceStore {
public:
    // The store of this process, shared by every caller; the file is read once per run.
    static QFuture<std::shared_ptr<PreferenceStore>> open();
    // Opens the store at a given file (tests, and the shared opening above).
    static QFuture<std::shared_ptr<PreferenceStore>> openAt(const QString &filePath);
    // Forgets the shared store, so the next open() reads the file again (tests).
    static void resetShared();
    // Where the shared store lives: preferences.json in the per-user app data folder.
    static QString defaultFilePath();
    // Overrides defaultFilePath() for this process (tests).
    static void setDefaultFilePathOverride(const QString &filePath);

    explicit PreferenceStore(QString filePath, nlohmann::ordered_json data = nlohmann::ordered_json::object());
    ~PreferenceStore();

    QString filePath() const { return m_filePath; }

    // Absent key: nothing. A value of another type: PreferenceTypeError.
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Yield true once persisted, false when persisting failed (memory keeps the new value).
    QFuture<bool> setString(const QString &key, const QString &value);
    QFuture<bool> setStringList(const QString &key, const QStringList &values);
    QFuture<bool> remove(const QString &key);

    // Waits until every write made so far has been persisted or has failed (tests, shutdown).
    void waitForWrites();

private:
    QFuture<bool> persist();

    QString m_filePath;
    nlohmann::ordered_json m_data;
    std::unique_ptr<QThreadPool> m_writer;  // one thread: writes land in order
};

}  // namespace kelvora
