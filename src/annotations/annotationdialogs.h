#pragma once

#include "annotationcontext.h"
#include "markupkinds.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>

namespace kelvora {

// The colour a new markup of a type gets, per document. Each opening starts at "Both" and
// "Highlight"; a swatch applies its colour and closes the dialog.
class AnnotationColorDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString target READ target NOTIFY changed)
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QColor currentColor READ currentColor NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)
    Q_PROPERTY(QString firstName READ firstName CONSTANT)
    Q_PROPERTY(QString secondName READ secondName CONSTANT)
public:
    explicit AnnotationColorDialogState(AnnotationContext &context, QObject *parent = nullptr);

    static const QList<QColor> &palette();

    QString target() const { return documentTargetKey(m_target); }
    QString type() const { return markupKindKey(m_kind); }
    QColor currentColor() const;
    QVariantList swatches() const;
    QString firstName() const { return m_context.firstDocumentName(); }
    QString secondName() const { return m_context.secondDocumentName(); }

    Q_INVOKABLE void chooseTarget(const QString &key);
    Q_INVOKABLE void chooseType(const QString &key);
    Q_INVOKABLE void pickSwatch(int index);
    Q_INVOKABLE void cancel() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    AnnotationContext &m_context;
    DocumentTarget m_target = DocumentTarget::Both;
    pdf::MarkupKind m_kind = pdf::MarkupKind::Highlight;
};

// Marks up the pending text selection with the chosen type, in its pane.
class SaveAnnotationDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QString sourceText READ sourceText CONSTANT)
    Q_PROPERTY(QString previewText READ previewText CONSTANT)
public:
    explicit SaveAnnotationDialogState(AnnotationContext &context, QObject *parent = nullptr);

    // The first 150 characters and "..." for a longer text.
    static QString preview(const QString &text);

    QString type() const { return markupKindKey(m_kind); }
    QColor tint() const { return markupTint(m_kind); }
    QString sourceText() const;
    QString previewText() const { return preview(m_context.pendingText().value_or(QString())); }

    Q_INVOKABLE void chooseType(const QString &key);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    AnnotationContext &m_context;
    pdf::MarkupKind m_kind = pdf::MarkupKind::Highlight;
};

// Gives the selected annotation another colour.
class EditAnnotationDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor editColor READ editColor NOTIFY changed)
    Q_PROPERTY(int markedIndex READ markedIndex NOTIFY changed)
    Q_PROPERTY(QVariantList swatches READ swatches CONSTANT)
public:
    explicit EditAnnotationDialogState(AnnotationContext &context, QObject *parent = nullptr);

    static const QList<QColor> &palette();
    // Markup keeps its colour; other kinds, or an annotation that cannot be read, start yellow.
    static QColor startColor(const pdf::ViewerAnnotation *annotation);

    QColor editColor() const { return m_editColor; }
    int markedIndex() const { return int(palette().indexOf(m_editColor)); }  // -1: none marked
    QVariantList swatches() const;

    Q_INVOKABLE void pickSwatch(int index);
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    AnnotationContext &m_context;
    QColor m_editColor;
};

// Removes every annotation of one or both documents.
class ClearAnnotationsDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString firstLabel READ firstLabel CONSTANT)
    Q_PROPERTY(QString secondLabel READ secondLabel CONSTANT)
public:
    explicit ClearAnnotationsDialogState(AnnotationContext &context, QObject *parent = nullptr);

    // Empties the viewer's list from its end; yields how many were removed.
    static int clearViewerAnnotations(pdf::ViewerController &controller);
    // Runs `then` once none of the viewers is still reading the file's annotations.
    static void whenListed(const QList<pdf::ViewerController *> &viewers, std::function<void()> then);

    QString firstLabel() const;
    QString secondLabel() const;

    Q_INVOKABLE void clearFirst();
    Q_INVOKABLE void clearSecond();
    Q_INVOKABLE void clearBoth();
    Q_INVOKABLE void cancel() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();

private:
    static void finish(AnnotationContext &context, const QString &message);
    AnnotationContext &m_context;
};

}  // namespace kelvora
