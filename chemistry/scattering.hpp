// X-ray scattering factors of the elements: one-Gaussian and four-Gaussian parameter tables.
#pragma once

#include <string>

namespace vornask {

// One-Gaussian scattering factor: width (square angstroms, added to a quarter of an atom's B
// factor by the density simulation) and amplitude weight.
struct OneGaussianScattering {
  float width = 3.0f;
  float weight = 0.0f;
};

// Four-Gaussian coefficients: f(s) = sum a[i] exp(-b[i] s^2) + c, s = sin(theta) / lambda.
struct KromerMann {
  float a[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float c = 0.0f;
};

// One-Gaussian parameters of an element given by its symbol ("C", "N", "O", "NA", "MG", "P", "S",
// "K", "CA", "FE", "CO", "NI", "ZN", "X"; keys are case-sensitive). The table is filled once, on
// the first call of the run, with parameter set T when that call passes set = true and set F
// otherwise; later calls use that set whatever they pass. An unknown symbol prints
// "Unknown atom <symbol>" and gives the "C" entry.
OneGaussianScattering get_A(std::string elt, bool set);

// Four-Gaussian coefficients of an element ("C", "N", "O", "F", "NA", "MG", "AL", "P", "S", "K",
// "FE", "X"); an unknown symbol prints "Unknown atom <symbol>" and gives the "C" entry.
KromerMann get_km(std::string elt);

}  // namespace vornask
