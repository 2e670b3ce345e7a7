// The viewer interface is header-only but for the defaults of a viewer that cannot write files;
// this unit also gives its meta-object code a home.
#include "viewercontroller.h"

#include <stdexcept>

namespace kelvora::pdf {

namespace {

template <typename T>
QFuture<T> failed(const char *why) {
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(why)));
}

}  // namespace

QFuture<PageNote> ViewerController::addNote(const NoteRequest &request) {
    Q_UNUSED(request);
    return failed<PageNote>("this viewer cannot add notes");
}

SaveSteps ViewerController::save(const SaveOptions &options) {
    Q_UNUSED(options);
    const QFuture<void> none = failed<void>("this viewer cannot save");
    return {none, none};
}

}  // namespace kelvora::pdf
