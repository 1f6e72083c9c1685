// Many structure files read on threads: each file's models prepared on its reading thread, then
// handed on in path order; a failed file is handed on without being prepared.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "structure/checked_reading.hpp"
#include "support/files.hpp"

using namespace vornask;

namespace {

TEST(ReadStructureFilesInOrder, PreparesOnTheReadingThreadsAndHandsOnInOrder) {
  const std::string data = VORNASK_TEST_DATA;
  const std::string missing = vk_test::writeTemp("gone.pdb", {}) + ".absent";
  const std::vector<std::string> paths = {data + "/1A8O.pdb", data + "/pept.pdb", missing, data + "/1LCD.pdb",
                                          data + "/2BEG.pdb"};
  for (const int threads : {1, 2, 3}) {
    SCOPED_TRACE(threads);
    std::mutex m;
    std::vector<std::size_t> prepared, used;
    std::vector<std::thread::id> preparers;
    std::vector<std::size_t> chainsSeen;
    readStructureFilesInOrder(
        paths, ReadOptions(), false, threads,
        [&](std::size_t f, bool ok, std::vector<Model>& models, const std::string& reason) {
          used.push_back(f);
          EXPECT_EQ(ok, f != 2) << f;
          if (!ok) {
            EXPECT_FALSE(reason.empty());
            return true;
          }
          // What prepare left of the file's one model: its chains dropped.
          EXPECT_EQ(models.size(), 1u);
          if (models.size() == 1) {
            EXPECT_TRUE(models[0].chains.empty());
          }
          return true;
        },
        [&](std::size_t f, std::vector<Model>& models) {
          std::lock_guard<std::mutex> lock(m);
          prepared.push_back(f);
          preparers.push_back(std::this_thread::get_id());
          chainsSeen.push_back(models.empty() ? 0 : models[0].chains.size());
          for (Model& model : models) model.chains.clear();
        });
    EXPECT_EQ(used, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    std::vector<std::size_t> sorted = prepared;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::size_t>{0, 1, 3, 4}));  // never the file that failed
    for (std::size_t chains : chainsSeen) EXPECT_GT(chains, 0u);
    if (threads > 1) {
      for (const std::thread::id& id : preparers) EXPECT_NE(id, std::this_thread::get_id());
    }
  }
}

}  // namespace
