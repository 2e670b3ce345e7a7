#pragma once

#include <QFuture>

namespace kelvora {

// Opens the preference store and registers the settings services as lazy singletons.
// Nothing is built here: the controllers come to life when the interface first reads them.
QFuture<void> configureServices();

}  // namespace kelvora
