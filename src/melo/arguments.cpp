/*
 * Sorts a command's words into operands, options and a help flag by the rules the command passes
 * in, and prints usage errors and help. Parsing never stops at a mistake: the first one is kept in
 * `error` and the remaining words are still read, so a later --help is seen and callers can test
 * `help` before `error`.
 */
#include "melo/arguments.h"

#include <cstdio>

namespace melo {

ParsedArguments parse_arguments(const Arguments& args, std::initializer_list<OptionRule> rules) {
    ParsedArguments p;
    bool only_operands = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is an operand, as is everything after "--".
        if (only_operands || a.size() < 2 || a[0] != '-') {
            p.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            only_operands = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            p.help = true;
            continue;
        }
        std::string name = a, value;
        bool inline_value = false;
        // Long options alone may carry "=value"; "-o=x" is looked up whole.
        if (a.rfind("--", 0) == 0) {
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                inline_value = true;
            }
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : rules)
            if (s.name == name) rule = &s;
        if (rule == nullptr) {
            if (p.error.empty()) p.error = "unknown option '" + a + "'";
            continue;
        }
        if (rule->takes_value && !inline_value) {
            if (i + 1 >= args.size()) {
                if (p.error.empty()) p.error = "option '" + name + "' needs a value";
                continue;
            }
            // The next word is taken as it stands, even when it begins with a dash.
            value = args[++i];
        } else if (!rule->takes_value && inline_value) {
            if (p.error.empty()) p.error = "option '" + name + "' takes no value";
            continue;
        }
        // A repeated option keeps its last value.
        p.options[name] = value;
    }
    return p;
}

int usage_error(std::string_view command, std::string_view usage, const std::string& message) {
    // A string_view need not end in a null byte, so its length goes along as the precision.
    std::fprintf(stderr, "melo %.*s: %s\n%.*s", static_cast<int>(command.size()), command.data(),
                 message.c_str(), static_cast<int>(usage.size()), usage.data());
    return kExitUsage;
}

int print_help(std::string_view usage, std::string_view details) {
    std::fprintf(stdout, "%.*s\n%.*s", static_cast<int>(usage.size()), usage.data(),
                 static_cast<int>(details.size()), details.data());
    return kExitOk;
}

}  // namespace melo
