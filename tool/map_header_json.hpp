// The header of an MRC/CCP4 map as the mapinfo command prints it.
#pragma once

#include "../density/map_header.hpp"
#include "output_format.hpp"

namespace vornask {

// A json object: byte_order, extent, mode, start, cell_grid (MX, MY, MZ), cell, angles,
// axis_order (MAPC, MAPR, MAPS), dmin, dmax, dmean, rms, space_group, symmetry_bytes, version, origin, map_word,
// machine_stamp ("44 41 00 00") and labels, in that order.
Json mapHeaderJson(const MapHeader& h);

}  // namespace vornask
