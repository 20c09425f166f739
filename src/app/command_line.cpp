#include "app/command_line.h"

#include <cstdio>

#include "compiler/job.h"
#include "compiler/job_driver.h"
#include "compiler/read/text.h"

namespace melodine {

void print_usage(Job& job) {
    std::fputs(
        "Usage:\n\tMELODINE ftm-filename [/P] [Mn]\n\nwhere:\n"
        "\t/P - play music after composing\n\t/Mn - message level, n is 0, 1 or 2\n",
        job.out);
}

void parse_arguments(Job& job, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '/') {
            job.score_name = arg;
            continue;
        }
        const char letter = arg[1] >= 'a' && arg[1] <= 'z' ? static_cast<char>(arg[1] - 32) : arg[1];
        if (letter == 'M')
            job.message_level = static_cast<int16_t>(static_cast<uint16_t>(read_decimal(arg + 2)));
        else if (letter == 'P')
            job.play = true;
    }
}

}  // namespace melodine

namespace melodine {

int run_job(Job& job, int argc, const char* const* argv) {
    print_banner(job);
    if (argc < 2) {
        print_usage(job);
        std::fflush(job.out);
        return 0;
    }
    parse_arguments(job, argc, argv);
    return compile_job(job);
}

}  // namespace melodine
