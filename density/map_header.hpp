// The header of an MRC/CCP4 map file as the file has it, every field in its own byte order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vornask {

struct MapHeader {
  // Decided as the map reader decides it: MODE read little-endian, else byte-reversed.
  bool littleEndian = true;
  int32_t extent[3] = {0, 0, 0};      // NC, NR, NS
  int32_t mode = 0;
  int32_t start[3] = {0, 0, 0};       // NCSTART, NRSTART, NSSTART
  int32_t grid[3] = {0, 0, 0};        // NX, NY, NZ
  float cell[3] = {0, 0, 0};          // Å
  float angles[3] = {0, 0, 0};        // degrees
  int32_t axisOrder[3] = {0, 0, 0};   // MAPC, MAPR, MAPS
  float dmin = 0, dmax = 0, dmean = 0, rms = 0;
  int32_t spaceGroup = 0;
  int32_t symmetryBytes = 0;
  int32_t version = 0;
  float origin[3] = {0, 0, 0};
  std::string mapWord;                // bytes 209-212, printable characters only
  unsigned char machineStamp[4] = {0, 0, 0, 0};
  std::vector<std::string> labels;    // the NLABL labels (at most 10), trailing blanks removed
};

// Reads the 1024-byte header of the map at `path` (plain or gzip-compressed). False with the
// reason when the file cannot be read or is shorter than a header.
bool readMapHeader(const std::string& path, MapHeader& header, std::string& reason);

// The head of a map file as bytes: the 1024-byte header and the extended header the MRC reader
// skips (the NSYMBT bytes after the header; none when the file's size shows the count is bogus,
// with `bogusSymmetryBytes` set), plus the header's fields.
struct MapFileHead {
  MapHeader header;
  std::vector<unsigned char> headerBytes;    // 1024 bytes
  std::vector<unsigned char> extendedBytes;  // the symmetry records the data follows
  bool bogusSymmetryBytes = false;
};

// Reads the head of the map at `path` (plain or gzip-compressed) and places its data block as
// the MRC reader does. False with the reason when the file cannot be read, NSYMBT is negative or
// the file's size does not fit its header (a map the reader would refuse).
bool readMapFileHead(const std::string& path, MapFileHead& head, std::string& reason);

}  // namespace vornask
