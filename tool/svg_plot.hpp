// A self-contained SVG chart of values along chains: one panel per chain, residue number on the
// x axis, value on the y axis, points below a threshold marked.
#pragma once

#include <string>
#include <vector>

namespace vornask {

struct PlotPanel {
  std::string title;               // e.g. "chain A"
  std::vector<double> x;           // residue numbers
  std::vector<double> y;           // values; NaN for a residue without one
  std::vector<std::string> label;  // tooltip of each point
};

struct PlotStyle {
  std::string title;
  std::string yLabel = "correlation";
  double yMax = 1.0;        // the y axis runs from min(0, lowest value) to yMax
  double poorBelow = 0.5;   // points below are drawn red, with a dashed line at the threshold
};

// The SVG text: every point a <circle> (class "ok", "poor", or "nodata" for NaN values, drawn
// hollow on the x axis) with a <title> tooltip, consecutive residue numbers joined by a line.
std::string correlationPlotSvg(const std::vector<PlotPanel>& panels, const PlotStyle& style);

// Writes the SVG to `path`; false with the reason when it cannot be written whole.
bool writeCorrelationPlot(const std::string& path, const std::vector<PlotPanel>& panels,
                          const PlotStyle& style, std::string& reason);

}  // namespace vornask
