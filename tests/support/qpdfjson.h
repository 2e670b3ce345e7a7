#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtDebug>

#include <optional>

namespace kelvora::testing {

// What `qpdf --json=2` says about a PDF file, limited to the given keys. Empty (with a warning
// saying why) when qpdf did not run, failed on the file or warned about it, so that a file qpdf
// cannot read never passes for one without annotations.
inline std::optional<QJsonObject> qpdfJson(const QString &path, const QStringList &keys) {
    QStringList arguments{"--json=2"};
    for (const QString &key : keys)
        arguments << "--json-key=" + key;
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::SeparateChannels);
    qpdf.start("qpdf", arguments << path);
    if (!qpdf.waitForFinished(60000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) {
        qWarning("qpdf could not read %s (exit code %d): %s", qPrintable(path), qpdf.exitCode(),
                 qpdf.readAllStandardError().constData());
        return std::nullopt;
    }
    return QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object();
}

inline bool isAnnotation(const QJsonObject &value, const QString &subtype) {
    const bool annotation = value["/Type"].toString() == "/Annot" || (value.contains("/Subtype") && value.contains("/Rect"));
    return annotation && (subtype.isEmpty() || value["/Subtype"].toString() == subtype);
}

// The annotation dictionaries of a PDF file as qpdf, an independent reader, sees them; empty as
// qpdfJson() is.
inline std::optional<QList<QJsonObject>> annotationsByQpdf(const QString &path, const QString &subtype = {}) {
    const auto json = qpdfJson(path, {"qpdf"});
    if (!json)
        return std::nullopt;
    QList<QJsonObject> result;
    for (const QJsonValue &entry : (*json)["qpdf"][1].toObject()) {
        const QJsonObject value = entry["value"].toObject();
        if (isAnnotation(value, subtype))
            result << value;
    }
    return result;
}

// The same, page by page in page order: the annotations each page's /Annots lists.
inline std::optional<QList<QList<QJsonObject>>> annotationsByQpdfPerPage(const QString &path,
                                                                         const QString &subtype = {}) {
    const auto json = qpdfJson(path, {"pages", "qpdf"});
    if (!json)
        return std::nullopt;
    const QJsonObject objects = (*json)["qpdf"][1].toObject();
    auto resolve = [&objects](const QJsonValue &value) {
        // An indirect reference reads "12 0 R"; its object is stored under "obj:12 0 R".
        const QString reference = value.toString();
        return reference.endsWith(" R") ? objects["obj:" + reference]["value"] : value;
    };
    QList<QList<QJsonObject>> result;
    for (const QJsonValue &page : (*json)["pages"].toArray()) {
        QList<QJsonObject> annotations;
        const QJsonObject dictionary = resolve(page["object"]).toObject();
        for (const QJsonValue &entry : resolve(dictionary["/Annots"]).toArray()) {
            const QJsonObject value = resolve(entry).toObject();
            if (isAnnotation(value, subtype))
                annotations << value;
        }
        result << annotations;
    }
    return result;
}

}  // namespace kelvora::testing
