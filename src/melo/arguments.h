// The words after a command's name: options (with or without a value) and
// the rest, and the answer to a wrong command line.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "melo/command.h"

namespace melo {

struct OptionRule {
    std::string_view name;  // "--from", "-o"
    bool takes_value = false;
};

struct ParsedArguments {
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> options;  // name -> value ("" without one)
    bool help = false;
    std::string error;  // a wrong command line, said in one line
    bool has(std::string_view name) const { return options.find(name) != options.end(); }
};

ParsedArguments parse_arguments(const Arguments& args, std::initializer_list<OptionRule> rules);

// Prints "melo COMMAND: message" and the usage on standard error; returns 2.
int usage_error(std::string_view command, std::string_view usage, const std::string& message);
// Prints the help on standard output; returns 0.
int print_help(std::string_view usage, std::string_view details);

}  // namespace melo
