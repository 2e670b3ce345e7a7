#pragma once

#include <memory>

namespace kelvora::pdf {

// Lets another thread stop a render that is no longer needed. A render that notices the
// cancellation stops early and returns a null image.
class RenderCookie {
public:
    RenderCookie();
    ~RenderCookie();
    RenderCookie(const RenderCookie &) = delete;
    RenderCookie &operator=(const RenderCookie &) = delete;

    void cancel();  // any thread
    bool isCancelled() const;

    void *nativeHandle();  // engine-internal: the fz_cookie

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace kelvora::pdf
