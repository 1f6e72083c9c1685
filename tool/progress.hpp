// A progress line on standard error for long runs: shown only on a terminal (or when forced),
// only once the run has taken a second, redrawn at most four times a second (a line every five
// seconds when standard error is not a terminal).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vornask {

class ProgressLine {
 public:
  // `force`: also when standard error is not a terminal.
  explicit ProgressLine(bool force);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Seconds since the line was made.
  double elapsed() const;
  // True when a call of show() now would draw.
  bool due() const;
  // Draws `text` in place of the previous one when due (or when `now`).
  void show(const std::string& text, bool now = false);
  // Clears the line (on a terminal) or ends it with a newline; nothing when nothing was drawn.
  void finish();

 private:
  bool enabled_, terminal_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
  std::size_t width_ = 0;
};

// "1,234,567".
std::string groupedCount(uint64_t n);
// "2.1M", "640k", "512".
std::string shortCount(double n);
// "42 s", "3 min 20 s", "2 h 05 min".
std::string duration(double seconds);

}  // namespace vornask
