/*
 * Takes positions, ranges and URIs out of a request's params; nlohmann's at() and get() throw on
 * missing or mistyped fields.
 */
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Position position_param(const Json& params) {
    const Json& p = params.at("position");
    const auto line = p.at("line").get<int64_t>();
    const auto character = p.at("character").get<int64_t>();
    // Checked while still 64 bits wide, as the casts below would wrap -1 to 4294967295.
    if (line < 0 || character < 0 || line > UINT32_MAX || character > UINT32_MAX)
        throw RequestError{error_code::invalid_params, "a position out of range"};
    return {static_cast<uint32_t>(line), static_cast<uint32_t>(character)};
}

Range range_param(const Json& params) {
    const Json& r = params.at("range");
    return {position_param({{"position", r.at("start")}}), position_param({{"position", r.at("end")}})};
}

// The reference points into `params`, which must outlive it.
const std::string& uri_param(const Json& params) {
    return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

}  // namespace melo::lsp
