// Shared by the fuzz harnesses: the readers take file paths, so each input is written to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace vornask;

namespace fuzz {

// A per-process scratch file in memory-backed storage when available.
inline std::string scratchPath(const char* tag) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/vornask_fuzz_" + tag + "_" + std::to_string(getpid());
}

inline bool writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return ok;
}

}  // namespace fuzz
