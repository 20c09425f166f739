// JSON-RPC 2.0: tells requests from notifications, finds each method's
// handler, and turns every failure into the error the protocol names. A
// handler's exception never reaches the caller.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "melo/lsp/protocol.h"

namespace melo::lsp {

class Dispatcher {
public:
    using RequestHandler = std::function<Json(const Json& params)>;
    // For results too large to hold as a JSON tree: the result's JSON text.
    using TextRequestHandler = std::function<std::string(const Json& params)>;
    using NotificationHandler = std::function<void(const Json& params)>;
    // Says whether a method may run now; an error refuses a request, and
    // drops a notification.
    using Gate = std::function<std::optional<RequestError>(const std::string& method, bool is_request)>;

    void on_request(std::string method, RequestHandler handler) {
        requests_[std::move(method)] = std::move(handler);
    }
    void on_text_request(std::string method, TextRequestHandler handler) {
        text_requests_[std::move(method)] = std::move(handler);
    }
    void on_notification(std::string method, NotificationHandler handler) {
        notifications_[std::move(method)] = std::move(handler);
    }
    void set_gate(Gate gate) { gate_ = std::move(gate); }

    // The response to send, if any, for one message's bytes, as JSON text.
    // The bytes are taken: a long string is read into their buffer.
    std::optional<std::string> handle(std::string body);

    static Json error_response(const Json& id, int code, const std::string& message);
    // JSON text as it is sent: bytes that are not UTF-8 become U+FFFD.
    static std::string text_of(const Json& message);

private:
    std::optional<std::string> handle_message(const Json& message);
    std::string run_request(const std::string& name, const Json& id, const Json& params);

    std::map<std::string, RequestHandler, std::less<>> requests_;
    std::map<std::string, TextRequestHandler, std::less<>> text_requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;
    Gate gate_;
};

}  // namespace melo::lsp
