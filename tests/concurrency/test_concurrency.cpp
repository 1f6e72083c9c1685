// Library calls made from several threads at once, each on its own objects and files, give the
// results of the same calls made one after another.
#include <gtest/gtest.h>

#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/threads.hpp"
#include "density/electron_density.hpp"
#include "structure/coord_records.hpp"
#include "structure/fragments.hpp"
#include "structure/pdb_reader.hpp"
#include "structure/pdb_writer.hpp"
#include "structure/pose_files.hpp"
#include "transforms/fourier.hpp"

using namespace vornask;
namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 3;

using cplx = std::complex<double>;

// The outcome of a workload as bytes, compared exactly.
class Bytes {
 public:
  template <class T>
  void raw(const T* p, std::size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    data_.insert(data_.end(), b, b + n * sizeof(T));
  }
  void num(double v) { raw(&v, 1); }
  void text(const std::string& s) {
    num((double)s.size());
    raw(s.data(), s.size());
  }
  template <class T, int R>
  void grid(const FArray<T, R>& a) {
    num((double)a.size());
    raw(a.data(), a.size());
  }
  void model(const Model& m) {
    for (const Chain& c : m.chains) {
      text(c.id);
      for (const Residue& r : c.residues) {
        num(r.num);
        text(r.icode + r.name);
        for (const Atom& a : r.atoms) {
          text(a.record + a.name + a.altloc);
          num(a.B);
          raw(a.xyz.data(), a.xyz.size());
        }
      }
    }
  }
  void file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    text(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  bool operator==(const Bytes& o) const { return data_ == o.data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<unsigned char> data_;
};

// Input files shared (read only) by every thread, and one scratch folder per slot.
class Concurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vornask_concurrency_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ElectronDensity ed;
    ed.density.dimension(32, 32, 32);
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (int z = 1; z <= 32; ++z)
      for (int y = 1; y <= 32; ++y)
        for (int x = 1; x <= 32; ++x)
          ed.density(x, y, z) = std::sin(0.3f * x) * std::cos(0.2f * y) + 0.05f * z + noise(gen);
    ed.cellGrid = {32, 32, 32};
    ed.cellDim = {64, 64, 64};
    ed.cellAngles = {90, 90, 90};
    ed.gridOrigin = {-16, -16, -16};
    ASSERT_TRUE(ed.writeMRC((dir_ / "map.mrc").string()));
    fs::copy_file(fs::path(VORNASK_TEST_DATA) / "pept.pdb", dir_ / "pept.pdb");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static fs::path slotDir(int slot) {
    const fs::path p = dir_ / ("slot" + std::to_string(slot));
    fs::create_directories(p);
    return p;
  }

  // Runs work(slot) for every slot one after another, then kRounds times on kThreads threads at
  // once, and expects every concurrent outcome to equal the sequential one of its slot.
  static void expectSameConcurrently(const std::function<Bytes(int)>& work) {
    std::vector<Bytes> expected;
    for (int s = 0; s < kThreads; ++s) expected.push_back(work(s));
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Bytes> got(kThreads);
      std::vector<std::thread> threads;
      for (int s = 0; s < kThreads; ++s) threads.emplace_back([&, s] { got[s] = work(s); });
      for (std::thread& t : threads) t.join();
      for (int s = 0; s < kThreads; ++s) {
        EXPECT_GT(expected[s].size(), 0u);
        EXPECT_TRUE(got[s] == expected[s]) << "slot " << s << ", round " << round;
      }
    }
  }

  static fs::path dir_;
};

fs::path Concurrency::dir_;

// Transforms of every rank and kind, with sizes that differ between slots so that every thread
// plans its own shapes.
Bytes fourierWork(int slot) {
  std::mt19937 gen(100 + slot);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  Bytes b;
  for (int rep = 0; rep < 4; ++rep) {
    const int n1 = 6 + slot + rep, n2 = 5 + 2 * rep, n3 = 9 - slot;
    FArray3D<float> f(n1, n2, n3);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = u(gen);
    FArray3D<cplx> spectrum, back;
    FArray3D<float> real;
    fourier::fft3(f, spectrum);
    fourier::ifft3(spectrum, real);
    fourier::fft3_dynamic(spectrum, back);
    fourier::ifft3(back, back);
    b.grid(spectrum);
    b.grid(real);
    b.grid(back);
    FArray2D<double> d(n1 + 1, n2);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = u(gen);
    FArray2D<cplx> s2;
    FArray2D<double> r2;
    fourier::fft2(d, s2);
    fourier::ifft2(s2, r2);
    b.grid(s2);
    b.grid(r2);
    FArray1D<cplx> c1(n1 * n3), s1;
    for (std::size_t i = 0; i < c1.size(); ++i) c1[i] = cplx(u(gen), u(gen));
    fourier::fft(c1, s1);
    fourier::ifft(s1, s1);
    b.grid(s1);
  }
  return b;
}

// A map load that resamples to a grid spacing of its slot (so to a grid shape of its own).
Bytes mapLoadWork(const fs::path& map, int slot) {
  ElectronDensity ed;
  Bytes b;
  b.num(ed.readMRCandResize(map.string(), 0.0f, 2.5f + 0.4f * slot));
  b.grid(ed.density);
  for (int d = 0; d < 3; ++d) b.num(ed.cellGrid[d]);
  b.num(ed.atomMask);
  return b;
}

// Model density of the peptide on the map's grid, with the mask smoothed.
Bytes modelDensityWork(const fs::path& map, const fs::path& pdb, int slot) {
  ElectronDensity ed;
  Bytes b;
  b.num(ed.readMRCandResize(map.string(), 0.0f, 0.0f));
  Model model;
  readpdbstructurex(pdb.c_str(), model);
  FArray3D<float> rhoC, mask;
  ed.calcRhoCy(model, 1.0f + 0.5f * slot, rhoC, mask, 0.0f, 600.0f, 0.0f);
  b.grid(rhoC);
  b.grid(mask);
  return b;
}

Bytes readersWork(const fs::path& pdb) {
  Bytes b;
  Model model;
  readpdbstructurex(pdb.c_str(), model);
  b.model(model);
  Model withH;
  readpdbstructure(pdb.c_str(), withH);
  b.model(withH);
  std::vector<poseCoord> pose;
  readPDBcoords(pdb.string(), pose);
  readPDBcoordss(pdb.string(), pose);
  for (const poseCoord& p : pose) {
    b.raw(p.xyz.data(), p.xyz.size());
    b.text(p.elt);
  }
  coordtype c;
  readcoordinatefrompdb(pdb.c_str(), c);
  b.raw(c.x.data(), c.x.size());
  for (const std::string& s : c.other) b.text(s);
  std::vector<fragcoord> frags;
  readfragment(pdb.string(), frags);
  b.num((double)frags.size());
  int header = 0;
  std::vector<std::vector<poseCoord>> models;
  readinitdat(pdb.string(), 20, header, models);
  b.num(header);
  b.num((double)models.size());
  return b;
}

// Every writer, into files of the slot's own folder.
Bytes writersWork(const fs::path& map, const fs::path& pdb, const fs::path& out) {
  Bytes b;
  Model model;
  readpdbstructurex(pdb.c_str(), model);
  writePDBStructure(nullptr, model, (out / "model.pdb").string());
  writePDBStructureyy(model, (out / "modelyy.pdb").string());
  b.file(out / "model.pdb");
  b.file(out / "modelyy.pdb");
  const fs::path tmpl = out / "template.pdb";
  fs::copy_file(pdb, tmpl, fs::copy_options::overwrite_existing);
  std::vector<poseCoord> pose;
  readPDBcoords(tmpl.string(), pose);
  for (poseCoord& p : pose) p.xyz[0] += 1.0f;
  writePDBcoords(tmpl.string(), pose);
  b.file(out / "template_out.pdb");
  coordtype c;
  readcoordinatefrompdb(pdb.c_str(), c);
  writePDB((out / "records.pdb").c_str(), c);
  b.file(out / "records.pdb");
  ElectronDensity ed;
  ed.readMRCandResize(map.string(), 0.0f, 0.0f);
  b.num(ed.writeMRC((out / "map.mrc").string()));
  b.file(out / "map.mrc");
  return b;
}

TEST_F(Concurrency, FourierTransforms) { expectSameConcurrently(fourierWork); }

TEST_F(Concurrency, MapLoadWithResampling) {
  expectSameConcurrently([](int slot) { return mapLoadWork(dir_ / "map.mrc", slot); });
}

TEST_F(Concurrency, ModelDensityWithSmoothedMask) {
  expectSameConcurrently([](int slot) { return modelDensityWork(dir_ / "map.mrc", dir_ / "pept.pdb", slot); });
}

// The same while every call also splits its work between three library threads.
TEST_F(Concurrency, ModelDensityOnLibraryThreads) {
  setThreads(3);
  expectSameConcurrently([](int slot) { return modelDensityWork(dir_ / "map.mrc", dir_ / "pept.pdb", slot); });
  setThreads(1);
}

TEST_F(Concurrency, Readers) {
  expectSameConcurrently([](int) { return readersWork(dir_ / "pept.pdb"); });
}

TEST_F(Concurrency, Writers) {
  expectSameConcurrently(
      [](int slot) { return writersWork(dir_ / "map.mrc", dir_ / "pept.pdb", slotDir(slot)); });
}

// Each slot runs a different kind of work, so that transforms, loads, simulations, reads and
// writes all overlap.
TEST_F(Concurrency, MixedWork) {
  expectSameConcurrently([](int slot) {
    const fs::path map = dir_ / "map.mrc", pdb = dir_ / "pept.pdb";
    switch (slot % 4) {
      case 0: return mapLoadWork(map, slot);
      case 1: return modelDensityWork(map, pdb, slot);
      case 2: return writersWork(map, pdb, slotDir(slot));
      default: return fourierWork(slot);
    }
  });
}

}  // namespace
