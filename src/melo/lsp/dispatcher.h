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
    using NotificationHandler = std::function<void(const Json& params)>;
    // Says whether a method may run now; an error refuses a request, and
    // drops a notification.
    using Gate = std::function<std::optional<RequestError>(const std::string& method, bool is_request)>;

    void on_request(std::string method, RequestHandler handler) {
        requests_[std::move(method)] = std::move(handler);
    }
    void on_notification(std::string method, NotificationHandler handler) {
        notifications_[std::move(method)] = std::move(handler);
    }
    void set_gate(Gate gate) { gate_ = std::move(gate); }

    // The response to send, if any, for one message's bytes.
    std::optional<Json> handle(const std::string& body);

    static Json error_response(const Json& id, int code, const std::string& message);

private:
    std::optional<Json> handle_message(const Json& message);

    std::map<std::string, RequestHandler, std::less<>> requests_;
    std::map<std::string, NotificationHandler, std::less<>> notifications_;
    Gate gate_;
};

}  // namespace melo::lsp
