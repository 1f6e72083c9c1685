// Van der Waals radii, well depths and Lennard-Jones pair energies of protein atoms.
#include "vdw.hpp"

#include <cmath>
#include <iostream>
#include "../core/messages.hpp"

namespace vornask {

namespace {

// First character of the name, or 0 for an empty name (which matches no specific row).
char first(std::string const& name) { return name.empty() ? '\0' : name[0]; }

}  // namespace

// Only the first character counts, so "CA", "CB" and "CL" all give 1.8, and an empty name falls to
// the default 1.7.
float GetVdwRadius(std::string const& name) {
  switch (first(name)) {
    case 'H': return 1.0f;
    case 'C': return 1.8f;
    case 'N': return 1.65f;
    case 'O': return 1.4f;
    case 'S': return 1.85f;
    case 'P': return 1.9f;
    default: return 1.7f;
  }
}

std::pair<float, float> GetVdwRadiusx(std::string const& name) {
  switch (first(name)) {
    case 'H': return {1.0f, 0.0157f};
    case 'C': return {1.908f, 0.1094f};
    case 'N': return {1.824f, 0.17f};
    case 'O': return {1.6612f, 0.21f};
    case 'S': return {2.0f, 0.25f};
    case 'P': return {2.1f, 0.2f};
    default: return {1.908f, 0.086f};
  }
}

std::pair<float, float> GetVdwRadiusC(std::string const& name) {
  const char c = first(name);
  // The checks run in this order, so any name starting with H is taken before the whole-name
  // carbon tests, and a name such as "CB" matches none of them.
  if (c == 'H') return {0.2245f, -0.046f};
  if (name == "CA") return {2.275f, -0.02f};
  if (name == "C") return {2.0f, -0.11f};
  if (c == 'N') return {1.85f, -0.2f};
  if (c == 'O') return {1.7f, -0.12f};
  if (c == 'S') return {2.0f, -0.45f};
  if (c == 'P') return {2.15f, -0.585f};
  detail::Message(MessageLevel::error) << "error" << '\n';
  return {1.9924f, -0.07f};
}

// With d twice each radius and e its well depth, the coefficient products give sqrt(ea eb) (da
// db)^6 / r^12 - 2 sqrt(ea eb) (da db)^3 / r^6, whose minimum -sqrt(ea eb) lies at r = sqrt(da
// db); two carbons give -0.1094 at r = 3.816.
float GetVdwEg(std::string& a, std::string& b, float r) {
  const std::pair<float, float> pa = GetVdwRadiusx(a);
  const std::pair<float, float> pb = GetVdwRadiusx(b);
  const float da = 2.0f * pa.first, db = 2.0f * pb.first;
  const float Aa = static_cast<float>(std::sqrt(std::pow(double(da), 12) * pa.second));
  const float Ba = static_cast<float>(std::sqrt(std::pow(double(da), 6) * (2.0f * pa.second)));
  const float Ab = static_cast<float>(std::sqrt(std::pow(double(db), 12) * pb.second));
  const float Bb = static_cast<float>(std::sqrt(std::pow(double(db), 6) * (2.0f * pb.second)));
  const double e = (Aa * Ab) / std::pow(double(r), 12) - (Bb * Ba) / std::pow(double(r), 6);
  return static_cast<float>(e);
}

float GetVdwEgC(std::string& a, std::string& b, float r) {
  const std::pair<float, float> pa = GetVdwRadiusC(a);
  const std::pair<float, float> pb = GetVdwRadiusC(b);
  // Both well depths are negative, so their product and eps are positive; two N atoms give eps 0.2
  // and an energy of -0.2 at r = 3.7.
  const float eps = std::sqrt(pa.second * pb.second);
  const double x = (double(pa.first) + double(pb.first)) / double(r);
  const double e = (std::pow(x, 12) - 2.0 * std::pow(x, 6)) * eps;
  return static_cast<float>(e);
}

float GetVdwEg(float& a, float& b, float r) {
  // The energy is 0 at q = 1 and reaches its minimum of -1 at q = 2^(-1/6).
  const float q = a * b / r;
  const double qd = q;
  return static_cast<float>(4.0 * std::pow(qd, 12) - 4.0 * std::pow(qd, 6));
}

}  // namespace vornask
