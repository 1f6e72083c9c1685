// Van der Waals radii and well depths of protein atoms, and Lennard-Jones pair energies.
#pragma once

#include <string>
#include <utility>

namespace vornask {

// Plain radius by first character: H 1.0, C 1.8, N 1.65, O 1.4, S 1.85, P 1.9, else 1.7.
float GetVdwRadius(std::string const& name);
// (radius, well depth) by first character: H, C, N, O, S, P, else (1.908, 0.086).
std::pair<float, float> GetVdwRadiusx(std::string const& name);
// (half minimum-energy distance, negative well depth): H by first character, then "CA" and "C"
// as whole names, then N, O, S, P by first character. Any other name, including any other
// carbon and the empty name, prints "error" and gives (1.9924, -0.07).
std::pair<float, float> GetVdwRadiusC(std::string const& name);

// Lennard-Jones energy of two atoms from the (radius, well depth) table at distance r.
float GetVdwEg(std::string& a, std::string& b, float r);
// Lennard-Jones energy from the half-distance table: its minimum, -sqrt(ea*eb), lies at r = ha + hb.
// The distance ratio (ha + hb) / r is formed in double.
float GetVdwEgC(std::string& a, std::string& b, float r);
// 4 q^12 - 4 q^6 with q = a*b/r (in single precision).
float GetVdwEg(float& a, float& b, float r);

}  // namespace vornask
