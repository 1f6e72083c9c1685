// Loading a density map from an MRC/CCP4 map file (mode 2, either byte order).
#include "mrc_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "../geometry/vector_algebra.hpp"  // MatrixTimesTransVector
#include "../structure/inflating_stream.hpp"
#include "../structure/input_file.hpp"
#include "detail/map_helpers.hpp"
#include "expansion.hpp"
#include "grid_limits.hpp"
#include "../core/cancellation.hpp"
#include "../core/messages.hpp"

namespace vornask {

namespace {

const char* const kNotLoading = "  Not loading map.";

uint32_t bswap32(uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0x0000ff00u) | ((u << 8) & 0x00ff0000u) | (u << 24);
}

bool hostIsBigEndian() {
  const uint32_t one = 1;
  unsigned char b;
  std::memcpy(&b, &one, 1);
  return b == 0;
}

// 32-bit word as stored in the file, decoded little-endian.
uint32_t wordLE(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

int32_t asInt(uint32_t u) {
  int32_t v;
  std::memcpy(&v, &u, 4);
  return v;
}

float asFloat(uint32_t u) {
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// Reads n little-endian words; false when the read fails.
bool readWords(std::istream& in, uint32_t* words, int n) {
  unsigned char buf[16];
  if (!in.read(reinterpret_cast<char*>(buf), 4 * n)) return false;
  for (int i = 0; i < n; ++i) words[i] = wordLE(buf + 4 * i);
  return true;
}

// Puts the bytes of each of n values read raw from the file into host order.
void fixByteOrder(float* v, std::size_t n, bool fileBigEndian) {
  if (fileBigEndian == hostIsBigEndian()) return;
  for (std::size_t i = 0; i < n; ++i) {
    uint32_t u;
    std::memcpy(&u, v + i, 4);
    u = bswap32(u);
    std::memcpy(v + i, &u, 4);
  }
}

// Bytes of data read per block.
const int64_t kReadBlockBytes = int64_t(256) << 10;

// The header fields a load uses, in host byte order, and what the checks derive from them.
struct MrcHeader {
  int ext[3];      // NC, NR, NS: columns, rows, sections stored in the file
  int start[3];    // NCSTART, NRSTART, NSSTART
  int grid[3];     // NX, NY, NZ: grid intervals over the unit cell
  int crs2xyz[3];  // MAPC, MAPR, MAPS
  float origin[3];  // ORIGIN, Cartesian
  int nsymbt = 0;   // bytes of symmetry records after the header
  bool bigEndian = false;
  int64_t dataStart = 0;  // byte offset of the data block
  int xyz2crs[3] = {-1, -1, -1};  // which of column, row, section runs along x, y, z
};

// Reads and checks the header: the fields, the map word, the byte order, then the summary
// lines, the extent and the file size against the data block. Fills cellDim and cellAngles.
bool readHeader(std::istream& in, const std::string& filename, float reso, ElectronDensity& map,
                MrcHeader& h, bool compressed) {
  if (in.fail()) {
    detail::Message(MessageLevel::error) << "Error opening MRC map " << filename << "." << kNotLoading << '\n';
    return false;
  }

  // Read little-endian first.
  uint32_t wExt[3], wMode, wStart[3], wGrid[3], wCell[3], wAng[3], wCrs[3], wSym, wOrig[3];
  if (!readWords(in, wExt, 3) || !readWords(in, &wMode, 1) || !readWords(in, wStart, 3) ||
      !readWords(in, wGrid, 3) || !readWords(in, wCell, 3) || !readWords(in, wAng, 3) ||
      !readWords(in, wCrs, 3)) {
    detail::Message(MessageLevel::error) << "Improperly formatted line in MRC map." << kNotLoading << '\n';
    return false;
  }
  in.seekg(92, std::ios::beg);
  if (!readWords(in, &wSym, 1)) {
    detail::Message(MessageLevel::error, detail::Channel::out, false) << "Failed reading symmetry bytes record." << kNotLoading << "\n";
    return false;
  }
  in.seekg(196, std::ios::beg);
  if (!readWords(in, wOrig, 3)) {
    detail::Message(MessageLevel::error) << "Improperly formatted line in MRC map." << kNotLoading << '\n';
    return false;
  }
  in.seekg(208, std::ios::beg);
  char mapWord[3];
  if (!in.read(mapWord, 3) || std::memcmp(mapWord, "MAP", 3) != 0) {
    detail::Message(MessageLevel::error) << "'MAP' string missing, not a valid MRC map." << kNotLoading << '\n';
    return false;
  }

  detail::Message(MessageLevel::info) << "model: " << asInt(wMode) << '\n';

  h.bigEndian = false;
  if (asInt(wMode) != 2) {
    if (asInt(bswap32(wMode)) != 2) {
      detail::Message(MessageLevel::error) << "Non-real (32-bit float) data types are unsupported." << kNotLoading << '\n';
      return false;
    }
    h.bigEndian = true;
    for (int d = 0; d < 3; ++d) {
      wExt[d] = bswap32(wExt[d]);
      wStart[d] = bswap32(wStart[d]);
      wOrig[d] = bswap32(wOrig[d]);
      wGrid[d] = bswap32(wGrid[d]);
      wCell[d] = bswap32(wCell[d]);
      wAng[d] = bswap32(wAng[d]);
      wCrs[d] = bswap32(wCrs[d]);
    }
    wSym = bswap32(wSym);
  }

  for (int d = 0; d < 3; ++d) {
    h.ext[d] = asInt(wExt[d]);
    h.start[d] = asInt(wStart[d]);
    h.grid[d] = asInt(wGrid[d]);
    h.crs2xyz[d] = asInt(wCrs[d]);
    h.origin[d] = asFloat(wOrig[d]);
    map.cellDim[d] = asFloat(wCell[d]);
    map.cellAngles[d] = asFloat(wAng[d]);
  }
  h.nsymbt = asInt(wSym);
  const int* ext = h.ext;
  const std::vector<float>& cellDim = map.cellDim;
  const std::vector<float>& cellAngles = map.cellAngles;

  if (reso != 0)
    detail::Message(MessageLevel::info) << " Setting resolution to " << reso << "A" << '\n';
  else
    detail::Message(MessageLevel::info) << " Setting resolution to AUTO" << '\n';
  detail::Message(MessageLevel::info) << "          atom mask to " << map.atomMask << "A" << '\n';
  detail::Message(MessageLevel::info) << "            CA mask to " << map.caMask << "A" << '\n';
  detail::Message(MessageLevel::info) << " Read density map'" << filename << "'" << '\n';
  detail::Message(MessageLevel::info) << "     extent: " << ext[0] << " x " << ext[1] << " x " << ext[2] << '\n';
  detail::Message(MessageLevel::info) << "     origin: " << h.start[0] << " x " << h.start[1] << " x " << h.start[2] << '\n';
  detail::Message(MessageLevel::info) << "  altorigin: " << h.origin[0] << " x " << h.origin[1] << " x " << h.origin[2] << '\n';
  detail::Message(MessageLevel::info) << "       grid: " << h.grid[0] << " x " << h.grid[1] << " x " << h.grid[2] << '\n';
  detail::Message(MessageLevel::info) << "    celldim: " << cellDim[0] << " x " << cellDim[1] << " x " << cellDim[2] << '\n';
  detail::Message(MessageLevel::info) << " cellangles: " << cellAngles[0] << " x " << cellAngles[1] << " x "
            << cellAngles[2] << '\n';
  detail::Message(MessageLevel::info) << " crs2xyz: " << h.crs2xyz[0] << " x " << h.crs2xyz[1] << " x " << h.crs2xyz[2] << '\n';

  if (ext[0] < 1 || ext[1] < 1 || ext[2] < 1) {
    detail::Message(MessageLevel::error) << "Error, Invalid map extent " << ext[0] << " x " << ext[1] << " x " << ext[2]
              << "." << kNotLoading << '\n';
    return false;
  }
  if (h.nsymbt < 0) {
    detail::Message(MessageLevel::error) << "Error, Negative symmetry record size " << h.nsymbt << "." << kNotLoading << '\n';
    return false;
  }

  // Size check, all in 64 bits. A data block larger than any stream can hold counts as
  // a truncated file. The grid bound comes after it, or for a compressed map before it: such a map
  // beyond the bound is refused before its data are decompressed to learn the file size.
  const int64_t planePoints = (int64_t)ext[0] * ext[1];  // below 2^62
  const int64_t totalPoints =
      planePoints > (INT64_MAX / 4) / ext[2] ? INT64_MAX / 4 : planePoints * ext[2];
  const auto withinBound = [&] {
    if (totalPoints <= maxUnitCellGridPoints()) return true;
    detail::Message(MessageLevel::error) << "Error, Map of " << totalPoints << " points is too large." << kNotLoading << '\n';
    return false;
  };
  if (compressed && !withinBound()) return false;
  in.seekg(0, std::ios::end);
  const int64_t fileSize = (int64_t)in.tellg();
  const int64_t dataBytes = 4 * totalPoints;
  int64_t dataStart = fileSize < 0 ? -1 : fileSize - dataBytes;
  const int64_t expectedStart = 1024 + (int64_t)h.nsymbt;
  if (dataStart == expectedStart) {
    // the data follow the symmetry records, as the header says
  } else if (dataStart == 1024) {
    detail::Message(MessageLevel::warning) << "File contains bogus symmetry record.  Continuing." << '\n';
    h.nsymbt = 0;
  } else if (dataStart < 1024) {
    detail::Message(MessageLevel::error) << "File appears truncated and doesn't match header." << kNotLoading << '\n';
    return false;
  } else if (dataStart > 1048575) {
    detail::Message(MessageLevel::error) << "File is MUCH larger than expected and doesn't match header." << kNotLoading << '\n';
    detail::Message(MessageLevel::error) << dataStart << '\n';
    return false;
  } else {
    detail::Message(MessageLevel::warning) << "Warning,File is larger than expected and doesn't match header.  Reading anyway." << '\n';
    dataStart = expectedStart;
  }
  h.dataStart = dataStart;
  return compressed || withinBound();
}

// Reads the symmetry records that follow the header (or takes "X,  Y,  Z" when there are
// none) and sets symmOps and minMult from them.
bool readSymmetryRecords(std::istream& in, const MrcHeader& h, ElectronDensity& map) {
  std::vector<std::string> records;
  if (h.nsymbt != 0) {
    detail::Message(MessageLevel::info) << "Symmetry records found:" << '\n';
    in.clear();
    in.seekg(1024, std::ios::beg);
    char rec[80];
    for (int i = 0; i < h.nsymbt / 80; ++i) {
      if (!in.read(rec, 80)) {
        detail::Message(MessageLevel::error) << "Failed reading symmetry records." << kNotLoading << '\n';
        return false;
      }
      const char* end = static_cast<const char*>(std::memchr(rec, 0, 80));
      records.emplace_back(rec, end ? (std::size_t)(end - rec) : 80);
      detail::Message(MessageLevel::info) << records.back() << '\n';
    }
  } else {
    records.push_back("X,  Y,  Z");
  }
  map.initializeSymmOps(records);
  return true;
}

// Repairs zero interval counts and all-zero axis records, checks the unit-cell grid and that
// MAPC, MAPR, MAPS are a permutation, and sets xyz2crs.
bool checkGridAndAxes(MrcHeader& h) {
  int* grid = h.grid;
  const int* ext = h.ext;
  int* crs2xyz = h.crs2xyz;
  if (grid[0] == 0 && ext[0] > 0) {
    grid[0] = ext[0] - 1;
    detail::Message(MessageLevel::warning) << "Warning,Fixed X interval count.  Continuing." << '\n';
  }
  if (grid[1] == 0 && ext[1] > 0) {
    grid[1] = ext[1] - 1;
    detail::Message(MessageLevel::warning) << "Warning, Fixed Y interval count.  Continuing." << '\n';
  }
  if (grid[2] == 0 && ext[2] > 0) {
    grid[2] = ext[2] - 1;
    detail::Message(MessageLevel::warning) << "Warning, Fixed Z interval count.  Continuing." << '\n';
  }
  if (!detail::gridSizeWithin(grid[0], grid[1], grid[2], maxUnitCellGridPoints())) {
    detail::Message(MessageLevel::error) << "Error, Invalid unit cell grid " << grid[0] << " x " << grid[1] << " x "
              << grid[2] << "." << kNotLoading << '\n';
    return false;
  }

  if (crs2xyz[0] == 0 && crs2xyz[1] == 0 && crs2xyz[2] == 0) {
    detail::Message(MessageLevel::warning) << "Warning, All crs2xyz records are zero." << '\n';
    detail::Message(MessageLevel::warning) << "Warning, Setting crs2xyz to 1, 2, 3 and continuing." << '\n';
    crs2xyz[0] = 1;
    crs2xyz[1] = 2;
    crs2xyz[2] = 3;
  }
  int* xyz2crs = h.xyz2crs;
  for (int i = 0; i < 3; ++i) {
    if (crs2xyz[i] < 1 || crs2xyz[i] > 3 || xyz2crs[crs2xyz[i] - 1] != -1) {
      detail::Message(MessageLevel::error) << "Error, Invalid crs2xyz records " << crs2xyz[0] << " x " << crs2xyz[1]
                << " x " << crs2xyz[2] << "." << kNotLoading << '\n';
      return false;
    }
    xyz2crs[crs2xyz[i] - 1] = i;
  }
  return true;
}

// Reads the data block into density, dimensioned to the extents along x, y, z. Whole rows are
// read per block: in file order straight into the map's storage, otherwise through a buffer
// scattered by the axis permutation.
bool readData(std::istream& in, const MrcHeader& h, FArray3D<float>& density) {
  const int* ext = h.ext;
  const int* xyz2crs = h.xyz2crs;
  try {
    density.dimension(ext[xyz2crs[0]], ext[xyz2crs[1]], ext[xyz2crs[2]]);
  } catch (const std::bad_alloc&) {
    detail::Message(MessageLevel::error) << "Error, Not enough memory for the map." << kNotLoading << '\n';
    return false;
  }

  in.clear();
  in.seekg(h.dataStart, std::ios::beg);
  const bool fileOrder = xyz2crs[0] == 0 && xyz2crs[1] == 1 && xyz2crs[2] == 2;
  const int64_t rowBytes = 4 * (int64_t)ext[0];
  const int64_t totalRows = (int64_t)ext[1] * ext[2];
  const int64_t rowsPerBlock = std::max<int64_t>(1, kReadBlockBytes / rowBytes);
  std::vector<float> buffer;
  if (!fileOrder) buffer.resize((std::size_t)(std::min(rowsPerBlock, totalRows) * ext[0]));
  float* const store = density.data();
  // Strides of the column, row and section indices in the map's storage.
  int64_t stride[3];
  {
    const int64_t axisStride[3] = {1, (int64_t)density.u1(), (int64_t)density.u1() * density.u2()};
    for (int d = 0; d < 3; ++d) stride[xyz2crs[d]] = axisStride[d];
  }

  for (int64_t row0 = 0; row0 < totalRows; row0 += rowsPerBlock) {
    checkCancelled();
    const int64_t nRows = std::min(rowsPerBlock, totalRows - row0);
    if (in.eof()) {
      detail::Message(MessageLevel::error) << "Error, Unexpected end-of-file. Not loading map." << '\n';
      return false;
    }
    if (in.fail()) {
      detail::Message(MessageLevel::error) << "Error, Problem reading the file. Not loading map." << '\n';
      return false;
    }
    float* dst = fileOrder ? store + row0 * ext[0] : buffer.data();
    in.read(reinterpret_cast<char*>(dst), (std::streamsize)(nRows * rowBytes));
    const int64_t got = (int64_t)in.gcount();
    const int64_t fullRows = got / rowBytes;
    fixByteOrder(dst, (std::size_t)(fullRows * ext[0]), h.bigEndian);
    if (!fileOrder) {
      for (int64_t k = 0; k < fullRows; ++k) {
        const int64_t row = row0 + k;
        const int64_t r = row % ext[1], s = row / ext[1];
        float* out = store + r * stride[1] + s * stride[2];
        const float* src = buffer.data() + k * ext[0];
        for (int c = 0; c < ext[0]; ++c) out[c * stride[0]] = src[c];
      }
    }
    if (fullRows < nRows) {
      detail::Message(MessageLevel::error) << "Error reading data row. Not loading map." << '\n';
      return false;
    }
  }
  return true;
}

// Places the map in its cell: gridOrigin from the start indices (or from a usable Cartesian
// ORIGIN, all three components non-zero and inside +-10000), cellGrid, the cell matrices.
void placeInCell(const MrcHeader& h, ElectronDensity& map) {
  const int* xyz2crs = h.xyz2crs;
  const float* origin = h.origin;
  for (int d = 0; d < 3; ++d) {
    map.gridOrigin[d] = (float)h.start[xyz2crs[d]];
    map.cellGrid[d] = h.grid[d];
  }
  map.computeCrystParams();
  const std::vector<int>& cellGrid = map.cellGrid;
  detail::Message(MessageLevel::info) << " voxel vol.: "
            << map.cellVolume / (float)(cellGrid[0] * cellGrid[1] * cellGrid[2]) << '\n';

  if (origin[0] != 0 && origin[1] != 0 && origin[2] != 0 && origin[0] > -10000 &&
      origin[0] < 10000 && origin[1] > -10000 && origin[1] < 10000 && origin[2] > -10000 &&
      origin[2] < 10000) {
    std::vector<float>& gridOrigin = map.gridOrigin;
    for (int d = 0; d < 3; ++d) gridOrigin[d] = origin[xyz2crs[d]];
    std::vector<float> frac(3);
    MatrixTimesTransVector(map.cartToFrac, gridOrigin, frac);
    for (int d = 0; d < 3; ++d) gridOrigin[d] = (float)cellGrid[d] * frac[d];
    detail::Message(MessageLevel::info, detail::Channel::out, false) << "Using ALTERNATE origin\n";
    detail::Message(MessageLevel::info) << "     origin =" << gridOrigin[0] << " x " << gridOrigin[1] << " x "
              << gridOrigin[2] << '\n';
    map.useAltOrigin = true;
  } else {
    map.useAltOrigin = false;
  }
}

// The steps after the data: expansion to the unit cell, the forced voxel spacing, the
// resampling to gridSpacing, the values derived from the resolution, the cache reset.
bool finishLoad(ElectronDensity& map, float reso, float gridSpacing) {
  try {
    map.expandToUnitCell();

    detail::Message(MessageLevel::info) << "force: " << map.forceApix << '\n';
    if (map.forceApix > 1e-7) map.set_voxel_spacing({map.forceApix, map.forceApix, map.forceApix});

    if (gridSpacing > 1e-7) {
      map.resize(gridSpacing);
      detail::Message(MessageLevel::info) << "gridSpacing: " << gridSpacing << '\n';
    }
  } catch (const std::bad_alloc&) {
    detail::Message(MessageLevel::error) << "Error, Not enough memory for the map." << kNotLoading << '\n';
    return false;
  }

  detail::deriveResolutionValues(map, reso, true);

  map.density_change_trigger();
  map.isLoaded = true;
  return true;
}

// The load: header, symmetry records, grid and axes, data, placement, the steps after.
// `inflated` is the decompressing buffer under `in` for a compressed file (null for a plain one):
// once the data are read, the rest of its stream is checked before the map is placed.
bool loadMap(ElectronDensity& map, std::istream& in, const std::string& filename, float reso, float gridSpacing,
             detail::InflatingStreamBuf* inflated) {
  const bool compressed = inflated != nullptr;
  map.init();
  map.cellDim = {0, 0, 0};
  map.cellAngles = {0, 0, 0};

  MrcHeader header;
  if (!readHeader(in, filename, reso, map, header, compressed)) return false;
  if (!readSymmetryRecords(in, header, map)) return false;
  if (!checkGridAndAxes(header)) return false;
  if (!readData(in, header, map.density)) return false;
  if (inflated && !inflated->verifyRest()) return false;
  placeInCell(header, map);
  return finishLoad(map, reso, gridSpacing);
}

}  // namespace

bool ElectronDensity::readMRCandResize(std::string filename, float reso, float gridSpacing) {
  if (detail::InputFile(filename.c_str()).compressed()) {
    // gzip, told by its magic bytes: the same load over the decompressed bytes, decompressed block
    // by block. The largest file a map within the grid bound can have bounds the work.
    const std::uint64_t largest = 1024 + std::uint64_t(INT32_MAX) + 4 * std::uint64_t(maxUnitCellGridPoints()) +
                                  (std::uint64_t(1) << 20);
    detail::InflatingStreamBuf inflated(filename, largest);
    std::istream in(&inflated);
    return loadMap(*this, in, filename, reso, gridSpacing, &inflated);
  }
  std::ifstream in(filename.c_str(), std::ios::in | std::ios::binary);
  const bool ok = readMRCandResize(in, filename, reso, gridSpacing);
  in.close();
  return ok;
}

bool ElectronDensity::readMRCandResize(std::istream& in, std::string filename, float reso,
                                       float gridSpacing) {
  return loadMap(*this, in, filename, reso, gridSpacing, nullptr);
}

}  // namespace vornask
