// A progress line on standard error for long runs.
#include "progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace vornask {

ProgressLine::ProgressLine(bool force)
    : terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()), last_(start_) {
  enabled_ = force || terminal_;
}

double ProgressLine::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool ProgressLine::due() const {
  if (!enabled_) return false;
  const auto now = std::chrono::steady_clock::now();
  // Nothing is drawn in the first second; after that the first draw is immediate, and later ones
  // wait 0.25 s on a terminal or 5 s otherwise.
  return std::chrono::duration<double>(now - start_).count() >= 1.0 &&
         (!drawn_ || std::chrono::duration<double>(now - last_).count() >= (terminal_ ? 0.25 : 5.0));
}

void ProgressLine::show(const std::string& text, bool now) {
  // `now` skips the timing test but not the enabled check.
  if (!enabled_ || (!now && !due())) return;
  last_ = std::chrono::steady_clock::now();
  if (terminal_) {
    // The carriage return redraws over the old text; shorter text is padded to the previous width,
    // so 8 characters after 12 get 4 blanks.
    std::string line = "\r" + text;
    if (text.size() < width_) line.append(width_ - text.size(), ' ');
    std::fputs(line.c_str(), stderr);
  } else {
    // Off a terminal each draw is a line of its own.
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
  width_ = text.size();
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!drawn_) return;
  // On a terminal the text is overwritten with blanks and the cursor returned to the start of the
  // line; otherwise only the flush happens.
  if (terminal_) std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
  std::fflush(stderr);
  drawn_ = false;
}

std::string groupedCount(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count, itself included, is a multiple of 3:
    // for 1234567 that is at i = 1 (6 left) and i = 4, giving "1,234,567".
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string shortCount(double n) {
  char buf[32];
  // 2,100,000 gives "2.1M", 640,000 gives "640k", and anything below 10,000 is printed whole.
  if (n >= 1e6) std::snprintf(buf, sizeof buf, "%.1fM", n / 1e6);
  else if (n >= 1e4) std::snprintf(buf, sizeof buf, "%.0fk", n / 1e3);
  else std::snprintf(buf, sizeof buf, "%.0f", n);
  return buf;
}

std::string duration(double s) {
  char buf[48];
  if (!std::isfinite(s) || s < 0) return "?";
  // Rounding to whole seconds comes first, so 59.6 prints "1 min 00 s", and 3725 prints "1 h 02
  // min" with the seconds dropped.
  const long t = std::lround(s);
  if (t < 60) std::snprintf(buf, sizeof buf, "%ld s", t);
  else if (t < 3600) std::snprintf(buf, sizeof buf, "%ld min %02ld s", t / 60, t % 60);
  else std::snprintf(buf, sizeof buf, "%ld h %02ld min", t / 3600, (t % 3600) / 60);
  return buf;
}

}  // namespace vornask
