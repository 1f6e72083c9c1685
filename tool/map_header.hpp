// The header of an MRC/CCP4 map file as the file has it, every field in its own byte order.
#pragma once

#include <string>

#include "output_format.hpp"

namespace vornask {

// Reads the 1024-byte header of the map at `path` (plain or gzip-compressed) into a json object: byte_order (decided as the
// map reader decides it: MODE read little-endian, else byte-reversed), extent, mode, start,
// grid, cell, angles, axis_order (MAPC, MAPR, MAPS), dmin, dmax, dmean, rms, space_group,
// symmetry_bytes, version, origin, map_word, machine_stamp and labels. False with the reason
// when the file cannot be read or is shorter than a header.
bool readMapHeader(const std::string& path, Json& header, std::string& reason);

}  // namespace vornask
