#pragma once

namespace kelvora {

// Spaces window frames one display refresh apart where the platform times them with a plain
// timer: Qt's default there is 5 ms, up to three frames within one refresh of a 60 Hz screen.
// With software rendering each frame is drawn on the UI thread, so frames no screen can show
// only take time from input and scrolling. Platforms that pace frames themselves (the threaded
// GPU render loop, Wayland) are not affected. Call once the application object exists and
// before the first window shows; a value set in the environment (QT_QPA_UPDATE_IDLE_TIME) wins.
void paceFramesToTheDisplay();

}  // namespace kelvora
