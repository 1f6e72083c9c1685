// Bits of the public geometry routines on seeded inputs, to compare builds with different flags:
//   bits write FILE   writes every result's bits to FILE
//   bits check FILE   computes the same and reports each routine whose results differ from FILE
// The inputs are exact (integers scaled by powers of two), so they do not depend on the flags.
#ifdef VORNASK_IN_TREE
#include "geometry/point3.hpp"
#include "geometry/vector_algebra.hpp"
#else
#include <vornask/geometry/point3.hpp>
#include <vornask/geometry/vector_algebra.hpp>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vornask;

namespace {

// Records per routine; write and check both rely on it, since the file stores no counts and check
// reads exactly kCount records of each routine.
constexpr int kCount = 100000;

// One routine's results: its name, the fixed size of each record and all records back to back.
struct Results {
  std::string name;
  std::size_t recordBytes = 0;
  std::vector<unsigned char> bytes;
};

// One generator feeds every routine in turn, so each routine's inputs depend on all draws before
// it; reordering or adding routines changes later inputs and makes a written file stale.
std::uint64_t state = 0x2545F4914F6CDD1Dull;

// A float in [-64, 64) with at most 24 significant bits: exact whatever the flags.
float nextFloat() {
  // A 64-bit linear congruential step; the unsigned arithmetic wraps modulo 2^64.
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  // state >> 40 keeps the top 24 bits, 0 to 2^24 - 1; subtracting 2^23 centres k in [-2^23, 2^23).
  const auto k = static_cast<std::int32_t>(state >> 40) - (1 << 23);
  // Dividing by 2^17 is exact: k = -8388608 gives -64 and k = 8388607 gives 64 - 2^-17.
  return static_cast<float>(k) / 131072.0f;
}

point3d nextPoint() {
  // The declarators are evaluated in order, so x, y and z take successive draws.
  const float x = nextFloat(), y = nextFloat(), z = nextFloat();
  return setv(x, y, z);
}

template <class T>
void put(Results& r, const T& v) {
  // Raw bytes make the comparison bit-exact: +0 and -0, or two NaNs with different bits, count as
  // different; files also compare only between hosts with the same byte order.
  const auto* p = reinterpret_cast<const unsigned char*>(&v);
  r.bytes.insert(r.bytes.end(), p, p + sizeof(T));
}

void putPoint(Results& r, point3d p) {
  put(r, p.x);
  put(r, p.y);
  put(r, p.z);
}

// Runs `f` kCount times; each call appends one record of `recordBytes` bytes.
template <class F>
Results run(const char* name, std::size_t recordBytes, F f) {
  Results r{name, recordBytes, {}};
  r.bytes.reserve(recordBytes * kCount);
  for (int i = 0; i < kCount; ++i) f(r);
  return r;
}

std::vector<float> asVector(point3d p) { return {p.x, p.y, p.z}; }

std::vector<Results> computeAll() {
  std::vector<Results> all;
  // Each lambda must append exactly the record size given to run, since check locates every record
  // by that size.
  all.push_back(run("prod", 12, [](Results& r) { const point3d a = nextPoint(), b = nextPoint(); putPoint(r, prod(a, b)); }));
  all.push_back(run("norm", 4, [](Results& r) { put(r, norm(nextPoint())); }));
  all.push_back(run("distance", 4, [](Results& r) { const point3d a = nextPoint(), b = nextPoint(); put(r, norm(minu(a, b))); }));
  all.push_back(run("dotv", 4, [](Results& r) { const point3d a = nextPoint(), b = nextPoint(); put(r, dotv(a, b)); }));
  all.push_back(run("unit", 12, [](Results& r) { putPoint(r, unit(nextPoint())); }));
  all.push_back(run("angv", 4, [](Results& r) { const point3d a = nextPoint(), b = nextPoint(); put(r, angv(a, b)); }));
  all.push_back(run("scalx", 12, [](Results& r) {
    const point3d a = nextPoint();
    putPoint(r, scalx(a, static_cast<double>(nextFloat()) / 3.0));
  }));
  // The cast fixes the record at 4 bytes whatever type maxnormal returns.
  all.push_back(run("maxnormal", 4, [](Results& r) { put(r, static_cast<std::int32_t>(maxnormal(nextPoint()))); }));
  all.push_back(run("mmat", 12, [](Results& r) {
    // Elements of a braced list are evaluated left to right, so q takes four successive draws;
    // q2rot then fills m.
    double q[4] = {nextFloat(), nextFloat(), nextFloat(), nextFloat()}, m[9];
    q2rot(q, m);
    putPoint(r, mmat(m, nextPoint()));
  }));
  all.push_back(run("phi float", 4, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint(), c = nextPoint(), d = nextPoint();
    put(r, phi(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z));
  }));
  all.push_back(run("phi double", 8, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint(), c = nextPoint(), d = nextPoint();
    put(r, phi(double(a.x), double(a.y), double(a.z), double(b.x), double(b.y), double(b.z), double(c.x),
               double(c.y), double(c.z), double(d.x), double(d.y), double(d.z)));
  }));
  all.push_back(run("tor2pos22", 12, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint(), c = nextPoint();
    // tor lies in [-4, 4); len and ang lie in [0, 4), since nextFloat() / 32 is in [-2, 2).
    const float tor = nextFloat() / 16.0f, len = nextFloat() / 32.0f + 2.0f, ang = nextFloat() / 32.0f + 2.0f;
    point3d d;
    tor2pos22(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, tor, len, ang, &d.x, &d.y, &d.z);
    putPoint(r, d);
  }));
  all.push_back(run("crossproduct", 12, [](Results& r) {
    std::vector<float> out(3);  // crossproduct writes three existing elements
    // Named first: the order in which a call's arguments are evaluated differs between compilers.
    const point3d a = nextPoint(), b = nextPoint();
    crossproduct(asVector(a), asVector(b), out);
    for (float v : out) put(r, v);
  }));
  all.push_back(run("Points2Distance", 4, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint();
    put(r, Points2Distance(asVector(a), asVector(b)));
  }));
  all.push_back(run("Points2Angle", 4, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint(), c = nextPoint();
    put(r, Points2Angle(asVector(a), asVector(b), asVector(c)));
  }));
  all.push_back(run("Points2Dihedral", 4, [](Results& r) {
    const point3d a = nextPoint(), b = nextPoint(), c = nextPoint(), d = nextPoint();
    put(r, Points2Dihedral(asVector(a), asVector(b), asVector(c), asVector(d)));
  }));
  return all;
}

// The file: per routine its name, a NUL, then every record's bytes (the sizes are fixed above).
bool writeAll(const std::vector<Results>& all, const char* path) {
  // Opening for writing truncates any existing file.
  std::ofstream out(path, std::ios::binary);
  for (const Results& r : all) {
    // Writing size + 1 bytes includes the NUL that ends c_str().
    out.write(r.name.c_str(), static_cast<std::streamsize>(r.name.size() + 1));
    out.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
  }
  // The stream is false if opening or any write failed.
  return static_cast<bool>(out);
}

int checkAll(const std::vector<Results>& all, const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file; a missing file gives an empty buffer, and the first routine is then
  // reported missing.
  const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t pos = 0;
  int failures = 0;
  for (const Results& r : all) {
    const std::size_t need = r.name.size() + 1 + r.bytes.size();
    // pos never passes file.size(), so the subtraction cannot wrap; comparing the NUL as well
    // keeps a name from matching a longer one that begins with it.
    if (file.size() - pos < need || std::memcmp(&file[pos], r.name.c_str(), r.name.size() + 1) != 0) {
      std::printf("%s: missing from %s\n", r.name.c_str(), path);
      // Later routines cannot be located once one is missing, so checking stops here.
      return 1;
    }
    const char* ref = &file[pos + r.name.size() + 1];
    int differ = 0;
    for (int i = 0; i < kCount; ++i)
      if (std::memcmp(ref + i * r.recordBytes, &r.bytes[i * r.recordBytes], r.recordBytes) != 0) ++differ;
    std::printf("%s: %d of %d results differ\n", r.name.c_str(), differ, kCount);
    // Counts routines with any difference, not differing records.
    failures += differ != 0;
    pos += need;
  }
  // Bytes left over mean the file holds routines or records this program does not produce.
  if (pos != file.size()) {
    std::printf("%s holds more than this program computes\n", path);
    return 1;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly two arguments, the first being write or check; anything else is a usage error with
  // status 2.
  if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
    std::fprintf(stderr, "usage: bits write|check FILE\n");
    return 2;
  }
  // Both modes compute the same sequence, so check reproduces exactly what write stored.
  const std::vector<Results> all = computeAll();
  if (std::strcmp(argv[1], "write") == 0) return writeAll(all, argv[2]) ? 0 : 1;
  return checkAll(all, argv[2]);
}
