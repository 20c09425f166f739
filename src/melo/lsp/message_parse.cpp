#include "melo/lsp/message_parse.h"

#include "melo/lsp/long_string.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace melo::lsp {

namespace {

// Builds the value as nlohmann's own reader does, but takes each string
// (and key) out of the reader's buffer where that one copies it; the
// string lifted out of the message beforehand goes in at its place.
class MovingBuilder {
public:
    MovingBuilder(Json& root, std::string* lifted, std::size_t lifted_ordinal)
        : root_(root), lifted_(lifted), lifted_ordinal_(lifted_ordinal) {}

    bool null() { return put(nullptr) != nullptr; }
    bool boolean(bool v) { return put(v) != nullptr; }
    bool number_integer(int64_t v) { return put(v) != nullptr; }
    bool number_unsigned(uint64_t v) { return put(v) != nullptr; }
    bool number_float(double v, const std::string&) { return put(v) != nullptr; }
    bool string(std::string& v) { return put(std::move(next_string(v))) != nullptr; }
    bool binary(Json::binary_t& v) { return put(Json::binary(std::move(v))) != nullptr; }
    bool start_object(std::size_t) {
        open_.push_back(put(Json::object()));
        return true;
    }
    bool key(std::string& k) {
        key_ = &(*open_.back())[std::move(next_string(k))];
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
    std::string& next_string(std::string& read) {
        return lifted_ != nullptr && strings_++ == lifted_ordinal_ ? *lifted_ : read;
    }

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
    std::string* lifted_;
    std::size_t lifted_ordinal_;
    std::size_t strings_ = 0;
    std::vector<Json*> open_;
    Json* key_ = nullptr;
};

}  // namespace

Json parse_message(std::string body, std::size_t lift_from) {
    Json value;
    const std::optional<StringSpan> longest = body.size() >= lift_from ? longest_string(body) : std::nullopt;
    if (!longest || longest->end - longest->start < lift_from) {
        MovingBuilder builder(value, nullptr, 0);
        if (!Json::sax_parse(body, &builder)) return Json(Json::value_t::discarded);
        return value;
    }
    // The rest of the message, the string left empty (still a string, so
    // the rest is JSON when the whole was), then the body becomes the string.
    std::string rest;
    rest.reserve(body.size() - (longest->end - longest->start));
    rest.append(body, 0, longest->start).append(body, longest->end);
    decode_in_place(body, *longest);
    MovingBuilder builder(value, &body, longest->ordinal);
    if (!Json::sax_parse(rest, &builder)) return Json(Json::value_t::discarded);
    return value;
}

}  // namespace melo::lsp
