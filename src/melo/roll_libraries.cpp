/*
 * Binds the calls by name at the first request and keeps the result for the life of the process, a
 * failure included, so a library installed later is not noticed until the next run.
 */
#include "melo/roll_libraries.h"

#include "platform/shared_library.h"

namespace melo {

namespace {

struct Loaded {
    RollLibraries calls;
    std::string missing;  // the library not had, or a call missing from it
};

Loaded load() {
    // Static, so that the libraries stay open after load() returns and the pointers copied out of
    // it stay valid.
    static const fm::SharedLibrary cairo("libcairo.so.2");
    static const fm::SharedLibrary png("libpng16.so.16");
    static const fm::SharedLibrary fontconfig("libfontconfig.so.1");
    Loaded l;
    RollLibraries& c = l.calls;
    const fm::SharedLibrary* library = &cairo;
    bool ok = true;
// bind stands before `ok`, so each call is tried. `ok` does not go back to true, hence the later
// tests of `missing`, which keep the first library's name.
#define MELO_BIND_CALL(name) ok = library->bind(c.name, #name) && ok;
    MELO_CAIRO_CALLS(MELO_BIND_CALL)
    if (!ok) l.missing = "libcairo.so.2";
    // The macro reads `library`, so it has to be switched before the next list is bound.
    library = &png;
    MELO_PNG_CALLS(MELO_BIND_CALL)
    if (!ok && l.missing.empty()) l.missing = "libpng16.so.16";
    library = &fontconfig;
    MELO_BIND_CALL(FcFini)
    if (!ok && l.missing.empty()) l.missing = "libfontconfig.so.1";
#undef MELO_BIND_CALL
    return l;
}

}  // namespace

const RollLibraries* roll_libraries(std::string& error) {
    static const Loaded loaded = load();
    if (!loaded.missing.empty()) {
        error = loaded.missing + " is not installed";
        return nullptr;
    }
    return &loaded.calls;
}

}  // namespace melo
