// Bond-geometry energies: angle ranges by residue class, counts of the two scorers, random bonds.
#include "backbone/bond_angle_energy.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "backbone/detail/tables.hpp"
#include "chains.hpp"
#include "geometry/random.hpp"

using namespace vornask;

namespace bbtab = vornask::detail::bbtab;

namespace {

// A chain whose stored angles are the centres of their rows and whose O=C-N angles are set to
// `ocn` degrees (the centre of the residue's row when negative).
std::vector<point3f> centredChain(const std::vector<int>& types, double ocn = -1.0) {
  const int n = static_cast<int>(types.size());
  std::vector<point3f> ch(n);
  for (int i = 0; i < n; ++i) {
    point3f& p = ch[i];
    p.aaIndex = static_cast<unsigned char>(types[i]);
    p.ang[0] = static_cast<float>(bbtab::angleRow(bbtab::kCaCN, types[i]).centre);
    p.ang[1] = static_cast<float>(bbtab::angleRow(bbtab::kCNCa, types[i]).centre);
    p.ang[2] = static_cast<float>(bbtab::angleRow(bbtab::kNCaC, types[i]).centre);
    // C of residue i at x = 10 i, O along +y, and N of residue i + 1 at the wanted O=C-N angle.
    p.c = setv(10.0f * i, 0.0f, 0.0f);
    p.o = setv(10.0f * i, 1.23f, 0.0f);
  }
  for (int i = 1; i < n; ++i) {
    const double a = (ocn < 0 ? bbtab::ocnRow(types[i]).centre : ocn) * 3.14159265358979 / 180.0;
    ch[i].n = setv(static_cast<float>(10.0 * (i - 1) + 1.33 * std::sin(a)), static_cast<float>(1.33 * std::cos(a)), 0.0f);
  }
  return ch;
}

std::vector<residueatoms> asRecords(const std::vector<point3f>& ch) {
  std::vector<residueatoms> r(ch.size());
  for (size_t i = 0; i < ch.size(); ++i) {
    for (int k = 0; k < 3; ++k) r[i].bondAngle[k] = ch[i].ang[k];
    const point3d* src[3] = {&ch[i].n, &ch[i].c, &ch[i].o};
    float* dst[3] = {r[i].bbN, r[i].bbC, r[i].bbO};
    for (int k = 0; k < 3; ++k) {
      dst[k][0] = src[k]->x;
      dst[k][1] = src[k]->y;
      dst[k][2] = src[k]->z;
    }
    r[i].typeIndex = ch[i].aaIndex;
  }
  return r;
}

}  // namespace

TEST(BondAngle, TableBoundsAreComputedFromCentreAndWidth) {
  EXPECT_DOUBLE_EQ(bbtab::angleRow(bbtab::kNCaC, 0).lower, 100.47);
  EXPECT_DOUBLE_EQ(bbtab::angleRow(bbtab::kNCaC, 5).upper, 122.85);
  EXPECT_DOUBLE_EQ(bbtab::angleRow(bbtab::kCNCa, 12).lower, 113.45);
  EXPECT_DOUBLE_EQ(bbtab::ocnRow(12).upper, 128.51);
  EXPECT_DOUBLE_EQ(bbtab::ocnRow(3).lower, 116.46);
  EXPECT_DOUBLE_EQ(bbtab::ocnRow(5).centre, 123.2);
}

TEST(BondAngle, CentredChainScoresZero) {
  std::vector<point3f> ch = centredChain({0, 5, 12, 3, 19, 5});
  float sum = -1.0f;
  EXPECT_EQ(Eenergybondangle(ch, 6, sum), 0);
  EXPECT_EQ(sum, 0.0f);
  std::vector<residueatoms> rec = asRecords(ch);
  EXPECT_EQ(fenergybondangle(rec, 6, 0.0, false), 0);
  EXPECT_EQ(fenergybondangle(rec, 6, 0.0, true), 0);
  std::vector<point3f> none;
  sum = 5.0f;
  EXPECT_EQ(Eenergybondangle(none, 3, sum), 0);  // n capped at the chain
  EXPECT_EQ(sum, 0.0f);
}

TEST(BondAngle, DeviationsByClassAndAtBounds) {
  struct Case {
    int type;
    float nCaC;
    double deviation;
  } cases[] = {
      {5, 123.0f, 0.15},   // glycine upper 122.85
      {0, 123.0f, 1.47},   // general upper 121.53
      {12, 123.0f, 0.76},  // proline upper 122.24
      {0, 99.0f, 1.47},    // general lower 100.47
      {5, 110.0f, 0.0},    // inside
  };
  for (const Case& c : cases) {
    std::vector<point3f> ch = centredChain({c.type});
    ch[0].ang[2] = c.nCaC;
    float sum = -1.0f;
    EXPECT_EQ(Eenergybondangle(ch, 1, sum), 0) << c.type;  // N-CA-C deviations are not counted
    EXPECT_NEAR(sum, c.deviation, 1e-5) << c.type;
    std::vector<residueatoms> rec = asRecords(ch);
    EXPECT_EQ(fenergybondangle(rec, 1, 0.0, false), c.deviation > 0 ? 1 : 0) << c.type;
  }
  // An angle equal to a bound is inside: glycine CA-C-N spans exactly 108.4 to 124.0.
  ASSERT_EQ(bbtab::angleRow(bbtab::kCaCN, 5).upper, 124.0);
  std::vector<point3f> ch = centredChain({0, 5});
  ch[1].ang[0] = 124.0f;
  float sum = -1.0f;
  Eenergybondangle(ch, 2, sum);
  EXPECT_EQ(sum, 0.0f);
  std::vector<residueatoms> rec = asRecords(ch);
  EXPECT_EQ(fenergybondangle(rec, 2, 0.0, false), 0);
  ch[1].ang[0] = 124.01f;
  Eenergybondangle(ch, 2, sum);
  EXPECT_NEAR(sum, 0.01, 1e-4);
}

TEST(BondAngle, OnlyCarbonylAnglesAreCountedByTheChainScorer) {
  // Residue 2 (general) has an O=C-N angle of 130 (upper 128.94); residue 3 a bad C-N-CA angle.
  std::vector<point3f> ch = centredChain({0, 0, 0, 0});
  const double a = 130.0 * 3.14159265358979 / 180.0;
  ch[2].n = setv(static_cast<float>(10.0 + 1.33 * std::sin(a)), static_cast<float>(1.33 * std::cos(a)), 0.0f);
  ch[3].ang[1] = 140.0f;  // upper 131.45
  float sum = 0.0f;
  EXPECT_EQ(Eenergybondangle(ch, 4, sum), 1);
  EXPECT_NEAR(sum, (130.0 - 128.94) + (140.0 - 131.45), 1e-3);
  std::vector<residueatoms> rec = asRecords(ch);
  EXPECT_EQ(fenergybondangle(rec, 4, 0.0, false), 2);
  EXPECT_EQ(fenergybondangle(rec, 4, 0.0, true), 2);
  // The O=C-N row follows the class of residue i: at 129 degrees the general (upper 128.94) and
  // proline (128.51) rows are exceeded, the glycine row (129.83) is not.
  const double b = 129.0 * 3.14159265358979 / 180.0;
  ch[2].n = setv(static_cast<float>(10.0 + 1.33 * std::sin(b)), static_cast<float>(1.33 * std::cos(b)), 0.0f);
  struct Case {
    int type;
    int count;
  } cases[] = {{0, 1}, {5, 0}, {12, 1}};
  for (const Case& c : cases) {
    std::vector<point3f> v = ch;
    v[2].aaIndex = static_cast<unsigned char>(c.type);
    v[2].ang[0] = static_cast<float>(bbtab::angleRow(bbtab::kCaCN, c.type).centre);
    v[2].ang[1] = static_cast<float>(bbtab::angleRow(bbtab::kCNCa, c.type).centre);
    v[2].ang[2] = static_cast<float>(bbtab::angleRow(bbtab::kNCaC, c.type).centre);
    EXPECT_EQ(Eenergybondangle(v, 4, sum), c.count) << c.type;
  }
}

TEST(GetBond, RandomDirectionOfTheGivenLength) {
  mtRNG.seed(5489);
  const double u = randf0and1(), w = randf0and1();
  mtRNG.seed(5489);
  float* v = get_bond(2.5f);
  // The polar angle comes from acos(1 - 2u), the azimuth from 6.2831852 w.
  EXPECT_NEAR(v[2], 2.5 * (1.0 - 2.0 * u), 1e-5);
  EXPECT_NEAR(std::atan2(v[1], v[0]), std::remainder(6.2831852 * w, 2 * 3.14159265358979), 1e-5);
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 2.5, 1e-5);
  delete[] v;
  // Over many draws the directions average out.
  double mz = 0.0, mx = 0.0;
  for (int k = 0; k < 4000; ++k) {
    float* b = get_bond(1.0f);
    mx += b[0];
    mz += b[2];
    delete[] b;
  }
  EXPECT_NEAR(mx / 4000, 0.0, 0.05);
  EXPECT_NEAR(mz / 4000, 0.0, 0.05);
}
