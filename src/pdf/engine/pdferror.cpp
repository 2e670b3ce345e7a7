/*
 * Turns an error's kind into a fixed English sentence; the detail text never enters it.
 */
#include "pdf/engine/pdferror.h"

namespace kelvora::pdf {

// runtime_error keeps its own copy of `detail`, so the caller's string may be temporary.
PdfError::PdfError(Kind kind, const std::string &detail) : std::runtime_error(detail), m_kind(kind) {}

QString PdfError::shortText() const { return shortText(m_kind); }

QString PdfError::shortText(Kind kind) {
    switch (kind) {
    case Kind::FileNotFound: return QStringLiteral("File not found");
    case Kind::FileUnreadable: return QStringLiteral("File cannot be read");
    case Kind::NotPdf: return QStringLiteral("Not a PDF file");
    case Kind::Damaged: return QStringLiteral("The PDF file is damaged");
    case Kind::PasswordProtected: return QStringLiteral("The PDF file is password-protected");
    case Kind::WrongPassword: return QStringLiteral("The password is wrong");
    // Leaves the switch for the general sentence below, which also serves any value without a
    // case.
    case Kind::Other: break;
    }
    return QStringLiteral("The PDF file cannot be processed");
}

}  // namespace kelvora::pdf
