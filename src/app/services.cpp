/*
 * Opens the preference store and then registers the chain built on it: store, settings stores,
 * controllers. Callers must wait for the returned future before resolving these types.
 */
#include "services.h"

#include "settingscontrollers.h"
#include "settingsstores.h"

#include "platform/preferencestore.h"
#include "platform/serviceregistry.h"

#include <QCoreApplication>

namespace kelvora {

QFuture<void> configureServices() {
    // The application object must already exist: as the context, it makes the registrations run in
    // its thread.
    return PreferenceStore::open().then(QCoreApplication::instance(), [](std::shared_ptr<PreferenceStore> store) {
        auto &registry = ServiceRegistry::instance();
        // The captured shared pointer keeps the opened store alive for this factory.
        registry.registerLazySingleton<PreferenceStore>([store] { return store; });
        registry.registerLazySingleton<LocaleSettingsStore>(
            [&registry] { return std::make_shared<LocaleSettingsStore>(registry.get<PreferenceStore>()); });
        registry.registerLazySingleton<ThemeSettingsStore>(
            [&registry] { return std::make_shared<ThemeSettingsStore>(registry.get<PreferenceStore>()); });
        registry.registerLazySingleton<LocaleController>(
            [&registry] { return std::make_shared<LocaleController>(registry.get<LocaleSettingsStore>()); });
        registry.registerLazySingleton<ThemeController>(
            [&registry] { return std::make_shared<ThemeController>(registry.get<ThemeSettingsStore>()); });
    });
}

}  // namespace kelvora
