#include "melo/lsp/message_parse.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace melo::lsp {

namespace {

// Builds the value as nlohmann's own reader does, but takes each string
// (and key) out of the reader's buffer where that one copies it.
class MovingBuilder {
public:
    explicit MovingBuilder(Json& root) : root_(root) {}

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(int64_t v) { return put(v) != nullptr; }
    bool number_unsigned(uint64_t v) { return put(v) != nullptr; }
    bool number_float(double v, const std::string&) { return put(v) != nullptr; }
    bool string(std::string& v) { return put(std::move(v)) != nullptr; }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) {
        open_.push_back(put(Json::object()));
        return true;
    }
    bool key(std::string& k) {
        key_ = &(*open_.back())[std::move(k)];
        return true;
    }
    bool end_object() {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        open_.push_back(put(Json::array()));
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Where the value goes: the whole, the open array's end, or the key
    // just read. The containers open stay put while they are filled.
    template <typename Value>
    Json* put(Value&& value) {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            container.emplace_back(std::forward<Value>(value));
            return &container.back();
        }
        *key_ = Json(std::forward<Value>(value));
        return key_;
    }

    Json& root_;
    std::vector<Json*> open_;
    Json* key_ = nullptr;
};

}  // namespace

Json parse_message(std::string_view body) {
    Json value;
    MovingBuilder builder(value);
    if (!Json::sax_parse(body, &builder)) return Json(Json::value_t::discarded);
    return value;
}

}  // namespace melo::lsp
