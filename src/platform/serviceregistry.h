#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace kelvora {

// Process-wide map from a service type to how it is built: a lazy singleton (built on the first
// lookup, then shared) or a factory (built anew on every lookup). Factories may look up other
// services; such lookups cascade.
class ServiceRegistry {
public:
    static ServiceRegistry &instance();

    template <class T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory) {
        add(typeid(T), typeName<T>(), Kind::LazySingleton, wrap(std::move(factory)));
    }

    template <class T>
    void registerFactory(std::function<std::shared_ptr<T>()> factory) {
        add(typeid(T), typeName<T>(), Kind::Factory, wrap(std::move(factory)));
    }

    template <class T>
    std::shared_ptr<T> get() {
        return std::static_pointer_cast<T>(lookup(typeid(T), typeName<T>()));
    }

    template <class T>
    bool isRegistered() const {
        std::lock_guard lock(m_mutex);
        return m_entries.count(typeid(T)) > 0;
    }

    // Drops every registration and built instance (tests start each case afresh).
    void reset();

private:
    enum class Kind { LazySingleton, Factory };
    using AnyFactory = std::function<std::shared_ptr<void>()>;
    struct Entry {
        Kind kind;
        AnyFactory factory;
        std::shared_ptr<void> instance;
    };

    template <class T>
    static AnyFactory wrap(std::function<std::shared_ptr<T>()> factory) {
        return [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); };
    }

    template <class T>
    static std::string typeName() { return demangle(typeid(T).name()); }
    static std::string demangle(const char *name);

    void add(std::type_index type, const std::string &name, Kind kind, AnyFactory factory);
    std::shared_ptr<void> lookup(std::type_index type, const std::string &name);

    mutable std::recursive_mutex m_mutex;  // recursive: factories look up other services
    std::unordered_map<std::type_index, Entry> m_entries;
};

}  // namespace kelvora
