#pragma once

#include "pdf/viewercontroller.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

namespace kelvora {

// One pane's overview of where the changes stand in its whole document, shown as a ruler beside
// the pane: every mark at its place in the pane's page column, scaled to the ruler's height in
// rows of one logical pixel. Marks that fall on one row merge, the strongest kind showing; pages
// present in this document only cover their rows as bands; and the part of the document in view
// is a rectangle. A press or drag on the ruler scrolls the pane there (the other pane follows
// through the screen's coupling). Marks may arrive at any time and in any number: the rows are
// rebuilt from them in one pass, and scrolling only moves the visible part.
class ChangeMap : public QObject {
    Q_OBJECT
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(bool laidOut READ laidOut NOTIFY viewChanged)
    Q_PROPERTY(double viewTop READ viewTop NOTIFY viewChanged)
    Q_PROPERTY(double viewHeight READ viewHeight NOTIFY viewChanged)
    // Where the current change stands on the ruler; -1 while there is none.
    Q_PROPERTY(double currentY READ currentY NOTIFY rowsChanged)

public:
    static constexpr qint8 kNone = -1;
    // What one row of the ruler shows: the strongest kind of the marks on it, and the kind of a
    // page present in this document only that covers it (DifferenceMark::Kind, or kNone).
    struct Row {
        qint8 kind = kNone;
        qint8 pageKind = kNone;
        bool operator==(const Row &) const = default;
    };
    // Which kind wins a row: text lost or added over text changed in place, over text that only
    // moved or a changed drawing.
    static int strength(pdf::DifferenceMark::Kind kind);

    explicit ChangeMap(pdf::ViewerController *pane, QObject *parent = nullptr);

    // Where a page of the other document alone would stand in this one (by the page map): a
    // thin mark of its kind at that place.
    struct Boundary {
        pdf::ViewPosition at;
        pdf::DifferenceMark::Kind kind = pdf::DifferenceMark::Kind::Inserted;
    };

    // The marks the pane shows and the other document's own pages; replaces those given before.
    void setMarks(const QList<pdf::DifferenceMark> &marks, const QList<Boundary> &boundaries = {});
    double height() const { return m_height; }
    void setHeight(double height);

    // One entry per row of the ruler, top to bottom; empty while the pane has no pages laid out.
    const std::vector<Row> &rows() const { return m_rows; }
    bool laidOut() const { return m_columnPoints > 0; }
    double viewTop() const { return m_viewTop; }
    double viewHeight() const { return m_viewHeight; }
    double currentY() const { return m_currentY; }

    // Pointer on the ruler, at `y` from its top. A press on the visible part holds it where it
    // was taken and a drag moves it; a press elsewhere centres the view on that place.
    Q_INVOKABLE void press(double y);
    Q_INVOKABLE void drag(double y);
    // Centres the pane's view on the document place at `y` of the ruler, as far as it can scroll.
    Q_INVOKABLE void scrollTo(double y);

Q_SIGNALS:
    void heightChanged();
    void rowsChanged();
    void viewChanged();

private:
    void rebuild();
    void onViewChanged();
    // The page column's height in page points: it changes with the page sizes, not with zoom
    // or pane width, so only then do the rows move.
    double columnPoints() const;

    QPointer<pdf::ViewerController> m_pane;
    QList<pdf::DifferenceMark> m_marks;
    QList<Boundary> m_boundaries;
    double m_height = 0;
    double m_columnPoints = 0;
    std::vector<Row> m_rows;
    double m_viewTop = 0;
    double m_viewHeight = 0;
    double m_currentY = -1;
    double m_grab = 0;  // where in the visible part the pointer holds it, from its centre
};

}  // namespace kelvora
