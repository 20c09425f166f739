#include "compiler/play/driver_interface.h"

#include "compiler/job.h"

namespace melodine {

std::unique_ptr<FmDriver> detect_driver(Job& job) {
    if (!job.detector) return nullptr;
    std::unique_ptr<FmDriver> driver = job.detector();
    if (driver) job.saved_status_address = driver->set_status_address(&job.interface_status);
    return driver;
}

}  // namespace melodine
