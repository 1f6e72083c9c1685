// Rigid moves of structure records: group rotations and translations of poses and Rots.
#include "record_motion.hpp"

#include <cmath>

#include "../geometry/constants.hpp"
#include "../geometry/random.hpp"
#include "../geometry/rotations.hpp"

namespace vornask {

namespace {

using detail::AxisRotation;

void move(const AxisRotation& rot, Rot& r) {
  // Only the side-chain points and the n, ca, c and o lists move. The nineteen extra lists are
  // left as they are.
  for (std::vector<float>& q : r.scxyz) rot.move(q);
  rot.move(r.n);
  rot.move(r.ca);
  rot.move(r.c);
  rot.move(r.o);
}

void translate(const std::vector<float>& t, Rot& r) {
  for (std::vector<float>& q : r.scxyz) detail::translatePoint(t, q);
  detail::translatePoint(t, r.n);
  detail::translatePoint(t, r.ca);
  detail::translatePoint(t, r.c);
  detail::translatePoint(t, r.o);
}

}  // namespace

bool GroupRotationp(const std::vector<float>& s, const std::vector<float>& e, float angle,
                    std::vector<poseCoord>& poses) {
  AxisRotation rot;
  // When the rotation cannot be set, the poses are untouched and false is returned.
  if (!rot.set(s, e, angle)) return false;
  for (poseCoord& pc : poses) rot.move(pc.xyz);
  return true;
}

bool GroupRotationpid(const std::vector<float>& s, const std::vector<float>& e, float angle,
                      std::vector<poseCoord>& poses, int a, int b) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  // An empty or reversed range succeeds before any bounds check, so a = 5, b = 2 returns true
  // whatever the size.
  if (a >= b) return true;
  // b is an exclusive end, so b equal to poses.size() is allowed.
  if (a < 0 || static_cast<size_t>(b) > poses.size()) return detail::groupRangeError();
  for (int i = a; i < b; ++i) rot.move(poses[static_cast<size_t>(i)].xyz);
  return true;
}

bool GroupRotationpidx(const std::vector<float>& s, const std::vector<float>& e, float angle,
                       std::vector<std::vector<poseCoord>>& residues) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  // With a single residue, last is 0, so both exclusions apply to that residue.
  const size_t last = residues.empty() ? 0 : residues.size() - 1;
  for (size_t r = 0; r < residues.size(); ++r) {
    for (poseCoord& pc : residues[r]) {
      if (r == 0 && pc.elt == "N") continue;
      if (r == last && (pc.elt == "C" || pc.elt == "O")) continue;
      rot.move(pc.xyz);
    }
  }
  return true;
}

bool GroupRotationy(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  for (Rot& r : rots) move(rot, r);
  return true;
}

bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots,
                    int first) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  if (first < 0) return detail::groupRangeError();
  // A first at or past rots.size() moves nothing and still returns true.
  for (size_t i = static_cast<size_t>(first); i < rots.size(); ++i) move(rot, rots[i]);
  return true;
}

bool GroupRotationx(const std::vector<float>& s, const std::vector<float>& e, float angle, std::vector<Rot>& rots) {
  AxisRotation rot;
  if (!rot.set(s, e, angle)) return false;
  if (rots.empty()) return true;
  // Only the inner Rots move whole. With one Rot, front and back are the same, so its c, o and n
  // move but ca and the side chain stay. With two Rots, neither moves whole.
  for (size_t i = 1; i + 1 < rots.size(); ++i) move(rot, rots[i]);
  rot.move(rots.front().c);
  rot.move(rots.front().o);
  rot.move(rots.back().n);
  return true;
}

bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots) {
  // The translation must have exactly three components.
  if (t.size() != 3) return detail::groupTranslationError();
  for (Rot& r : rots) translate(t, r);
  return true;
}

bool GroupTranslationx(const std::vector<float>& t, std::vector<Rot>& rots, int first) {
  if (t.size() != 3 || first < 0) return detail::groupTranslationError();
  for (size_t i = static_cast<size_t>(first); i < rots.size(); ++i) translate(t, rots[i]);
  return true;
}

std::vector<poseCoord> rotatePDB(std::vector<poseCoord>& poses) {
  // Example: a = 0.5 gives cz 0, axis (-1, 0, 0) and theta 0, which is the identity. The endpoints
  // a = 0 and a = 1 give the z axis with angles -pi/2 and pi/2.
  const float a = RandomDoubleX(0.0, 1.0);
  // Axis and angle both follow from a: a one-parameter family of rotations.
  const float cz = 1.0f - 2.0f * a;
  // For a in [0, 1], cz lies in [-1, 1], so the square root's argument is not negative.
  const float sine = static_cast<float>(std::sqrt(1.0 - cz * cz));
  const float azimuth = 2.0f * kPi * a;
  const float axis[3] = {sine * std::cos(azimuth), sine * std::sin(azimuth), cz};
  const float theta = (2.0f * a - 1.0f) * (0.5f * kPi);
  // The right-handed rotation is the transpose of the RotationMatrixB block.
  float b[3][3];
  detail::rotationBlockB(axis, theta, b);
  // The input is copied and the copy rotated; poses itself is not changed. Points with fewer than
  // three coordinates are copied unmoved.
  std::vector<poseCoord> out(poses);
  for (poseCoord& pc : out) {
    std::vector<float>& p = pc.xyz;
    if (p.size() < 3) continue;
    const float x = p[0], y = p[1], z = p[2];
    // Multiplying by b[j][i] rather than b[i][j] applies the transpose of the block.
    p[0] = b[0][0] * x + b[1][0] * y + b[2][0] * z;
    p[1] = b[0][1] * x + b[1][1] * y + b[2][1] * z;
    p[2] = b[0][2] * x + b[1][2] * y + b[2][2] * z;
  }
  return out;
}

}  // namespace vornask
