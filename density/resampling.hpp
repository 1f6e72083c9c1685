// Fourier resampling of whole-cell density grids, and the grid-size and wrapping helpers.
#pragma once

#include <cstdint>
#include <vector>

#include "../arrays/farray.hpp"
#include "electron_density.hpp"
#include "grid_limits.hpp"

namespace vornask {

// ElectronDensity::resize(spacing) is declared with the class: it resamples a map that covers
// exactly its unit cell to the grid nearest to `spacing` A whose sizes are multiples of minMult
// with no prime factor above 19. It prints an error and changes nothing when the map does not
// cover the cell or when the new grid would be larger than maxResampleGridPoints().

// Largest size along one axis that findSampling returns.
constexpr int kMaxSamplingSize = 1 << 20;

// True when n has no prime factor above 19 (1 counts as true); false for n < 1.
bool factorsLTE19(int n);

// The multiple of mult nearest to target (halves rounded up), raised by mult until it has no
// prime factor above 19. target <= 0 gives mult; a first candidate below mult starts from mult.
// mult < 1 is taken as 1. Returns 0 when no such size up to kMaxSamplingSize exists.
int findSampling(float target, int mult);

// Remainder of a by b moved into [0, b) for b > 0.
int pos_mod(int a, int b);
float pos_mod(float a, float b);
double pos_mod(double a, double b);

// Resamples `in` onto dims[0] x dims[1] x dims[2] points by zero-padding or truncating its
// spectrum. Values scale by (input points) / (output points); equal sizes copy exactly.
// Sizes below 1, or a grid above maxResampleGridPoints(), print an error and leave `out` empty.
// Instantiated for <float, double>.
template <class S, class T>
void resample(const FArray3D<S>& in, FArray3D<T>& out, std::vector<int> dims);

}  // namespace vornask
