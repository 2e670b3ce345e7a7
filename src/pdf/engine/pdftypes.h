#pragma once

// The words the engine, the viewer and the screens share.

namespace kelvora::pdf {

// Text markup that can be made from quads.
enum class MarkupKind { Highlight, Underline, Strikethrough, Squiggly };

}  // namespace kelvora::pdf
