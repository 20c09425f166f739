// melodine: compiles an FM music score into an ORK module, and plays it.
#include <cstdio>

#include "compiler/job.h"
#include "app/command_line.h"
#include "app/fm_detector.h"
#include "compiler/play/player.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    melodine::install_signal_handlers();
    melodine::FileService files;
    melodine::TerminalKeyboard keyboard(0);
    melodine::Job job(files, keyboard, stdout, stderr);
    job.detector = melodine::software_fm_detector();
    job.play_stage = melodine::play_module;
    return melodine::run_job(job, argc, argv);
}
