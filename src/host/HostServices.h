// Process-wide slots through which the client reaches the host's services (the app runtime, the
// app delegate, the message-box presenter, the hall controller). The hall installs its
// implementations at start-up; tests install fakes for their own scope. Main thread only.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

// A service was asked for before anything was installed for it.
class HostNotInstalled : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// T names itself with a static kServiceName.
template <class T>
class HostService {
public:
    static T* find() { return slot(); }

    static T& get() {
        T* service = slot();
        if (service == nullptr) throw HostNotInstalled(std::string(T::kServiceName) + " is not installed");
        return *service;
    }

    // Installs `service` (nullptr uninstalls) and returns what was installed before.
    static T* install(T* service) {
        T* previous = slot();
        slot() = service;
        return previous;
    }

private:
    static T*& slot() {
        static T* service = nullptr;
        return service;
    }
};

// Installs a service for the lifetime of this object and then puts back what was there.
template <class T>
class ScopedHostService {
public:
    explicit ScopedHostService(T& service) : _previous(HostService<T>::install(&service)) {}
    ~ScopedHostService() { HostService<T>::install(_previous); }
    ScopedHostService(const ScopedHostService&) = delete;
    ScopedHostService& operator=(const ScopedHostService&) = delete;

private:
    T* _previous;
};

}  // namespace host
