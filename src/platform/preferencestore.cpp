/*
 * Loads a JSON object from disk on a worker thread, answers typed reads from that copy, and saves
 * the whole object after a change. open() goes through one shared opening, which hands the default
 * path to openAt(); there readFile() runs on the file pool and its result becomes the store's
 * data. Setters change memory first, then persist() serialises on the calling thread and queues
 * the text for the store's own writer thread. The path is resolved when the shared opening starts,
 * so an override must come before the first open() or be followed by resetShared().
 */
#include "preferencestore.h"

#include "debuglog.h"
#include "platform/threadpriority.h"
#include "sharedopen.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace kelvora {

namespace {

using Json = nlohmann::ordered_json;

QString &pathOverride() {
    static QString path;
    return path;
}

const char *jsonTypeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "text";
    default: return "an unknown value";
    }
}

// A file that cannot be read or parsed is moved aside, so the user's data is kept for inspection
// and the app starts with defaults instead of failing.
void moveAside(const QString &filePath, const QString &reason) {
    const QString aside = filePath + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    // QFile::rename refuses to replace an existing file, so an earlier aside copy is kept and the
    // log reports that the move failed.
    const bool moved = QFile::rename(filePath, aside);
    KELVORA_LOG() << "❌ Preferences unreadable (" + reason + "); "
                  << (moved ? "moved to " + aside : QStringLiteral("could not move it aside"))
                  << "; starting with defaults";
}

Json readFile(const QString &filePath) {
    QFile file(filePath);
    // A missing file is the normal first run: nothing is moved aside or logged.
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(filePath, file.errorString());
        return Json::object();
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // The last argument turns exceptions off, so a syntax error comes back as a discarded value.
    // An empty file fails to parse too.
    Json data = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    // Valid JSON such as [1, 2] is refused as well, because the setters index the root by key,
    // which throws on an array.
    if (data.is_discarded() || !data.is_object()) {
        moveAside(filePath, data.is_discarded() ? QStringLiteral("not valid JSON") : QStringLiteral("not a JSON object"));
        return Json::object();
    }
    return data;
}

bool writeFile(const QString &filePath, const std::string &text) {
    // QSaveFile does not create folders; if this fails, the open below fails and the caller gets
    // false.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);  // temporary file, flushed to disk, renamed over the old one on commit
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

SharedOpen<std::shared_ptr<PreferenceStore>> &sharedOpen() {
    static SharedOpen<std::shared_ptr<PreferenceStore>> shared(
        [] { return PreferenceStore::openAt(PreferenceStore::defaultFilePath()); });
    return shared;
}

}  // namespace

QFuture<std::shared_ptr<PreferenceStore>> PreferenceStore::open() { return sharedOpen().get(); }

void PreferenceStore::resetShared() { sharedOpen().reset(); }

QFuture<std::shared_ptr<PreferenceStore>> PreferenceStore::openAt(const QString &filePath) {
    // The path is captured by value because the task can outlive the caller's string.
    return QtConcurrent::run(&fileWorkPool(), [filePath] { return std::make_shared<PreferenceStore>(filePath, readFile(filePath)); });
}

QString PreferenceStore::defaultFilePath() {
    if (!pathOverride().isEmpty())
        return pathOverride();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("preferences.json");
}

void PreferenceStore::setDefaultFilePathOverride(const QString &filePath) { pathOverride() = filePath; }

PreferenceStore::PreferenceStore(QString filePath, Json data)
    : m_filePath(std::move(filePath)), m_data(std::move(data)) {}

// Blocks until queued writes have run, so dropping the last reference does not cut one off.
PreferenceStore::~PreferenceStore() { waitForWrites(); }

std::optional<QString> PreferenceStore::getString(const QString &key) const {
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end())
        return std::nullopt;
    // A stored null counts as present, so it throws instead of reading as an absent key.
    if (!it->is_string())
        throw PreferenceTypeError("the value of \"" + key.toStdString() + "\" is " + jsonTypeName(*it) + ", not text");
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const {
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end())
        return std::nullopt;
    const auto fail = [&] {
        return PreferenceTypeError("the value of \"" + key.toStdString() + "\" is " + jsonTypeName(*it) +
                                   ", not a list of texts");
    };
    if (!it->is_array())
        throw fail();
    QStringList result;
    // One item of another type rejects the whole list: ["a", 1] throws rather than returning just
    // "a".
    for (const auto &item : *it) {
        if (!item.is_string())
            throw fail();
        result << QString::fromStdString(item.get<std::string>());
    }
    return result;
}

QFuture<bool> PreferenceStore::setString(const QString &key, const QString &value) {
    m_data[key.toStdString()] = value.toStdString();
    return persist();
}

QFuture<bool> PreferenceStore::setStringList(const QString &key, const QStringList &values) {
    // Starting from an array makes an empty list save as [] and not as null.
    Json list = Json::array();
    for (const auto &v : values)
        list.push_back(v.toStdString());
    m_data[key.toStdString()] = std::move(list);
    return persist();
}

QFuture<bool> PreferenceStore::remove(const QString &key) {
    // Erasing an absent key changes nothing, but the file is still written.
    m_data.erase(key.toStdString());
    return persist();
}

void PreferenceStore::waitForWrites() {
    // The pool exists only after a first write, so a store that was only read has nothing to wait
    // for.
    if (m_writer)
        m_writer->waitForDone();
}

QFuture<bool> PreferenceStore::persist() {
    // The snapshot is taken now, on the caller's thread, so later changes don't race the write.
    std::string text = m_data.dump(2);
    if (!m_writer) {  // made on the caller's thread, not on the thread that read the file
        m_writer = std::make_unique<QThreadPool>();
        m_writer->setMaxThreadCount(1);
    }
    return QtConcurrent::run(m_writer.get(), [path = m_filePath, text = std::move(text)] { return writeFile(path, text); });
}

}  // namespace kelvora
