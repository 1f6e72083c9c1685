// vornask mapinfo: the header of an MRC/CCP4 map as the file has it, and the values the library
// derives when it loads the map.
#include <array>
#include <cmath>
#include <iostream>

#include "../density/electron_density.hpp"
#include "../density/map_origin.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "map_header_json.hpp"

namespace vornask {

namespace {

// Minimum, maximum, mean and RMS deviation of the loaded values, in double.
Json dataStatistics(const ElectronDensity& map) {
  // Two passes over the loaded values: the first finds the minimum, maximum and sum, and the
  // second sums squared deviations from the mean. An empty grid gives a null Json instead of
  // numbers. For the values 1, 2 and 3: mean 2, squared deviations 1+0+1 = 2, rms sqrt(2/3) ≈
  // 0.816.
  const std::size_t n = (std::size_t)map.density.size();
  const float* v = map.density.data();
  if (n == 0) return Json();
  // Seeding lo and hi with the first value needs no sentinel, and it is only reached when n > 0
  // because of the return above.
  double lo = v[0], hi = v[0], sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    lo = std::min(lo, (double)v[i]);
    hi = std::max(hi, (double)v[i]);
    sum += v[i];
  }
  const double mean = sum / (double)n;
  double ss = 0;
  // The mean is a double, so each deviation is taken in double even though the values are float.
  for (std::size_t i = 0; i < n; ++i) ss += (v[i] - mean) * (v[i] - mean);
  Json j = Json::object();
  j["min"] = jsonNumber(lo);
  j["max"] = jsonNumber(hi);
  j["mean"] = jsonNumber(mean);
  // The divisor is n, not n-1, and deviations are taken from the mean rather than from zero, so
  // "rms" is the population standard deviation of the grid.
  j["rms"] = jsonNumber(std::sqrt(ss / (double)n));
  return j;
}

Json loadedJson(const ElectronDensity& map) {
  Json j = Json::object();
  // cell_grid is the sample count per unit cell, while extent is the size of the stored density
  // block; they differ when the map covers part of a cell or more than one.
  j["cell_grid"] = Json::array({map.cellGrid[0], map.cellGrid[1], map.cellGrid[2]});
  j["extent"] = Json::array({map.density.u1(), map.density.u2(), map.density.u3()});
  j["origin_index"] = Json::array({jsonNumber(map.gridOrigin[0]), jsonNumber(map.gridOrigin[1]),
                                   jsonNumber(map.gridOrigin[2])});
  const std::array<double, 3> at = mapOrigin(map);
  j["origin"] = Json::array({jsonNumber(at[0]), jsonNumber(at[1]), jsonNumber(at[2])});
  Json voxel = Json::array();
  // Voxel size on each axis is cell length over samples per cell, in float: a 100 Å cell sampled
  // 200 times gives 0.5 Å.
  for (int d = 0; d < 3; ++d) voxel.push_back(jsonNumber(map.cellDim[d] / (float)map.cellGrid[d]));
  j["voxel_size"] = voxel;
  j["cell"] = Json::array({jsonNumber(map.cellDim[0]), jsonNumber(map.cellDim[1]), jsonNumber(map.cellDim[2])});
  j["angles"] = Json::array({jsonNumber(map.cellAngles[0]), jsonNumber(map.cellAngles[1]),
                             jsonNumber(map.cellAngles[2])});
  j["cell_volume"] = jsonNumber(map.cellVolume);
  j["effective_resolution"] = jsonNumber(map.effectiveResolution);
  j["max_nominal_resolution"] = jsonNumber(map.maxNominalRes());
  j["atom_mask"] = jsonNumber(map.atomMask);
  j["ca_mask"] = jsonNumber(map.caMask);
  // Only the count of symmetry operators is reported, not the operators.
  j["symmetry_operators"] = map.symmOps.size();
  // These statistics come from the loaded values, independent of any minimum, maximum or mean the
  // header itself stores.
  j["statistics"] = dataStatistics(map);
  return j;
}

// A value as text prints it: strings as they are, numbers with six significant digits.
std::string textValue(const Json& v) {
  // Strings come out without JSON quotes, and floats through defaultText. Integers, booleans, null
  // and nested arrays go through jsonText.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return defaultText(v.get<double>());
  return jsonText(v, -1);
}

// Text: one "key: value" line per entry, nested objects indented.
void printText(std::ostream& out, const Json& j, int depth) {
  // Each nested object prints its key alone on a line, then its entries two spaces deeper. An
  // array's elements go on one line after the key, separated by spaces, so an empty array leaves
  // just "key:".
  for (auto it = j.begin(); it != j.end(); ++it) {
    out << std::string(2 * depth, ' ') << it.key() << ':';
    if (it.value().is_object()) {
      out << '\n';
      printText(out, it.value(), depth + 1);
      continue;
    }
    if (it.value().is_array()) {
      for (const Json& e : it.value()) out << ' ' << textValue(e);
    } else {
      out << ' ' << textValue(it.value());
    }
    out << '\n';
  }
}

}  // namespace

// The header is read raw first, then the whole map is loaded. Output is printed only after both
// succeed, so a failure in either leaves standard output empty.
int runMapinfoCommand(int argc, char** argv) {
  CLI::App app{"The header of an MRC/CCP4 map (extent, cell grid, cell, angles, origin, start indices, "
               "axis order, mode, byte order, statistics) and the values the library derives when "
               "it loads the map (extent, origin in A and as a grid index, voxel size, effective "
               "resolution). The header is no table, so there is no csv output.",
               "vornask mapinfo"};
  bool quiet = false;
  OutputFormat format = OutputFormat::text;
  std::string mapPath;
  // Zero lets loadMap derive the resolution from the grid; it affects only the derived values
  // under "loaded".
  float resolution = 0;
  setUpCommand(app, quiet, &format, {"text", "json"});
  app.add_option("--resolution", resolution, "Resolution in A for the derived values (default 0: from the grid)")
      ->check(finiteNonNegative());
  app.add_option("MAP", mapPath, "MRC/CCP4 map")->required();
  const int parsed = parseCommand(app, argc, argv, quiet);
  // A non-negative result from parseCommand is an exit status to return at once; a negative one
  // means run the command.
  if (parsed >= 0) return parsed;
  std::string error;
  MapHeader header;
  if (!readMapHeader(mapPath, header, error)) {
    commandError("mapinfo", "cannot read " + mapPath + ": " + error);
    return kExitInput;
  }
  // The document is only built up here; nothing is written until loadMap below has succeeded.
  Json j = Json::object();
  j["map"] = mapPath;
  j["header"] = mapHeaderJson(header);
  ElectronDensity map;
  // A file that is not a map gives nothing on standard output: its header fields would look like
  // a result.
  if (!loadMap(mapPath, resolution, map, error)) {
    commandError("mapinfo", "cannot load " + mapPath + ": " + error);
    return kExitInput;
  }
  j["loaded"] = loadedJson(map);
  if (format == OutputFormat::json) printJson(std::cout, j);
  else printText(std::cout, j, 0);
  return kExitOk;
}

}  // namespace vornask
