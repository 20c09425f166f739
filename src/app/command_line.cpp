/*
 * Copies the parsed arguments into the compile session and returns the compile's result as the
 * exit status; with no arguments it prints the banner and usage and returns 0.
 */
#include "app/command_line.h"

#include "compiler/compile.h"
#include "compiler/read/text.h"

namespace melodine {

void print_usage(FILE* out) {
    std::fputs(
        "Usage:\n\tMELODINE ftm-filename [/P] [Mn]\n\nwhere:\n"
        "\t/P - play music after composing\n\t/Mn - message level, n is 0, 1 or 2\n",
        out);
}

CommandLine parse_arguments(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '/') {
            line.score_name = arg;
            continue;
        }
        // Lower case is folded by hand, so /p works like /P; a lone / yields the terminating zero
        // here and matches neither letter.
        const char letter = arg[1] >= 'a' && arg[1] <= 'z' ? static_cast<char>(arg[1] - 32) : arg[1];
        // The two casts wrap the number to signed 16 bits: 65535 becomes -1 and 65537 becomes 1.
        if (letter == 'M')
            line.message_level = static_cast<int16_t>(static_cast<uint16_t>(read_decimal(arg + 2)));
        else if (letter == 'P')
            line.play = true;
    }
    return line;
}

int run_command_line(CompileSession& session, int argc, const char* const* argv) {
    if (argc < 2) {
        std::fputs(kBanner.data(), session.out);
        print_usage(session.out);
        std::fflush(session.out);
        return 0;
    }
    const CommandLine line = parse_arguments(argc, argv);
    session.score_name = line.score_name;
    session.message_level = line.message_level;
    session.play = line.play;
    return compile(session);
}

}  // namespace melodine
