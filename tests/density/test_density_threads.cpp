// Model density, matchpose and the correlations give the same bits and messages with 1, 2 and 3 threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.hpp"
#include "core/threads.hpp"
#include "density/detail/voxel_scan.hpp"
#include "density/electron_density.hpp"
#include "structure/model.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pose_files.hpp"
#include "support/density_maps.hpp"

using namespace vornask;

namespace {

const int kThreadCounts[] = {2, 3};

// Restores one thread when a test ends, whatever it asserted.
struct OneThreadAfter {
  ~OneThreadAfter() { setThreads(1); }
};

Model readModel(const std::string& path) {
  Model m;
  readpdbstructurex(path.c_str(), m);
  return m;
}

// 1LCD model 1 (the Model with its hydrogens, the pose without) and its 4 A map, 40^3 voxels
// of 1.5 A.
struct Inputs {
  Model model;
  std::vector<poseCoord> pose;
  ElectronDensity map;
  // A triclinic cell holding part of the same atoms (the rest lies outside its box), with
  // periodic images for matchpose, and a patterned density.
  ElectronDensity skewed;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs s;
    s.model = readModel(std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb");
    readPDBcoords(std::string(VORNASK_EXAMPLES) + "/1LCD_model1.pdb", s.pose);
    const MessageSink old = setMessageSink(silentMessageSink());
    s.map.readMRCandResize(std::string(VORNASK_EXAMPLES) + "/1LCD_model1_4A.mrc", 0.0f, 0.0f);
    s.skewed.setupFromCell({38, 45, 41}, {80, 97, 108}, {36, 40, 34}, {0, 0, 0}, 3.0f);
    setMessageSink(old);
    for (std::size_t i = 0; i < s.skewed.density.size(); ++i)
      s.skewed.density[i] = (float)std::sin(0.37 * (double)i) + 0.2f * (float)(i % 7);
    return s;
  }();
  return in;
}

bool sameBits(const FArray3D<float>& a, const FArray3D<float>& b) {
  return a.u1() == b.u1() && a.u2() == b.u2() && a.u3() == b.u3() && a.size() > 0 &&
         std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What one run printed, line by line with its level, and the grids it made.
struct Outcome {
  std::vector<std::pair<MessageLevel, std::string>> messages;
  FArray3D<float> rhoC, mask;
};

template <class F>
Outcome run(int threadCount, F&& f) {
  setThreads(threadCount);
  Outcome r;
  const MessageSink old = setMessageSink(
      [&](MessageLevel level, const std::string& line) { r.messages.emplace_back(level, line); });
  f(r.rhoC, r.mask);
  setMessageSink(old);
  return r;
}

struct DensitySettings {
  const char* name;
  float blur, fixedMaskB, forceMask;
};

const DensitySettings kSettings[] = {
    {"plain", 0.0f, 0.0f, 0.0f},
    {"blurred mask", 1.5f, 0.0f, 0.0f},
    {"fixed mask B", 0.0f, 40.0f, 0.0f},
    {"forced mask, blurred", 2.0f, 0.0f, 2.5f},
};

// The plane classes of a split cover every plane exactly once, and from(z) is the first plane
// of its class at or after z.
TEST(DensityThreads, PlaneClassesPartitionThePlanes) {
  for (int nz : {1, 7, 40, 256})
    for (int stride : {1, 2, 3})
      for (int block : {1, 2, 8}) {
        std::vector<int> owners(nz + 1, 0), classOf(nz + 1, -1);
        for (int c = 0; c < stride; ++c)
          detail::PlaneClass{c, stride, block}.eachPlane(nz, 1, [&](std::size_t b, std::size_t) {
            ++owners[b + 1];
            classOf[b + 1] = c;
          });
        for (int z = 1; z <= nz; ++z) {
          ASSERT_EQ(owners[z], 1) << nz << " " << stride << " " << block << " plane " << z;
          for (int c = 0; c < stride; ++c) {
            int first = z;
            while (first <= nz && classOf[first] != c) ++first;
            if (first <= nz) {
              EXPECT_EQ(detail::PlaneClass({c, stride, block}).from(z), first);
            }
          }
        }
      }
}

// Every variant and setting, on the loaded map and on the triclinic cell.
TEST(DensityThreads, ModelDensityVariantsMatchOneThread) {
  OneThreadAfter reset;
  const Inputs& in = inputs();
  ASSERT_FALSE(in.pose.empty());
  ASSERT_EQ(in.map.density.size(), 64000u);
  for (const ElectronDensity* map : {&in.map, &in.skewed})
    for (const DensitySettings& s : kSettings)
      for (int variant = 0; variant < 3; ++variant) {
        auto compute = [&](FArray3D<float>& rho, FArray3D<float>& mask) {
          if (variant == 0)
            map->calcRhoC(in.pose, s.blur, rho, mask, s.fixedMaskB, 600.0f, s.forceMask);
          else if (variant == 1)
            map->calcRhoCx(in.model, s.blur, rho, mask, s.fixedMaskB, 600.0f, s.forceMask);
          else
            map->calcRhoCy(in.model, s.blur, rho, mask, s.fixedMaskB, 600.0f, s.forceMask);
        };
        const Outcome one = run(1, compute);
        for (int t : kThreadCounts) {
          SCOPED_TRACE(std::string(s.name) + ", variant " + std::to_string(variant) + ", " +
                       std::to_string(t) + " threads" + (map == &in.skewed ? ", triclinic" : ""));
          const Outcome many = run(t, compute);
          EXPECT_TRUE(sameBits(one.rhoC, many.rhoC));
          EXPECT_TRUE(sameBits(one.mask, many.mask));
          EXPECT_EQ(one.messages, many.messages);
        }
      }
}

// The messages themselves: the no-B line, the unknown elements, the per-atom progress of
// calcRhoCx in order and its end of line.
TEST(DensityThreads, MessagesComeInOneThreadOrder) {
  OneThreadAfter reset;
  const Inputs& in = inputs();
  for (int variant = 1; variant < 3; ++variant) {
    auto compute = [&](FArray3D<float>& rho, FArray3D<float>& mask) {
      if (variant == 1)
        in.map.calcRhoCx(in.model, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
      else
        in.map.calcRhoCy(in.model, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
    };
    const Outcome one = run(1, compute), three = run(3, compute);
    ASSERT_GE(one.messages.size(), 2u);
    EXPECT_EQ(one.messages.front().second, "Input pose has no nonzero B factors ... setting to baseline");
    EXPECT_EQ(one.messages, three.messages);
    if (variant == 1) {
      std::size_t progress = 0;
      for (const auto& m : three.messages)
        if (m.first == MessageLevel::progress && m.second.rfind("rho_calc ", 0) == 0) {
          EXPECT_EQ(m.second, "rho_calc " + std::to_string(progress) + " of ");
          ++progress;
        }
      std::size_t atoms = 0;
      for (const Chain& c : in.model.chains)
        for (const Residue& r : c.residues) atoms += r.atoms.size();
      EXPECT_EQ(progress, atoms);
    }
  }
}

// matchpose with the model split in two poses; on the triclinic cell the atoms lie across the
// cell's faces and reach their periodic images.
TEST(DensityThreads, MatchposeMatchesOneThread) {
  OneThreadAfter reset;
  const Inputs& in = inputs();
  const std::size_t half = in.pose.size() / 2;
  const std::vector<std::vector<poseCoord>> poses = {
      std::vector<poseCoord>(in.pose.begin(), in.pose.begin() + half),
      std::vector<poseCoord>(in.pose.begin() + half, in.pose.end())};
  for (const ElectronDensity* map : {&in.map, &in.skewed}) {
    setThreads(1);
    const float one = map->matchpose(poses);
    EXPECT_TRUE(std::isfinite(one));
    for (int t : kThreadCounts) {
      setThreads(t);
      const float many = map->matchpose(poses);
      EXPECT_TRUE(sameBits(one, many)) << one << " vs " << many << " with " << t << " threads";
    }
  }
}

// getRSCC and getRSCCX with a 0/1 mask, a smoothed mask and no mask.
TEST(DensityThreads, CorrelationsMatchOneThread) {
  OneThreadAfter reset;
  const Inputs& in = inputs();
  const MessageSink old = setMessageSink(silentMessageSink());
  FArray3D<float> rho, mask, soft, unused, none;
  in.map.calcRhoC(in.pose, 0.0f, rho, mask, 0.0f, 600.0f, 0.0f);
  in.map.calcRhoC(in.pose, 1.5f, unused, soft, 0.0f, 600.0f, 0.0f);
  setMessageSink(old);
  for (const FArray3D<float>* m : {&mask, &soft, &none}) {
    setThreads(1);
    const float plain = in.map.getRSCC(rho, *m), squared = in.map.getRSCCX(rho, *m);
    EXPECT_TRUE(plain > 0.5f && plain < 1.0f) << plain;
    EXPECT_TRUE(squared > 0.5f && squared < 1.0f) << squared;
    for (int t : kThreadCounts) {
      setThreads(t);
      EXPECT_TRUE(sameBits(plain, in.map.getRSCC(rho, *m))) << t << " threads";
      EXPECT_TRUE(sameBits(squared, in.map.getRSCCX(rho, *m))) << t << " threads";
    }
  }
}

}  // namespace
