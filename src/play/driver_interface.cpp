/*
 * Passes on what the job's detector returns, or null when the job has none set.
 */
#include "play/driver_interface.h"

#include "app/job.h"

namespace melodine {

std::unique_ptr<FmDriver> detect_driver(Job& job) {
    if (!job.detector) return nullptr;
    return job.detector();
}

}  // namespace melodine
