// The options that choose what a comparison measures.
#include "measure_options.hpp"

namespace vornask {

// Turns the word-form arguments into a fresh MeasureOptions: the measured selection always parses,
// the fit selection only when given, which also sets fit; a selection that fails prefixes the
// parser's reason with its flag and returns false.
bool measureOptionsOf(const MeasureArgs& a, MeasureOptions& opt, std::string& error) {
  opt = MeasureOptions();
  if (!parseSelection(a.atoms, opt.atoms, error)) {
    error = "--atoms: " + error;
    return false;
  }
  opt.match = a.match;
  opt.chains = a.chains;
  opt.divideByReference = a.divideByReference;
  opt.superpose = a.superpose;
  if (!a.fit.empty()) {
    if (!parseSelection(a.fit, opt.fitAtoms, error)) {
      error = "--fit: " + error;
      return false;
    }
    opt.fit = true;
  }
  return true;
}

}  // namespace vornask
