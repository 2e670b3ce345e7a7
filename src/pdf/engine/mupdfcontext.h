#pragma once

// Engine-internal: never include this outside src/pdf/engine.
#include <mupdf/fitz.h>

namespace kelvora::pdf::engine {

// The calling thread's MuPDF context, cloned on first use from one process-wide base context
// that has lock callbacks. Clones share the resource store and glyph cache; each thread must use
// only its own clone. The clone is dropped when the thread ends.
fz_context *threadContext();

}  // namespace kelvora::pdf::engine
