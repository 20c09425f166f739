// file: URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace melo::lsp {

// The local path of a file: URI (percent escapes decoded); none for any
// other scheme or a remote host.
std::optional<std::string> path_from_uri(std::string_view uri);

// True when the URI holds a NUL, raw or escaped: a path cut there would
// name another file, so such a document is refused.
bool uri_has_nul(std::string_view uri);

// A file: URI for an absolute path, escaping what a URI may not hold.
std::string uri_from_path(std::string_view path);

// The directory part of a path ("." when it has none).
std::string directory_of(std::string_view path);

}  // namespace melo::lsp
