// Gaussian functions and their table of exp(-i / 100).
#pragma once

namespace vornask {

// The exponent -(x - mu)^2 / (2 sigma^2) of a Gaussian of mean mu and standard deviation sigma:
// the difference and its square in float, the denominator (sigma + sigma) sigma and the quotient in
// double, rounded to float.
float squgaussian(float x, float sigma, float mu);
// expf of that exponent.
float expgaussian(float x, float sigma, float mu);
// The same Gaussian from the table: entry trunc(100 d) of expval, with d = (x - mu)^2 / (2 sigma^2)
// rounded to float, so the exponent goes in steps of 0.01; from d = 9.99 on, and for an exponent that
// is not a number (such as sigma = 0 with x = mu), the last entry.
float expgaussian2(float x, float sigma, float mu);
// expf(a / b), the quotient in float.
float expgaussianq(float a, float b);

// expval[i] = exp(-i / 100) rounded to seven decimals.
extern const float expval[1000];

}  // namespace vornask
