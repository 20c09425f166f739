/*
 * Takes one message from bytes to the answer's text: it is parsed, checked for shape, passed by
 * the gate, then given to its handler. A method call with an id is a request and is answered with
 * a result or an error; a well-formed one without is a notification, whose failures go to stderr.
 * A handler refuses a request by throwing RequestError, which becomes the error response here.
 */
#include "melo/lsp/dispatcher.h"

#include <cstdio>

#include "melo/lsp/message_parse.h"

namespace melo::lsp {

Json Dispatcher::error_response(const Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// With -1 the text is one line. The `replace` handler matters: by default dump throws on bytes
// that are not UTF-8.
std::string Dispatcher::text_of(const Json& message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> Dispatcher::handle(std::string body) {
    Json message = parse_message(std::move(body));
    if (message.is_discarded())
        return text_of(error_response(nullptr, error_code::parse_error, "the message is not JSON"));
    return handle_message(message);
}

std::optional<std::string> Dispatcher::handle_message(const Json& message) {
    const auto refuse = [](const Json& id, int code, const std::string& why) {
        return text_of(error_response(id, code, why));
    };
    // A JSON-RPC batch is an array, so it is refused whole with one error.
    if (!message.is_object()) return refuse(nullptr, error_code::invalid_request, "a message is an object");
    const auto id = message.find("id");
    const bool has_id = id != message.end();
    // A null id that is present still makes a request, answered with null; 1.5 or an object is
    // refused.
    if (has_id && !id->is_number_integer() && !id->is_string() && !id->is_null())
        return refuse(nullptr, error_code::invalid_request, "an id is a number or a string");
    const Json id_value = has_id ? *id : Json(nullptr);
    const auto method = message.find("method");
    if (method == message.end()) {
        // A response to a request of ours: none are sent, so none are awaited.
        if (has_id && (message.contains("result") || message.contains("error"))) return std::nullopt;
        return refuse(id_value, error_code::invalid_request, "a message without a method");
    }
    if (!method->is_string())
        return refuse(id_value, error_code::invalid_request, "the method is not a string");
    const auto& name = method->get_ref<const std::string&>();
    static const Json kNoParams = Json::object();
    const auto params_at = message.find("params");
    // Some clients send a null for "no params".
    const Json& params = params_at == message.end() || params_at->is_null() ? kNoParams : *params_at;
    if (!params.is_object() && !params.is_array()) {
        if (!has_id) return std::nullopt;
        return refuse(id_value, error_code::invalid_request, "params are not structured");
    }

    if (!has_id) {
        // The gate's error has nowhere to go here; that there is one is enough to drop the
        // message.
        if (gate_ && gate_(name, false)) return std::nullopt;
        const auto handler = notifications_.find(name);
        if (handler == notifications_.end()) return std::nullopt;
        // A notification has no answer: whatever it does wrong is logged
        // and the server goes on.
        try {
            handler->second(params);
        } catch (const RequestError& e) {
            std::fprintf(stderr, "melo lsp: %s: %s\n", name.c_str(), e.message.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "melo lsp: %s: %s\n", name.c_str(), e.what());
        }
        return std::nullopt;
    }

    if (gate_) {
        // Asked before the handler is looked up, so an unknown method gets the gate's error when
        // the gate refuses it.
        if (const auto refused = gate_(name, true)) return refuse(id_value, refused->code, refused->message);
    }
    // The order of the catches matters: Json::exception derives from std::exception, and behind it
    // a wrong type in the params would be reported as an internal error.
    try {
        return run_request(name, id_value, params);
    } catch (const RequestError& e) {
        return refuse(id_value, e.code, e.message);
    } catch (const Json::exception& e) {
        return refuse(id_value, error_code::invalid_params, std::string("params: ") + e.what());
    } catch (const std::exception& e) {
        return refuse(id_value, error_code::internal_error, e.what());
    }
}

std::string Dispatcher::run_request(const std::string& name, const Json& id, const Json& params) {
    if (const auto handler = requests_.find(name); handler != requests_.end())
        return text_of({{"jsonrpc", "2.0"}, {"id", id}, {"result", handler->second(params)}});
    // The result is spliced in as it stands, so the handler must return valid JSON: id 7 and []
    // give {"jsonrpc":"2.0","id":7,"result":[]}.
    if (const auto handler = text_requests_.find(name); handler != text_requests_.end())
        return R"({"jsonrpc":"2.0","id":)" + text_of(id) + R"(,"result":)" + handler->second(params) + "}";
    throw RequestError{error_code::method_not_found, "no method " + name};
}

}  // namespace melo::lsp
