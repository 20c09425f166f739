// melodine: compiles an FM music score into an ORK module, and plays it.
#include <cstdio>

#include "app/command_line.h"
#include "app/fm_detector.h"
#include "compiler/compile.h"
#include "compiler/play/player.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
    melodine::install_signal_handlers();
    melodine::FileService files;
    melodine::TerminalKeyboard keyboard(0);
    melodine::CompileSession session(files, keyboard, stdout, stderr);
    session.play_stage = melodine::play_through_driver(melodine::software_fm_detector());
    return melodine::run_command_line(session, argc, argv);
}
