/*
 * Finds a driver and has it report to the caller's status byte; saved is left untouched when none
 * is found.
 */
#include "compiler/play/driver_interface.h"

namespace melodine {

std::unique_ptr<FmDriver> detect_driver(const DriverDetector& detector, std::atomic<uint8_t>& status,
                                        std::atomic<uint8_t>*& saved) {
    // Calling an empty std::function would throw.
    if (!detector) return nullptr;
    std::unique_ptr<FmDriver> driver = detector();
    if (driver) saved = driver->set_status_address(&status);
    return driver;
}

}  // namespace melodine
