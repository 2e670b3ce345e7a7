#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace kelvora::pdf {

// The one exception type the engine throws. what() carries MuPDF's own message for the log;
// shortText() is what a user sees.
class PdfError : public std::runtime_error {
public:
    enum class Kind { FileNotFound, FileUnreadable, NotPdf, Damaged, PasswordProtected, WrongPassword, Other };

    PdfError(Kind kind, const std::string &detail);

    Kind kind() const { return m_kind; }
    QString shortText() const;
    static QString shortText(Kind kind);

private:
    Kind m_kind;
};

}  // namespace kelvora::pdf
