// Writing a density map as a little-endian MRC/CCP4 map file.
#pragma once

#include "electron_density.hpp"

// ElectronDensity::writeMRC(filename) is declared and documented with the class.
