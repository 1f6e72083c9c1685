// A cancelled model density or pose match ends with the check's exception on the caller, and the
// calls after it (unhooked, or with a check that never throws) give the bits of an unhooked call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cancellation.hpp"
#include "core/messages.hpp"
#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "structure/pose_files.hpp"

using namespace vornask;

namespace {

// Thrown by the check on its third look; EXPECT_THROW expects exactly this type, so any other
// exception from the routines fails the test.
struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stop") {}
};

struct Inputs {
  std::vector<poseCoord> pose;
  ElectronDensity map;
};

// Built once and shared: the pose comes from the example PDB, the map is a 60 A cubic cell of 48
// voxels per axis, and setup messages are silenced. The voxel values repeat with period 13, (i %
// 13) * 0.1.
const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs s;
    readPDBcoords(std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb", s.pose);
    const MessageSink old = setMessageSink(silentMessageSink());
    s.map.setupFromCell({60, 60, 60}, {90, 90, 90}, {48, 48, 48}, {0, 0, 0}, 3.0f);
    setMessageSink(old);
    for (std::size_t i = 0; i < s.map.density.size(); ++i) s.map.density[i] = (float)(i % 13) * 0.1f;
    return s;
  }();
  return in;
}

// Joins the floats of both grids into one vector, so a single comparison covers rho and mask
// together.
std::vector<float> bitsOf(const FArray3D<float>& a, const FArray3D<float>& b) {
  std::vector<float> out(a.data(), a.data() + a.size());
  out.insert(out.end(), b.data(), b.data() + b.size());
  return out;
}

// Compares bytes, not values, so a -0 against 0 or a differing NaN counts as a mismatch.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(CancelledDensity, StopsOnTheCallerAndLeavesTheResultsAsUnhooked) {
  const Inputs& in = inputs();
  const MessageSink old = setMessageSink(silentMessageSink());
  struct Routine {
    const char* name;
    std::function<std::vector<float>()> run;
  };
  const Routine routines[] = {
      {"calcRhoC",
       [&] {
         FArray3D<float> rho, mask;
         in.map.calcRhoC(in.pose, 2.0f, rho, mask, 0.0f, 600.0f, 0.0f);
         return bitsOf(rho, mask);
       }},
      {"matchpose", [&] { return std::vector<float>{in.map.matchpose({in.pose})}; }},
  };
  for (int threads : {1, 2}) {
    setThreads(threads);
    for (const Routine& r : routines) {
      // Reference result from a run with no check installed.
      const std::vector<float> unhooked = r.run();
      int looks = 0;
      {
        // Counts every look and throws on the third. The routine must therefore look at least
        // three times, and with 2 threads the exception must still reach this caller.
        CancellationScope scope([&looks] {
          if (++looks == 3) throw Stop();
        });
        EXPECT_THROW(r.run(), Stop) << r.name << " threads " << threads;
      }
      // Exactly 3 means the routine stopped looking once the check threw.
      EXPECT_EQ(looks, 3) << r.name;
      // After the scope ends, a new run matches the reference bit for bit, so the cancelled run
      // left nothing behind in the map.
      EXPECT_TRUE(sameBits(r.run(), unhooked)) << r.name << " threads " << threads;
      int quietLooks = 0;
      {
        // A check that never throws must not change the result, and the routine must look more
        // than three times over a full run.
        CancellationScope scope([&quietLooks] { ++quietLooks; });
        EXPECT_TRUE(sameBits(r.run(), unhooked)) << r.name << " threads " << threads;
      }
      EXPECT_GT(quietLooks, 3) << r.name;
    }
  }
  setThreads(1);
  setMessageSink(old);
}
