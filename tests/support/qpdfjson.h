#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace kelvora::testing {

// The annotation dictionaries of a PDF file as qpdf, an independent reader, sees them.
inline QList<QJsonObject> annotationsByQpdf(const QString &path, const QString &subtype = {}) {
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::SeparateChannels);
    qpdf.start("qpdf", {"--json=2", "--json-key=qpdf", path});
    qpdf.waitForFinished();
    const QJsonObject objects = QJsonDocument::fromJson(qpdf.readAllStandardOutput())["qpdf"][1].toObject();
    QList<QJsonObject> result;
    for (const QJsonValue &entry : objects) {
        const QJsonObject value = entry["value"].toObject();
        const bool annotation = value["/Type"].toString() == "/Annot" ||
                                (value.contains("/Subtype") && value.contains("/Rect"));
        if (annotation && (subtype.isEmpty() || value["/Subtype"].toString() == subtype))
            result << value;
    }
    return result;
}

}  // namespace kelvora::testing
