/*
 * Keeps a table from type to factory and hands out type-erased instances, which get() casts back
 * to the requested type. A lookup holds the mutex while the factory runs, so a second thread waits
 * and cannot build the same singleton twice.
 */
#include "serviceregistry.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace kelvora {

ServiceRegistry &ServiceRegistry::instance() {
    static ServiceRegistry registry;
    return registry;
}

void ServiceRegistry::reset() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::string ServiceRegistry::demangle(const char *name) {
#if defined(__GNUG__)
    int status = 0;
    // The returned buffer comes from malloc, hence the free below; on failure the raw name is
    // used.
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        std::string result(readable);
        std::free(readable);
        return result;
    }
#endif
    return name;
}

void ServiceRegistry::add(std::type_index type, const std::string &name, Kind kind, AnyFactory factory) {
    std::lock_guard lock(m_mutex);
    if (m_entries.count(type))
        throw std::logic_error("ServiceRegistry: " + name + " is already registered");
    m_entries.emplace(type, Entry{kind, std::move(factory), nullptr});
}

std::shared_ptr<void> ServiceRegistry::lookup(std::type_index type, const std::string &name) {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(type);
    if (it == m_entries.end())
        throw std::logic_error("ServiceRegistry: no service of type " + name + " is registered");
    if (it->second.kind == Kind::Factory)
        return it->second.factory();
    // A factory that returns null leaves the slot empty, so the next lookup calls it again.
    if (!it->second.instance) {
        auto built = it->second.factory();
        // The factory may have registered services itself; find the entry again.
        m_entries.at(type).instance = std::move(built);
    }
    return m_entries.at(type).instance;
}

}  // namespace kelvora
