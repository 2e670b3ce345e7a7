#include "historystore.h"

#include "platform/debuglog.h"
#include "platform/preferencestore.h"

#include <QCoreApplication>
#include <QDateTime>

#include <nlohmann/json.hpp>

#include <optional>

namespace kelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString &key() {
    static const QString k = QString::fromLatin1(ComparisonHistoryStore::preferenceKey);
    return k;
}

// Continuations run here so the preference store is only touched on the UI thread.
QObject *uiThread() { return QCoreApplication::instance(); }

std::optional<Json> parseObject(const QString &text) {
    const std::string bytes = text.toStdString();
    Json value = Json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

std::optional<QString> textMember(const Json &object, const char *name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<ComparisonHistoryEntry> entryFrom(const Json &object) {
    auto path1 = textMember(object, "path1");
    auto path2 = textMember(object, "path2");
    auto name1 = textMember(object, "name1");
    auto name2 = textMember(object, "name2");
    auto timestamp = textMember(object, "timestamp");
    if (!path1 || !path2 || !name1 || !name2 || !timestamp)
        return std::nullopt;
    return ComparisonHistoryEntry{*path1, *path2, *name1, *name2, *timestamp};
}

bool samePair(const QString &text, const std::string &path1, const std::string &path2) {
    const auto object = parseObject(text);
    if (!object)
        return false;
    const auto p1 = object->find("path1");
    const auto p2 = object->find("path2");
    return p1 != object->end() && p2 != object->end() && p1->is_string() && p2->is_string() &&
           p1->get<std::string>() == path1 && p2->get<std::string>() == path2;
}

}  // namespace

ComparisonHistoryStore::ComparisonHistoryStore(StoreSource store, Clock clock)
    : m_store(store ? std::move(store) : StoreSource(&PreferenceStore::open)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

QFuture<QList<ComparisonHistoryEntry>> ComparisonHistoryStore::load() const {
    return m_store()
        .then(uiThread(),
              [](std::shared_ptr<PreferenceStore> store) {
                  QList<ComparisonHistoryEntry> entries;
                  try {
                      const QStringList texts = store->getStringList(key()).value_or(QStringList());
                      for (const QString &text : texts) {
                          const auto object = parseObject(text);
                          if (!object)
                              return QList<ComparisonHistoryEntry>();  // no partial result
                          if (auto entry = entryFrom(*object))
                              entries << *entry;
                      }
                  } catch (const std::exception &) {
                      return QList<ComparisonHistoryEntry>();  // a value of the wrong type reads as no history
                  }
                  return entries;
              })
        .onFailed(uiThread(), [] { return QList<ComparisonHistoryEntry>(); });
}

QFuture<void> ComparisonHistoryStore::add(const QString &name1, const QString &name2, const QString &path1,
                                          const QString &path2) {
    const ComparisonHistoryEntry entry{path1, path2, name1, name2, formatTimestamp(m_clock())};
    return m_store()
        .then(uiThread(),
              [entry](std::shared_ptr<PreferenceStore> store) {
                  QStringList texts = store->getStringList(key()).value_or(QStringList());
                  const std::string p1 = entry.path1.toStdString();
                  const std::string p2 = entry.path2.toStdString();
                  texts.removeIf([&](const QString &text) { return samePair(text, p1, p2); });
                  texts.prepend(toJsonText(entry));
                  if (texts.size() > maxEntries)
                      texts.resize(maxEntries);
                  return store->setStringList(key(), texts);
              })
        .unwrap()
        .then(uiThread(),
              [entry](bool saved) {
                  if (saved)
                      KELVORA_LOG() << "Saved comparison to history: " + entry.name1 + " vs " + entry.name2;
              })
        .onFailed(uiThread(), [] {});
}

QFuture<void> ComparisonHistoryStore::clear() {
    return m_store()
        .then(uiThread(), [](std::shared_ptr<PreferenceStore> store) { return store->remove(key()); })
        .unwrap()
        .then(uiThread(), [](bool) {})
        .onFailed(uiThread(), [] {});
}

QString ComparisonHistoryStore::formatTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    const qint64 millis = qint64(micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000));
    const int extraMicros = int(micros - millis * 1000);  // 0..999 also before 1970
    QString text = QDateTime::fromMSecsSinceEpoch(millis).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicros != 0)
        text += QStringLiteral("%1").arg(extraMicros, 3, 10, QLatin1Char('0'));
    return text;
}

QString ComparisonHistoryStore::datePart(const QString &timestamp) {
    const qsizetype t = timestamp.indexOf(QLatin1Char('T'));
    return t < 0 ? timestamp : timestamp.left(t);
}

QString ComparisonHistoryStore::toJsonText(const ComparisonHistoryEntry &entry) {
    Json object = Json::object();
    object["path1"] = entry.path1.toStdString();
    object["path2"] = entry.path2.toStdString();
    object["name1"] = entry.name1.toStdString();
    object["name2"] = entry.name2.toStdString();
    object["timestamp"] = entry.timestamp.toStdString();
    return QString::fromStdString(object.dump());
}

}  // namespace kelvora
