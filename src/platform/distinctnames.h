#pragma once

#include <QString>
#include <QStringList>

namespace kelvora {

// Names that tell files apart where they are shown side by side. Each file keeps its name
// (`names`, in the order of `paths`) unless another file of the list has the same name; then the
// name gets the nearest folder in which their paths differ: "2025/doc.pdf" and "2026/doc.pdf",
// or "a/…/doc.pdf" and "b/…/doc.pdf" when the folders below that are alike. One file under two
// names, or shown twice, keeps its name.
QStringList distinctNames(const QStringList &paths, const QStringList &names);

}  // namespace kelvora
