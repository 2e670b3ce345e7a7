#pragma once

#include "pdf/engine/pdftypes.h"
#include "pdf/palette.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <optional>

namespace kelvora {

// The sticky-note comment being written: its text and colour. Save is possible only for text
// that is not blank; the result carries the trimmed text.
class CommentDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QColor chosenColor READ chosenColor NOTIFY changed)
    Q_PROPERTY(int chosenIndex READ chosenIndex NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)
    Q_PROPERTY(QString documentName READ documentName CONSTANT)
    Q_PROPERTY(int page READ page CONSTANT)
public:
    struct Result {
        QString text;
        QColor color;
    };

    CommentDialogState(QString documentName, int page, QObject *parent = nullptr);

    static const QList<QColor> &palette();

    QString text() const { return m_text; }
    void setText(const QString &text);
    QColor chosenColor() const { return m_color; }
    int chosenIndex() const { return int(palette().indexOf(m_color)); }
    bool canSave() const { return !m_text.trimmed().isEmpty(); }
    QVariantList swatches() const;
    QString documentName() const { return m_documentName; }
    int page() const { return m_page; }

    Q_INVOKABLE void pickSwatch(int index);
    Q_INVOKABLE void save();    // emits finished with the result, when allowed
    Q_INVOKABLE void cancel();  // emits finished without one

    const std::optional<Result> &result() const { return m_result; }

Q_SIGNALS:
    void changed();
    void finished();

private:
    QString m_documentName;
    int m_page;
    QString m_text;
    QColor m_color = pdf::markupYellow();
    std::optional<Result> m_result;
};

// The colour a note is written in: each channel rounded to a whole PDF RGB component 0…255.
QColor noteColor(const QColor &color);

}  // namespace kelvora
