// The software FM driver, offered to the player as the resident driver.
#pragma once

#include "compiler/play/driver_interface.h"

namespace melodine {

DriverDetector software_fm_detector();

}  // namespace melodine
