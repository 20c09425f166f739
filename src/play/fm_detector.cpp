/*
 * Supplies a detector that yields a null driver whenever it is called.
 */
#include "play/fm_detector.h"

namespace melodine {

DriverDetector software_fm_detector() {
    return [] { return std::unique_ptr<FmDriver>(); };
}

}  // namespace melodine
