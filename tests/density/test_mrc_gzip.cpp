// gzip-compressed MRC maps load to exactly the map of the plain file, with the same messages;
// the grid bound refuses a map before its data are decompressed; damaged data fail the load.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "density/electron_density.hpp"
#include "density/grid_limits.hpp"
#include "density/mrc_reader.hpp"
#include "support/files.hpp"
#include "support/gzip_damage.hpp"

using namespace vornask;
using vk_test::gzipMember;

namespace {

const std::string kData = std::string(VORNASK_TEST_DATA) + "/density/";

// Writes through EXPECT_TRUE, so a failed write does not stop the test at once; it shows up later
// as a failed or differing load of the returned path.
std::string writeScratch(const std::string& name, const std::string& bytes) {
  const std::string path = vk_test::scratchPath(name);
  EXPECT_TRUE(vk_test::writeBytes(path, bytes.data(), bytes.size()));
  return path;
}

struct Load {
  bool ok;
  std::string out;
};

// Stdout capture starts before the read and is collected after it, so every message the load
// prints, including any on failure, ends up in `out` for exact comparison.
Load load(ElectronDensity& m, const std::string& path, float reso, float spacing) {
  testing::internal::CaptureStdout();
  const bool ok = m.readMRCandResize(path, reso, spacing);
  return {ok, testing::internal::GetCapturedStdout()};
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes just past the inserted text, so a replacement that itself contains `from`
  // is not matched again and the loop always ends.
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// The fields a load sets, compared exactly.
void expectSameMap(const ElectronDensity& a, const ElectronDensity& b, const std::string& what) {
  EXPECT_EQ(a.isLoaded, b.isLoaded) << what;
  EXPECT_EQ(a.cellDim, b.cellDim) << what;
  EXPECT_EQ(a.cellAngles, b.cellAngles) << what;
  EXPECT_EQ(a.cellGrid, b.cellGrid) << what;
  EXPECT_EQ(a.gridOrigin, b.gridOrigin) << what;
  EXPECT_EQ(a.useAltOrigin, b.useAltOrigin) << what;
  EXPECT_EQ(a.effectiveResolution, b.effectiveResolution) << what;
  EXPECT_EQ(a.atomMask, b.atomMask) << what;
  EXPECT_EQ(a.caMask, b.caMask) << what;
  // Equal sizes and equal u1 and u2 are checked first, so the memcmp below reads no further than
  // either buffer holds; u3 then follows from the size whenever u1 and u2 are nonzero.
  ASSERT_EQ(a.density.size(), b.density.size()) << what;
  ASSERT_EQ(a.density.u1(), b.density.u1()) << what;
  ASSERT_EQ(a.density.u2(), b.density.u2()) << what;
  // memcmp must not see the null data pointer of a map that did not load.
  if (a.density.size() > 0) {
    EXPECT_EQ(std::memcmp(a.density.data(), b.density.data(), a.density.size() * sizeof(float)), 0) << what;
  }
}

TEST(MrcGzip, CompressedMapsLoadExactlyAsThePlainFiles) {
  const char* files[] = {"le.mrc", "be.mrc", "permuted.mrc", "symmetry.mrc", "altorigin.mrc",
                         "bogus_nsymbt.mrc", "toolong.mrc", "truncated.mrc"};
  for (const char* f : files) {
    const std::string plain = kData + f;
    const std::string bytes = vk_test::readText(plain);
    ASSERT_FALSE(bytes.empty()) << f;
    const std::string one = writeScratch(std::string(f) + ".gz", gzipMember(bytes));
    // A second copy split into two gzip members at byte 700, which lies inside the 1024-byte
    // header, so the reader must carry on across a member boundary in the middle of the header.
    const std::string two = writeScratch(std::string(f) + ".2.gz",
                                         gzipMember(bytes.substr(0, 700)) + gzipMember(bytes.substr(700)));
    // Spacing 0 keeps the file's grid; 0.7 makes both loads resample, so the comparison also
    // covers the resized map.
    for (float spacing : {0.0f, 0.7f}) {
      ElectronDensity p;
      const Load lp = load(p, plain, 0.0f, spacing);
      for (const std::string& gz : {one, two}) {
        ElectronDensity g;
        const Load lg = load(g, gz, 0.0f, spacing);
        EXPECT_EQ(lg.ok, lp.ok) << f;
        // Messages name the file read, so the compressed path is swapped for the plain one before
        // the transcripts are compared.
        EXPECT_EQ(replaceAll(lg.out, gz, plain), lp.out) << f;
        expectSameMap(g, p, std::string(f) + (spacing > 0 ? " resampled" : ""));
      }
    }
  }
}

TEST(MrcGzip, TheGridBoundRefusesAMapBeforeItsDataAreDecompressed) {
  // A valid header declaring 16 x 16 x 16 points, 1 MiB of data, then a damaged member: reading
  // as far as the data or the end would meet the damage and say so.
  std::string header = vk_test::readText(kData + "le.mrc").substr(0, 1024);
  // The extents go at offset 0 and the unit cell grid at offset 28, so the map declares 16 x 16 x
  // 16 = 4096 points, above the bound of 1000 set below.
  const int32_t ext[3] = {16, 16, 16};
  std::memcpy(&header[0], ext, sizeof ext);
  std::memcpy(&header[28], ext, sizeof ext);
  std::string damaged = gzipMember(std::string(1 << 20, '\x01'));
  // The last 8 bytes of a gzip member are its CRC-32 and length; flipping one bit of the CRC
  // leaves the deflate data readable but makes the member's check fail.
  damaged[damaged.size() - 8] ^= 0x01;  // bad CRC
  // The zero member holds exactly 16384 bytes, the 4096 floats of data, so the damaged member is
  // all that follows the data.
  const std::string path = writeScratch("bound.mrc.gz", gzipMember(header) + gzipMember(std::string(16384, '\0')) + damaged);
  setMaxUnitCellGridPoints(1000);
  ElectronDensity m;
  const Load l = load(m, path, 0.0f, 0.0f);
  // The bound is restored right after the load, before any expectation, so later loads in this and
  // other tests see the default.
  setMaxUnitCellGridPoints(kDefaultMaxUnitCellGridPoints);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.out.find("Error, Map of 4096 points is too large."), std::string::npos) << l.out;
  // No decompression error in the transcript shows the refusal came before the reader went on to
  // the damaged member.
  EXPECT_EQ(l.out.find("error reading the compressed file"), std::string::npos) << l.out;
  // Within the bound the same file is read to its end, and the damage fails the load.
  ElectronDensity n;
  const Load l2 = load(n, path, 0.0f, 0.0f);
  EXPECT_FALSE(l2.ok);
  EXPECT_NE(l2.out.find("error reading the compressed file " + path + ": bad CRC"), std::string::npos) << l2.out;
}

TEST(MrcGzip, ATruncatedCompressedMapFailsTheLoad) {
  const std::string bytes = vk_test::readText(kData + "le.mrc");
  const std::string gz = gzipMember(bytes);
  // Dropping the last 10 bytes removes the 8-byte trailer and 2 bytes of deflate data, so the
  // stream ends early.
  const std::string path = writeScratch("cut.mrc.gz", gz.substr(0, gz.size() - 10));
  ElectronDensity m;
  const Load l = load(m, path, 0.0f, 0.0f);
  EXPECT_FALSE(l.ok);
  EXPECT_FALSE(m.isLoaded);
  EXPECT_NE(l.out.find("error reading the compressed file " + path + ": the compressed data ends"), std::string::npos)
      << l.out;
}

TEST(MrcGzip, DamageNearTheEndOfACompressedMapFailsTheLoad) {
  const std::string bytes = vk_test::readText(kData + "le.mrc");
  const std::string head = bytes.substr(0, bytes.size() / 2), tail = bytes.substr(bytes.size() / 2);
  for (const vk_test::TailDamage& d : vk_test::tailDamages()) {
    const std::string path = writeScratch("tail.mrc.gz", d.apply(head, tail));
    ElectronDensity m;
    const Load l = load(m, path, 0.0f, 0.0f);
    EXPECT_FALSE(l.ok) << d.name;
    EXPECT_FALSE(m.isLoaded) << d.name;
    EXPECT_NE(l.out.find("error reading the compressed file " + path + ": "), std::string::npos) << d.name << l.out;
    EXPECT_NE(l.out.find(d.reason), std::string::npos) << d.name << ": " << l.out;
  }
}

}  // namespace
