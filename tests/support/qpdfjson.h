#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtDebug>

#include <optional>

namespace kelvora::testing {

// The annotation dictionaries of a PDF file as qpdf, an independent reader, sees them. Empty
// (with a warning saying why) when qpdf did not run, failed on the file or warned about it, so
// that a file qpdf cannot read never passes for one without annotations.
inline std::optional<QList<QJsonObject>> annotationsByQpdf(const QString &path, const QString &subtype = {}) {
    QProcess qpdf;
    qpdf.setProcessChannelMode(QProcess::SeparateChannels);
    qpdf.start("qpdf", {"--json=2", "--json-key=qpdf", path});
    if (!qpdf.waitForFinished(60000) || qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) {
        qWarning("qpdf could not read %s (exit code %d): %s", qPrintable(path), qpdf.exitCode(),
                 qpdf.readAllStandardError().constData());
        return std::nullopt;
    }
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
