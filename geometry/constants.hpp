// Mathematical constants shared by the whole library.
#pragma once

namespace vornask {

// The single-precision pi used by every degree/radian conversion of the library.
inline constexpr float kPi = 3.1415927f;
// The same value widened to double, for steps computed in double with the single-precision pi.
inline constexpr double kPiAsDouble = 3.1415927410125732;
// Pi in double precision, for the few steps that use the double value.
inline constexpr double kPiDouble = 3.141592653589793;
// Pi to eight digits, 3.1415926: the degree/radian factors of the side-chain placement and, doubled,
// the azimuth factor 6.2831852 of the random direction draws.
inline constexpr double kPiEightDigits = 3.1415926;

}  // namespace vornask
