// What each dot command and each control switch means, in a sentence or
// two, for hovers and completion.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace melo::lsp {

struct Word {
    std::string_view name;     // as written, upper case
    std::string_view summary;  // a short label
    std::string_view meaning;  // Markdown: what it sets, and the values taken
};

std::span<const Word> dot_commands();
std::span<const Word> switches();

const Word* find_dot_command(std::string_view upper_name);
const Word* find_switch(std::string_view upper_name);

// The value of a switch read out: "tempo 96 quarters a minute", or why the
// compiler will refuse it. Empty when there is nothing more to say.
std::string explain_switch_value(std::string_view name, std::string_view value);

// The parameter of a dot command read out, as above.
std::string explain_dot_parameter(std::string_view name, std::string_view parameter);

}  // namespace melo::lsp
