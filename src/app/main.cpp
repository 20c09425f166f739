// melodine: compiles an FM music score into an ORK module, and plays it.
#include <cstdio>

#include "app/job.h"
#include "app/job_driver.h"
#include "play/fm_detector.h"
#include "sys/terminal.h"

int main(int argc, char** argv) {
    melodine::install_signal_handlers();
    melodine::FileService files;
    melodine::TerminalKeyboard keyboard(0);
    melodine::Job job(files, keyboard, stdout, stderr);
    job.detector = melodine::software_fm_detector();
    return melodine::run_job(job, argc, argv);
}
