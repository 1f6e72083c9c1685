// Atom placement from internal coordinates and the twenty residue builders.
#include "sidechain/templates.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "backbone_fixture.hpp"

using namespace vornask;

namespace {

using sidechain_test::Backbone;
using sidechain_test::Point;

// Independent double-precision measures of the placed geometry.
double distance(const Point& p, const Point& q) {
  double s = 0;
  // Only the first three coordinates of each point are read.
  for (int i = 0; i < 3; ++i) s += (double(p[i]) - q[i]) * (double(p[i]) - q[i]);
  return std::sqrt(s);
}

double angleDeg(const Point& a, const Point& b, const Point& c) {
  double u[3], v[3], uv = 0, uu = 0, vv = 0;
  for (int i = 0; i < 3; ++i) {
    u[i] = double(a[i]) - b[i];
    v[i] = double(c[i]) - b[i];
    uv += u[i] * v[i];
    uu += u[i] * u[i];
    vv += v[i] * v[i];
  }
  // The angle at b between the legs to a and c, converted to degrees.
  return std::acos(uv / std::sqrt(uu * vv)) * 180.0 / M_PI;
}

// Torsion a-b-c-d in degrees, right-handed about b -> c.
double torsionDeg(const Point& a, const Point& b, const Point& c, const Point& d) {
  double b1[3], b2[3], b3[3];
  for (int i = 0; i < 3; ++i) {
    // Bond vectors a->b, b->c and c->d; the normals of the two planes come from their cross
    // products.
    b1[i] = double(b[i]) - a[i];
    b2[i] = double(c[i]) - b[i];
    b3[i] = double(d[i]) - c[i];
  }
  auto cross = [](const double* x, const double* y, double* out) {
    out[0] = x[1] * y[2] - x[2] * y[1];
    out[1] = x[2] * y[0] - x[0] * y[2];
    out[2] = x[0] * y[1] - x[1] * y[0];
  };
  double n1[3], n2[3];
  cross(b1, b2, n1);
  cross(b2, b3, n2);
  // The torsion is atan2(|b2| * (b1 · n2), n1 · n2), signed and in (-180, 180].
  const double len2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
  const double y = len2 * (b1[0] * n2[0] + b1[1] * n2[1] + b1[2] * n2[2]);
  const double x = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
  return std::atan2(y, x) * 180.0 / M_PI;
}

// Difference of two torsions on the circle, in [0, 180].
double torsionGap(double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); }

// Tolerances in ångström and degrees shared by every placement check.
constexpr double kLengthTol = 1e-3;
constexpr double kAngleTol = 0.05;

TEST(Placement, TorsionHelperFollowsTheLibrarySignConvention) {
  // These points gave +pi/2 from Points2Dihedral as well, so the helper and the library share one
  // sign.
  EXPECT_NEAR(torsionDeg({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}), 90.0, 1e-9);
  EXPECT_NEAR(torsionDeg({1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 1}), -90.0, 1e-9);
}

// Length, angle and torsion come out as asked over the whole circle, on both sides of +-180.
TEST(Placement, PlacesAtTheRequestedInternalCoordinates) {
  const Point a{21.554f, 34.953f, 27.691f}, b{21.835f, 36.306f, 28.144f}, c{21.947f, 37.322f, 27.0f};
  struct Row {
    float length, angle, torsion;
  };
  // Torsions include 180, -179.9, 270 and 359, on or past the ±180 seam, and lengths and angles
  // range far from typical bonds.
  const Row rows[] = {{1.52f, 109.5f, 122.686f}, {1.23f, 120.5f, -60.5f}, {1.0f, 30.0f, 0.0f},
                      {2.5f, 90.0f, 45.0f},      {1.4f, 150.0f, 180.0f},  {1.4f, 179.0f, -179.9f},
                      {1.33f, 60.0f, 359.0f},    {0.5f, 100.0f, -90.0f},  {1.8f, 5.0f, 270.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.length << " " << r.angle << " " << r.torsion);
    // d must lie at the given length from c, with angle b-c-d and torsion a-b-c-d.
    const Point d = calculateCoordinates(a, b, c, r.length, r.angle, r.torsion);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(distance(c, d), r.length, kLengthTol);
    EXPECT_NEAR(angleDeg(b, c, d), r.angle, kAngleTol);
    EXPECT_LT(torsionGap(torsionDeg(a, b, c, d), r.torsion), kAngleTol);
  }
}

TEST(Placement, EquivalentTorsionsGiveOnePoint) {
  const Point a{1.458f, 0, 0}, b{0, 0, 0}, c{-0.551f, 1.425f, 0};
  // Each pair names one angle: 273.1 - 360 = -86.9 and 360 - 360 = 0.
  const std::pair<float, float> pairs[] = {{180.0f, -180.0f}, {273.1f, -86.9f}, {0.0f, 360.0f}};
  for (const auto& [t1, t2] : pairs) {
    const Point p = calculateCoordinates(a, b, c, 1.5f, 115.0f, t1);
    const Point q = calculateCoordinates(a, b, c, 1.5f, 115.0f, t2);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], q[i], 1e-4) << t1 << " vs " << t2 << " axis " << i;
  }
}

TEST(Placement, ByValueVariantAndLongerPointsGiveTheSameResult) {
  const Point a{21.554f, 34.953f, 27.691f}, b{21.835f, 36.306f, 28.144f}, c{21.947f, 37.322f, 27.0f};
  const Point d = calculateCoordinates(a, b, c, 1.23f, 120.5403f, -60.0f);
  // The by-value variant must give bit-identical coordinates.
  EXPECT_EQ(calculateCoordinatesx(a, b, c, 1.23f, 120.5403f, -60.0f), d);
  // Only the first three coordinates of a reference are read.
  const Point a4{21.554f, 34.953f, 27.691f, 99.0f}, b4{21.835f, 36.306f, 28.144f, -5.0f},
      c4{21.947f, 37.322f, 27.0f, 1.0f};
  EXPECT_EQ(calculateCoordinates(a4, b4, c4, 1.23f, 120.5403f, -60.0f), d);
}

// A reference plane too thin for the torsion measure (it reports a degenerate normal and returns
// 2 pi) still gets the point right: the in-plane start point already sits at torsion zero.
TEST(Placement, NearlyCollinearReferencesStillPlaceCorrectly) {
  // a lies only 0.004 off the line through b and c.
  const Point a{2.0f, 0.004f, 0}, b{1.0f, 0, 0}, c{0, 0, 0};
  for (float torsion : {-120.0f, 0.0f, 75.0f, 180.0f}) {
    const Point d = calculateCoordinates(a, b, c, 1.5f, 110.0f, torsion);
    EXPECT_NEAR(distance(c, d), 1.5, kLengthTol);
    EXPECT_NEAR(angleDeg(b, c, d), 110.0, kAngleTol);
    EXPECT_LT(torsionGap(torsionDeg(a, b, c, d), torsion), kAngleTol) << torsion;
  }
}

TEST(Placement, CollinearReferencesGiveNonFiniteCoordinates) {
  const Point d = calculateCoordinates({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1.5f, 110.0f, 60.0f);
  ASSERT_EQ(d.size(), 3u);
  // A line defines no plane for the torsion, so at least one coordinate is expected to be
  // non-finite.
  EXPECT_FALSE(std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]));
}

// The expected table, transcribed with named references: every row is checked against the atoms
// the builder itself placed, so a wrong constant, reference, name or order shows.
struct Expected {
  // One placed atom: at length from c, with angle b-c-atom and torsion a-b-c-atom, in ångström and
  // degrees.
  const char* name;
  const char* a;
  const char* b;
  const char* c;
  double length, angle, torsion;
};
// A builder with its atoms in output order and the angle and torsion of its oxygen, which is
// placed 1.23 from C with N, CA and C as references.
struct Builder {
  const char* label;
  Rotm (*make)(Point, Point, Point);
  std::vector<Expected> atoms;
  double oAngle, oTorsion;
};

const std::vector<Builder>& builders() {
  // Built once on first use and shared by the builder tests.
  static const std::vector<Builder> table = {
      {"Gly", makeGly, {}, 120.5117, 180},
      {"Ala", makeAla, {{"CB", "N", "C", "CA", 1.52, 109.5, 122.686}}, 120.5, -60.5},
      {"Ser", makeSer,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.6618}, {"OG", "N", "CA", "CB", 1.417, 110.773, -63.3}},
       120.5, -60},
      {"Cys", makeCys,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.5037}, {"SG", "N", "CA", "CB", 1.808, 113.8169, -62.2}},
       120.5, -60},
      {"Val", makeVal,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 123.2347},
        {"CG1", "N", "CA", "CB", 1.527, 110.7, 177.2},
        {"CG2", "N", "CA", "CB", 1.527, 110.4, -63.3}},
       120.5686, -60},
      {"Thr", makeThr,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 123.0953},
        {"OG1", "N", "CA", "CB", 1.43, 109.18, -60.3},
        {"CG2", "N", "CA", "CB", 1.53, 111.13, 60}},
       120.5359, 120},
      {"Ile", makeIle,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 123.2347},
        {"CG1", "N", "CA", "CB", 1.527, 110.7, -61.6},
        {"CG2", "N", "CA", "CB", 1.527, 110.4, 59.7},
        {"CD1", "CA", "CB", "CG1", 1.52, 113.97, 169.8}},
       120.5403, -60},
      {"Leu", makeLeu,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.4948},
        {"CG", "N", "CA", "CB", 1.53, 116.1, -60.1},
        {"CD1", "CA", "CB", "CG", 1.524, 110.27, 174.9},
        {"CD2", "CA", "CB", "CG", 1.525, 110.58, 66.7}},
       120.4647, 120},
      {"Met", makeMet,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.6733},
        {"CG", "N", "CA", "CB", 1.52, 113.68, -64.4},
        {"SD", "CA", "CB", "CG", 1.81, 112.69, -179.6},
        {"CE", "CB", "CG", "SD", 1.79, 100.61, 70.1}},
       120.4816, 120},
      {"Pro", makePro,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 115.2975},
        {"CG", "N", "CA", "CB", 1.49, 104.21, 29.6},
        {"CD", "CA", "CB", "CG", 1.5, 105.03, -34.8}},
       120.2945, -45},
      {"Asp", makeAsp,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.82},
        {"CG", "N", "CA", "CB", 1.52, 113.06, -66.4},
        {"OD1", "CA", "CB", "CG", 1.25, 119.22, -46.7},
        {"OD2", "CA", "CB", "CG", 1.25, 118.208, 133.3}},
       120.51, 120},
      {"Asn", makeAsn,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 123.2254},
        {"CG", "N", "CA", "CB", 1.52, 112.62, -65.5},
        {"OD1", "CA", "CB", "CG", 1.23, 120.85, -58.3},
        {"ND2", "CA", "CB", "CG", 1.33, 116.48, 121.7}},
       120.4826, -60},
      {"Glu", makeGlu,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.8702},
        {"CG", "N", "CA", "CB", 1.52, 113.82, -63.8},
        {"CD", "CA", "CB", "CG", 1.52, 113.31, -179.8},
        {"OE1", "CB", "CG", "CD", 1.25, 119.02, -6.2},
        {"OE2", "CB", "CG", "CD", 1.25, 118.08, 173.8}},
       120.511, 120},
      {"Gln", makeGln,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.8134},
        {"CG", "N", "CA", "CB", 1.52, 113.75, -60.2},
        {"CD", "CA", "CB", "CG", 1.52, 112.78, -69.6},
        {"OE1", "CB", "CG", "CD", 1.24, 120.86, -50.5},
        {"NE2", "CB", "CG", "CD", 1.33, 116.5, 129.5}},
       120.5029, 120},
      {"Lys", makeLys,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.76},
        {"CG", "N", "CA", "CB", 1.52, 113.83, -64.5},
        {"CD", "CA", "CB", "CG", 1.52, 111.79, -178.1},
        {"CE", "CB", "CG", "CD", 1.46, 111.68, -179.6},
        {"NZ", "CG", "CD", "CE", 1.33, 124.79, 179.6}},
       120.54, 120},
      {"Arg", makeArg,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.76},
        {"CG", "N", "CA", "CB", 1.52, 113.83, -65.2},
        {"CD", "CA", "CB", "CG", 1.52, 111.79, -179.2},
        {"NE", "CB", "CG", "CD", 1.46, 111.68, -179.3},
        {"CZ", "CG", "CD", "NE", 1.33, 124.79, -178.7},
        {"NH1", "CD", "NE", "CZ", 1.33, 120.64, 0},
        {"NH2", "CD", "NE", "CZ", 1.33, 119.63, 180}},
       120.54, 120},
      {"His", makeHis,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.6711},
        {"CG", "N", "CA", "CB", 1.49, 113.74, -63.2},
        {"ND1", "CA", "CB", "CG", 1.38, 122.85, -75.7},
        {"CD2", "CA", "CB", "CG", 1.35, 130.61, 104.3},
        {"CE1", "CB", "CG", "ND1", 1.32, 108.5, 180},
        {"NE2", "CB", "CG", "CD2", 1.35, 108.5, 180}},
       120.4732, 120},
      {"Phe", makePhe,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.6054},
        {"CG", "N", "CA", "CB", 1.5, 113.85, -64.7},
        {"CD1", "CA", "CB", "CG", 1.39, 120, 93.3},
        {"CD2", "CA", "CB", "CG", 1.39, 120, -86.7},
        {"CE1", "CB", "CG", "CD1", 1.39, 120, 180},
        {"CE2", "CB", "CG", "CD2", 1.39, 120, 180},
        {"CZ", "CG", "CD1", "CE1", 1.39, 120, 0}},
       120.5316, 120},
      {"Tyr", makeTyr,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.6023},
        {"CG", "N", "CA", "CB", 1.51, 113.8, -64.3},
        {"CD1", "CA", "CB", "CG", 1.39, 120.98, 93.1},
        {"CD2", "CA", "CB", "CG", 1.39, 120.82, 273.1},
        {"CE1", "CB", "CG", "CD1", 1.39, 120, 180},
        {"CE2", "CB", "CG", "CD2", 1.39, 120, 180},
        {"CZ", "CG", "CD1", "CE1", 1.39, 120, 0},
        {"OH", "CD1", "CE1", "CZ", 1.39, 119.78, 180}},
       120.5434, 120},
      {"Trp", makeTrp,
       {{"CB", "N", "C", "CA", 1.52, 109.5, 122.611},
        {"CG", "N", "CA", "CB", 1.5, 114.1, -66.4},
        {"CD1", "CA", "CB", "CG", 1.37, 127.07, 96.3},
        {"CD2", "CA", "CB", "CG", 1.43, 126.66, -83.7},
        {"NE1", "CB", "CG", "CD1", 1.38, 108.5, 180},
        {"CE2", "CB", "CG", "CD2", 1.4, 108.5, 180},
        {"CE3", "CB", "CG", "CD2", 1.4, 133.83, 0},
        {"CZ2", "CG", "CD2", "CE2", 1.4, 120, 180},
        {"CZ3", "CG", "CD2", "CE3", 1.4, 120, 180},
        {"CH2", "CD2", "CE2", "CZ2", 1.4, 120, 0}},
       120.5117, 120},
  };
  return table;
}

// The textbook frame and the first residues of the real structure.
std::vector<Backbone> testBackbones() {
  // Up to three real residues are added, and the test below asserts exactly four backbones in all.
  std::vector<Backbone> out{sidechain_test::textbookBackbone()};
  const std::vector<Backbone> real = sidechain_test::fixtureBackbones();
  for (std::size_t i = 0; i < real.size() && i < 3; ++i) out.push_back(real[i]);
  return out;
}

void checkRow(const std::map<std::string, Point>& placed, const Point& d, const char* a, const char* b,
              const char* c, double length, double angle, double torsion) {
  // Every reference must be a backbone atom or placed in an earlier row, so the builder's order is
  // checked too.
  ASSERT_TRUE(placed.count(a) && placed.count(b) && placed.count(c)) << "reference not placed yet";
  const Point& pa = placed.at(a);
  const Point& pb = placed.at(b);
  const Point& pc = placed.at(c);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_NEAR(distance(pc, d), length, kLengthTol);
  EXPECT_NEAR(angleDeg(pb, pc, d), angle, kAngleTol);
  EXPECT_LT(torsionGap(torsionDeg(pa, pb, pc, d), torsion), kAngleTol)
      << "torsion " << torsionDeg(pa, pb, pc, d) << " expected " << torsion;
}

TEST(Builders, EveryAtomSitsAtItsOwnInternalCoordinates) {
  const std::vector<Backbone> backbones = testBackbones();
  ASSERT_EQ(backbones.size(), 4u) << "the fixture structure should give real backbones";
  for (const Backbone& bb : backbones) {
    for (const Builder& builder : builders()) {
      SCOPED_TRACE(std::string(builder.label) + " on " + bb.label);
      const Rotm r = builder.make(bb.n, bb.ca, bb.c);
      std::vector<std::string> expectedNames;
      for (const Expected& e : builder.atoms) expectedNames.emplace_back(e.name);
      // Names must come in the table's order, which is also the order of scxyz.
      ASSERT_EQ(r.scname, expectedNames);
      ASSERT_EQ(r.scxyz.size(), builder.atoms.size());

      // Backbone atoms seed the map; each checked atom is added after its row, for later rows to
      // use.
      std::map<std::string, Point> placed{{"N", bb.n}, {"CA", bb.ca}, {"C", bb.c}};
      for (std::size_t i = 0; i < builder.atoms.size(); ++i) {
        const Expected& e = builder.atoms[i];
        SCOPED_TRACE(e.name);
        checkRow(placed, r.scxyz[i], e.a, e.b, e.c, e.length, e.angle, e.torsion);
        placed[e.name] = r.scxyz[i];
      }
      SCOPED_TRACE("O");
      // The oxygen uses N, CA and C as references at 1.23 Å.
      checkRow(placed, r.o, "N", "CA", "C", 1.23, builder.oAngle, builder.oTorsion);
    }
  }
}

// The improper torsion N-C-CA-CB makes the L configuration: on real residues the built CB lands
// next to the deposited one, while its mirror image would lie about 2.4 A away.
TEST(Builders, BuiltBetaCarbonMatchesRealResidues) {
  int compared = 0;
  for (const Backbone& bb : sidechain_test::fixtureBackbones()) {
    // Residues without a deposited CB are skipped.
    if (bb.cb.size() != 3) continue;
    const Rotm r = makeAla(bb.n, bb.ca, bb.c);
    ASSERT_EQ(r.scxyz.size(), 1u);
    // The 0.3 Å tolerance lies far below the 2.4 Å a mirrored CB would show.
    EXPECT_LT(distance(r.scxyz[0], bb.cb), 0.3) << bb.label;
    ++compared;
  }
  // More than 50 real comparisons keep the test from passing on a structure with few CBs.
  EXPECT_GT(compared, 50);
}

TEST(Builders, GlycineHasOnlyTheOxygen) {
  const Backbone bb = sidechain_test::textbookBackbone();
  const Rotm r = makeGly(bb.n, bb.ca, bb.c);
  // Glycine places no side-chain atom, yet its oxygen is still built.
  EXPECT_TRUE(r.scxyz.empty());
  EXPECT_TRUE(r.scname.empty());
  EXPECT_EQ(r.o.size(), 3u);
}

}  // namespace
