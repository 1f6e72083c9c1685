// The header of an MRC/CCP4 map as the mapinfo command prints it.
#include "map_header_json.hpp"

#include <cstdio>

namespace vornask {

namespace {

// The overload is chosen by the array's element type; float values go through jsonNumber, so a NaN
// or infinite value prints as null while the ints print as they are.
Json three(const int32_t (&v)[3]) { return Json::array({v[0], v[1], v[2]}); }
Json three(const float (&v)[3]) { return Json::array({jsonNumber(v[0]), jsonNumber(v[1]), jsonNumber(v[2])}); }

}  // namespace

Json mapHeaderJson(const MapHeader& h) {
  // Json keeps insertion order, so the order of these assignments is the order in which mapinfo
  // prints the keys.
  Json j = Json::object();
  j["byte_order"] = h.littleEndian ? "little-endian" : "big-endian";
  j["extent"] = three(h.extent);
  j["mode"] = h.mode;
  j["start"] = three(h.start);
  j["cell_grid"] = three(h.grid);
  j["cell"] = three(h.cell);
  j["angles"] = three(h.angles);
  j["axis_order"] = three(h.axisOrder);
  j["dmin"] = jsonNumber(h.dmin);
  j["dmax"] = jsonNumber(h.dmax);
  j["dmean"] = jsonNumber(h.dmean);
  j["rms"] = jsonNumber(h.rms);
  j["space_group"] = h.spaceGroup;
  j["symmetry_bytes"] = h.symmetryBytes;
  j["version"] = h.version;
  j["origin"] = three(h.origin);
  j["map_word"] = h.mapWord;
  char stamp[16];
  const unsigned char* s = h.machineStamp;
  // Four lowercase two-digit hex bytes joined by blanks take 11 characters, well within the
  // 16-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%02x %02x %02x %02x", s[0], s[1], s[2], s[3]);
  j["machine_stamp"] = stamp;
  Json labels = Json::array();
  // The labels are copied as MapHeader holds them; how many there are is decided there.
  for (const std::string& l : h.labels) labels.push_back(l);
  j["labels"] = labels;
  return j;
}

}  // namespace vornask
