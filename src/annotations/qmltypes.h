#pragma once

namespace kelvora {

// Makes the annotation dialog states known to QML (created by the comparison screen).
void registerAnnotationQmlTypes();

}  // namespace kelvora
