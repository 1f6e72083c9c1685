// Writing a Model as PDB ATOM lines, and the buffered fixed-width text output of the PDB-style
// writers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "atomic_file.hpp"
#include "model.hpp"

namespace vornask {

namespace detail {

// Output file written through one buffer, drained when full and at close(). Fields are
// right-justified with blank fill to a minimum width and widen instead of being cut; numbers are
// formatted without heap allocation and give the same text as printf's %*d and %*.*f.
// The file replaces `path` only when close() succeeds (see detail::AtomicFile): a failed write
// leaves a previous file of that name as it was.
class TextOut {
 public:
  // Opens the output for `path`; ok() tells whether that worked. A failed output accepts every
  // call and writes nothing.
  explicit TextOut(const std::string& path);
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  bool ok() const { return file_.opened(); }
  void text(std::string_view s);
  void right(std::string_view s, int width);
  void integer(long long v, int width);
  // Fixed-point with `decimals` digits after the point (0-9).
  void fixed(double v, int decimals, int width);
  void newline() { put('\n'); }
  // Writes what is buffered, closes the file and puts it in place of `path`; false when some
  // write, the close or the replacement failed (then `path` is left as it was).
  bool close();
  // Prints "error to open the file".
  void reportOpenFailure() const;
  // "cannot write PATH: REASON" for the first failure (empty when there was none).
  std::string failure() const { return file_.failure(); }
  // close(); when that fails, prints "error to write the file" and a line naming the file and
  // the reason. True on success.
  bool closeOrReport();
  // Drops what was written: `path` is left as it was.
  void discard();

 private:
  void put(char c) {
    if (used_ == sizeof buf_) drain();
    buf_[used_++] = c;
  }
  void blanks(int n);
  void drain();

  detail::AtomicFile file_;
  bool closed_ = false;
  bool result_ = false;
  std::size_t used_ = 0;
  char buf_[1 << 16];
};

}  // namespace detail

// Writes one ATOM line per atom of the model, in model order, to "fin.pdb" in the working
// directory; `path` is not used. Atoms are renumbered from 1; the line is
// record, serial (5), name (5), altloc (1), three-letter residue name (3, blanks when the residue
// code is not a standard one), chain (2), residue number (4), insertion code (1), x (11.3),
// y (8.3), z (8.3). Fields too wide for their width widen the line. Coordinates missing from an
// atom are written as 0. Returns true when the whole file was written. An output that cannot be
// opened prints "error to open the file"; a failed write, close or replacement prints "error to
// write the file" and a line naming the file and the reason. A previous file of that name is
// left as it was by every failure.
bool writePDBStructure(const char* path, const Model& model);
// The same, to `filename`.
bool writePDBStructure(const char* path, const Model& model, std::string filename);
bool writePDBStructureyy(const Model& model, std::string filename);

}  // namespace vornask
