// The protocol's shapes in JSON, and its error codes.
#pragma once

#include <nlohmann/json.hpp>

#include "melo/lsp/text_positions.h"

namespace melo::lsp {

using Json = nlohmann::json;

namespace error_code {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_failed = -32803;
}  // namespace error_code

// A request that cannot be answered with a result.
struct RequestError {
    int code;
    std::string message;
};

inline Json to_json(Position p) { return {{"line", p.line}, {"character", p.character}}; }
inline Json to_json(const Range& r) { return {{"start", to_json(r.start)}, {"end", to_json(r.end)}}; }

// The position of a request's params; a missing or mistyped one is the
// client's fault, answered with invalid_params.
Position position_param(const Json& params);
const std::string& uri_param(const Json& params);
// The range of a request's params, checked as a position is.
Range range_param(const Json& params);

}  // namespace melo::lsp
