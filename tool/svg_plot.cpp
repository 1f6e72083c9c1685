// A self-contained SVG chart of values along chains, one panel per chain.
#include "svg_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../core/utf8.hpp"
#include "../structure/atomic_file.hpp"

namespace vornask {

namespace {

// Layout in SVG user units. Panel k starts kTop + k * (kPanelHeight + kGap) down. kPlotHeight
// leaves 60 of each panel outside the plot: 20 above for the panel title and 40 below for the x
// labels (bottom + 14) and the axis caption (bottom + 30).
constexpr double kWidth = 900, kPanelHeight = 220, kLeft = 60, kRight = 20, kTop = 40, kGap = 30;
constexpr double kPlotHeight = kPanelHeight - 60;

// Text for SVG: markup characters escaped, control characters left out (XML 1.0 allows none
// but tab and newline), bytes that are not UTF-8 replaced by U+FFFD.
std::string escapeXml(const std::string& text) {
  // Validating first means the byte loop below sees only well-formed UTF-8. Multibyte bytes are
  // all at least 0x80, so they pass the control-character test unchanged.
  const std::string s = toValidUtf8(text);
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters are not allowed in XML 1.0 text.
        if ((unsigned char)c >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

std::string num(double v) {
  char buf[32];
  // Fixed two decimals for every coordinate, e.g. 3.14159 becomes "3.14".
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most about `count` ticks.
double tickStep(double span, int count) {
  // The test !(span > 0) catches zero, negative and NaN spans. Example: span 250 with count 12
  // gives raw 20.83 and p 10; 10 and 20 fall short, so 50 is returned. The floor of 1 keeps ticks
  // on whole residue numbers, since labels are printed as integers.
  if (!(span > 0)) return 1;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * p >= raw) return std::max(1.0, m * p);
  return std::max(1.0, 10 * p);
}

}  // namespace

std::string correlationPlotSvg(const std::vector<PlotPanel>& panels, const PlotStyle& style) {
  // The minimum starts at 0, only goes down, rounds down to a tenth and ignores non-finite values:
  // a lowest value of -0.23 gives floor(-2.3) / 10 = -0.3.
  double yMin = 0;
  for (const PlotPanel& p : panels)
    for (double v : p.y)
      if (std::isfinite(v)) yMin = std::min(yMin, std::floor(v * 10) / 10);
  // Keeps the span at least 0.1, so Y never divides by zero even when style.yMax is at or below
  // yMin.
  const double yMax = std::max(style.yMax, yMin + 0.1);
  // One slot per panel; with no panels the SVG holds only the chart title.
  const double height = kTop + panels.size() * (kPanelHeight + kGap);
  std::string s;
  s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" + num(height) +
       "\" viewBox=\"0 0 " + num(kWidth) + " " + num(height) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  s += "<style>.ok{fill:#1f77b4}.poor{fill:#d62728}.nodata{fill:none;stroke:#999}"
       ".trace{fill:none;stroke:#1f77b4;stroke-width:1;opacity:0.5}.axis{stroke:#333}"
       ".grid{stroke:#ddd}.threshold{stroke:#d62728;stroke-dasharray:4 3}</style>\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + num(kWidth / 2) + "\" y=\"20\" text-anchor=\"middle\" font-size=\"14\">" +
       escapeXml(style.title) + "</text>\n";
  const double plotWidth = kWidth - kLeft - kRight;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const PlotPanel& p = panels[k];
    const double top = kTop + k * (kPanelHeight + kGap) + 20, bottom = top + kPlotHeight;
    double xMin = 0, xMax = 1;
    if (!p.x.empty()) {
      xMin = *std::min_element(p.x.begin(), p.x.end());
      xMax = *std::max_element(p.x.begin(), p.x.end());
    }
    // A span under 1 (one point, or all the same residue number) is widened to 1 so X never
    // divides by zero; a single residue 42 plots at kLeft.
    if (xMax - xMin < 1) xMax = xMin + 1;
    const auto X = [&](double x) { return kLeft + (x - xMin) / (xMax - xMin) * plotWidth; };
    const auto Y = [&](double y) { return bottom - (y - yMin) / (yMax - yMin) * kPlotHeight; };
    s += "<g class=\"panel\">\n<text x=\"" + num(kLeft) + "\" y=\"" + num(top - 6) + "\" font-size=\"12\">" +
         escapeXml(p.title) + "</text>\n";
    // Grid and y axis labels every 0.1 or 0.2.
    const double yStep = (yMax - yMin) > 1.01 ? 0.5 : 0.2;
    // Starts at the first step multiple at or above yMin. The 1e-9 slack keeps the top line
    // despite accumulated rounding. Example: yMin -0.3, yMax 1 gives step 0.5 and lines at -0, 0.5
    // and 1.
    for (double y = std::ceil(yMin / yStep) * yStep; y <= yMax + 1e-9; y += yStep) {
      s += "<line class=\"grid\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotWidth) + "\" y1=\"" +
           num(Y(y)) + "\" y2=\"" + num(Y(y)) + "\"/>\n";
      s += "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(Y(y) + 4) + "\" text-anchor=\"end\">" +
           num(std::fabs(y) < 1e-9 ? 0 : y).substr(0, 4) + "</text>\n";
    }
    const double xStep = tickStep(xMax - xMin, 12);
    for (double x = std::ceil(xMin / xStep) * xStep; x <= xMax + 1e-9; x += xStep)
      s += "<text x=\"" + num(X(x)) + "\" y=\"" + num(bottom + 14) + "\" text-anchor=\"middle\">" +
           std::to_string((long long)x) + "</text>\n";
    s += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotWidth) + "\" y1=\"" + num(bottom) +
         "\" y2=\"" + num(bottom) + "\"/>\n";
    s += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft) + "\" y1=\"" + num(top) + "\" y2=\"" +
         num(bottom) + "\"/>\n";
    s += "<text x=\"" + num(kLeft + plotWidth / 2) + "\" y=\"" + num(bottom + 30) +
         "\" text-anchor=\"middle\">residue number</text>\n";
    s += "<text transform=\"translate(14 " + num((top + bottom) / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
         escapeXml(style.yLabel) + "</text>\n";
    // The threshold line is drawn only strictly inside the axis range.
    if (style.poorBelow > yMin && style.poorBelow < yMax)
      s += "<line class=\"threshold\" x1=\"" + num(kLeft) + "\" x2=\"" + num(kLeft + plotWidth) + "\" y1=\"" +
           num(Y(style.poorBelow)) + "\" y2=\"" + num(Y(style.poorBelow)) + "\"/>\n";
    // The trace: runs of consecutive residue numbers with values.
    std::string run;
    std::size_t runPoints = 0;
    // A run of one point gets no polyline: it needs two points to draw a segment.
    const auto endRun = [&]() {
      if (runPoints > 1) s += "<polyline class=\"trace\" points=\"" + run + "\"/>\n";
      run.clear();
      runPoints = 0;
    };
    for (std::size_t i = 0; i < p.x.size(); ++i) {
      // A y vector shorter than x counts as missing values for the extra points.
      const bool ok = i < p.y.size() && std::isfinite(p.y[i]);
      // A run breaks at a missing value or where the residue number jumps by more than 1: x 10,
      // 11, 14 breaks before 14.
      if (!ok || (i > 0 && p.x[i] - p.x[i - 1] > 1)) endRun();
      if (!ok) continue;
      run += (runPoints ? " " : "") + num(X(p.x[i])) + "," + num(Y(p.y[i]));
      ++runPoints;
    }
    endRun();
    // Circles come after the polylines so the points are drawn over the trace.
    for (std::size_t i = 0; i < p.x.size(); ++i) {
      const double y = i < p.y.size() ? p.y[i] : NAN;
      const bool has = std::isfinite(y);
      const char* cls = !has ? "nodata" : (y < style.poorBelow ? "poor" : "ok");
      s += "<circle class=\"" + std::string(cls) + "\" cx=\"" + num(X(p.x[i])) + "\" cy=\"" +
           num(has ? Y(y) : bottom) + "\" r=\"" + (has ? "2.5" : "2") + "\"><title>" +
           escapeXml(i < p.label.size() ? p.label[i] : "") + "</title></circle>\n";
    }
    s += "</g>\n";
  }
  s += "</svg>\n";
  return s;
}

bool writeCorrelationPlot(const std::string& path, const std::vector<PlotPanel>& panels,
                          const PlotStyle& style, std::string& reason) {
  const std::string svg = correlationPlotSvg(panels, style);
  // Through a temporary file: an existing plot survives a failed write, and concurrent writers
  // never mix their bytes.
  detail::AtomicFile out(path);
  // Commit is attempted only after a whole write; `reason` is set only on failure and is left
  // untouched on success.
  if (out.write(svg.data(), svg.size()) && out.commit()) return true;
  reason = detail::errorText(out.error());
  return false;
}

}  // namespace vornask
