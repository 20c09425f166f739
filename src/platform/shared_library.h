// System libraries loaded when first needed: a program that never plays
// (a compile without /P, the tools) then carries none of the audio
// libraries and the fifty more they bring.
#pragma once

#include <cstring>
#include <dlfcn.h>

namespace fm {

class SharedLibrary {
public:
    // Stays loaded for the life of the process: audio libraries keep
    // threads and handlers of their own.
    explicit SharedLibrary(const char* name) : handle_(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

    explicit operator bool() const { return handle_ != nullptr; }

    // Points `function` at the library's `symbol`; false when it is missing.
    template <class Function>
    bool bind(Function*& function, const char* symbol) const {
        void* address = handle_ != nullptr ? ::dlsym(handle_, symbol) : nullptr;
        std::memcpy(&function, &address, sizeof address);  // POSIX: object and function pointers agree
        return address != nullptr;
    }

private:
    void* handle_;
};

}  // namespace fm
