/*
 * Converts between file: URIs and local paths one byte at a time, with a separate test for escaped
 * NULs and a helper that takes the directory off a path.
 */
#include "melo/lsp/file_uri.h"

#include <cctype>

namespace melo::lsp {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

}  // namespace

std::optional<std::string> path_from_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
    uri.remove_prefix(scheme.size());
    const auto slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    // The host is compared as written, so only an empty one or lowercase localhost passes.
    if (!host.empty() && host != "localhost") return std::nullopt;
    // The slash itself stays, as the first character of the path.
    uri.remove_prefix(slash);
    // The query and fragment go before decoding, so an escaped %3F or %23 remains part of the
    // path.
    if (const auto end = uri.find_first_of("?#"); end != std::string_view::npos) uri = uri.substr(0, end);
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands. For %41 the digits
        // give 4 * 16 + 1 = 65, the letter A.
        if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2])));
            i += 2;
        } else {
            path.push_back(uri[i]);
        }
    }
    // A NUL would cut the path short: a different file than the one named.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

bool uri_has_nul(std::string_view uri) {
    if (uri.find('\0') != std::string_view::npos) return true;
    // The search moves on by one byte, not past the whole escape, so in %%00 the second percent
    // sign is still examined.
    for (std::size_t at = uri.find('%'); at != std::string_view::npos; at = uri.find('%', at + 1))
        if (at + 2 < uri.size() && uri[at + 1] == '0' && uri[at + 2] == '0') return true;
    return false;
}

std::string uri_from_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            uri.push_back(ch);
        } else {
            // The high four bits come first: a space, 0x20, becomes %20. A UTF-8 character of
            // several bytes gets one escape for each byte.
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 15]);
        }
    }
    return uri;
}

std::string directory_of(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // For a file directly under the root, the cut below would leave an empty string.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace melo::lsp
