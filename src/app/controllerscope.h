#pragma once

#include <functional>
#include <memory>

namespace kelvora {

// Owns one controller for the run: built by its creation function on the first read, the same
// instance handed to every later reader.
template <class T>
class ControllerScope {
public:
    explicit ControllerScope(std::function<std::shared_ptr<T>()> create) : m_create(std::move(create)) {}

    T &read() {
        if (!m_controller)
            m_controller = m_create();
        return *m_controller;
    }
    bool isBuilt() const { return m_controller != nullptr; }

private:
    std::function<std::shared_ptr<T>()> m_create;
    std::shared_ptr<T> m_controller;
};

}  // namespace kelvora
