#pragma once

#include "pdf/viewercontroller.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace kelvora {

class ComparisonScreen;

// The side panel's logic: one list of the annotations of both documents, first document first,
// re-read whenever the screen rebuilds. Deleting asks for a confirmation that remembers the
// entry's annotation and controller, not its position.
class AnnotationListPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY changed)
    // One map per entry: title, subtitle, color, pageNumber, firstDocument.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(bool deletePending READ deletePending NOTIFY deletePendingChanged)
public:
    explicit AnnotationListPanel(ComparisonScreen *screen);

    int count() const { return int(m_entries.size()); }
    QVariantList entries() const;
    bool deletePending() const { return !m_pendingDelete.annotation.isNull(); }

    // "FreeTextAnnotation" → "Free Text" (shortAnnotationKind, spaced: "Free_Text" → "Free Text").
    static QString spacedKind(const QString &kindTypeName);
    static QString titleOf(const pdf::ViewerAnnotation &annotation);
    static QString subtitleOf(const pdf::ViewerAnnotation &annotation, const QString &documentName);

    // Re-reads both viewers' lists (the header's Refresh rebuilds the screen, which calls this).
    void reload();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void goToAnnotation(int index);
    // Asks for the confirmation; nothing happens for an index outside the list.
    Q_INVOKABLE void requestDelete(int index);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

Q_SIGNALS:
    void changed();
    void deletePendingChanged();
    void deleteConfirmationRequested(const QString &title, const QString &question);

private:
    struct Entry {
        QPointer<pdf::ViewerAnnotation> annotation;
        QPointer<pdf::ViewerController> controller;
        bool first = true;
    };
    ComparisonScreen *m_screen;
    QList<Entry> m_entries;
    Entry m_pendingDelete;
};

}  // namespace kelvora
