// The hash-rate chart at the foot of the mining panel: the last 15 minutes as a line, gaps where
// the miner did not run, marks for what was found, and the figures above it. A click on it opens
// the same chart at full size, with its scales, in a window of its own.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "ui/dashboard_ui.h"
#include "ui/widgets.h"

namespace {

const ImU32 kLineColour = IM_COL32(115, 190, 255, 255);
const ImU32 kShareColour = IM_COL32(77, 217, 77, 255);
const ImU32 kRefusedColour = IM_COL32(255, 153, 51, 255);
const ImU32 kBlockColour = IM_COL32(255, 215, 0, 255);
const ImU32 kFrameColour = IM_COL32(90, 100, 120, 255);
// Below this the small chart is not drawn: its marks would cover its line.
constexpr float kSmallestChartHeight = 24.0f;

std::string rate_text(const std::optional<double>& rate) {
  if (!rate) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", *rate);
  return text;
}

ChartReading reading_of(const MiningSnapshot& snap) {
  ChartReading reading;
  reading.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  reading.running = snap.running;
  reading.attempts = snap.attempts;
  reading.accepted = snap.accepted_shares;
  reading.refused = snap.solutions_stale + snap.rejected_shares;
  reading.blocks = snap.blocks_found;
  return reading;
}

// For tests and scripts: the samples go to KORDAN_CHART_FILE whenever one closes, replaced in
// one step so that a reader never sees half a list.
void write_chart_file(const HashRateChart& chart, const std::string& path) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << chart_samples_text(chart);
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(partial, path, ignored);
}

void draw_marks(ImDrawList* draw, float x, float top, float bottom, const ChartSample& sample) {
  if (sample.shares > 0) draw->AddCircleFilled(ImVec2(x, bottom - 3), 2.5f, kShareColour);
  if (sample.refused > 0) {
    const float y = bottom - 10;
    draw->AddLine(ImVec2(x - 3, y - 3), ImVec2(x + 3, y + 3), kRefusedColour, 1.5f);
    draw->AddLine(ImVec2(x - 3, y + 3), ImVec2(x + 3, y - 3), kRefusedColour, 1.5f);
  }
  if (sample.blocks > 0)
    draw->AddTriangleFilled(ImVec2(x, top + 8), ImVec2(x - 4, top + 1), ImVec2(x + 4, top + 1),
                            kBlockColour);
}

void tooltip_for(const ChartSample& sample, std::size_t age, double interval, bool small) {
  const int seconds = static_cast<int>(static_cast<double>(age + 1) * interval + 0.5);
  if (!sample.mined) {
    ImGui::SetTooltip("%dm%02ds ago: not mining", seconds / 60, seconds % 60);
    return;
  }
  ImGui::SetTooltip("%dm%02ds ago: %.0f H/s\naccepted shares %u, stale or rejected %u, blocks %u%s",
                    seconds / 60, seconds % 60, sample.rate, sample.shares, sample.refused,
                    sample.blocks, small ? "\n(click for a larger chart)" : "");
}

// One plot of the samples in the rectangle at `origin`, the newest at the right edge, a slot per
// interval of the 15 minutes; the item under it is an invisible button, so the caller can ask
// whether it was clicked. With `axes`, the rate and time scales are written along its edges.
void plot_samples(const HashRateChart& chart, const ChartFigures& figures, const char* id,
                  ImVec2 size, bool axes) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(id, size);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float axis_width = axes ? ImGui::CalcTextSize("000000 H/s").x + 6 : 0.0f;
  const float axis_height = axes ? ImGui::GetTextLineHeight() + 4 : 0.0f;
  const float left = origin.x + axis_width, top = origin.y, right = origin.x + size.x,
              bottom = origin.y + size.y - axis_height;
  const float width = right - left, height = bottom - top;
  draw->AddRect(ImVec2(left, top), ImVec2(right, bottom), kFrameColour);

  const std::vector<ChartSample> samples = chart.samples();
  const double scale = figures.best.value_or(0.0) > 0 ? *figures.best * 1.15 : 1.0;
  const float step = (width - 8) / static_cast<float>(kChartSamples - 1);
  const auto x_of = [&](std::size_t index) {
    return right - 4 - static_cast<float>(samples.size() - 1 - index) * step;
  };
  const auto y_of = [&](double rate) {
    return bottom - 14 - static_cast<float>(rate / scale) * (height - 24);
  };
  if (axes) {
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const float line = ImGui::GetTextLineHeight();
    for (double fraction : {0.0, 0.5, 1.0}) {
      const double rate = scale / 1.15 * fraction;
      char tick[32];
      std::snprintf(tick, sizeof tick, "%.0f H/s", rate);
      const float y = y_of(rate);
      draw->AddLine(ImVec2(left - 3, y), ImVec2(left, y), kFrameColour);
      draw->AddText(ImVec2(left - 5 - ImGui::CalcTextSize(tick).x, y - line / 2), text, tick);
    }
    const double span_minutes = chart.interval_seconds * (kChartSamples - 1) / 60.0;
    for (int part = 0; part <= 3; ++part) {
      const double minutes_ago = span_minutes * (3 - part) / 3.0;
      char tick[32];
      if (part == 3)
        std::snprintf(tick, sizeof tick, "now");
      else
        std::snprintf(tick, sizeof tick, "-%.0f min", minutes_ago);
      const float x = left + 4 + (width - 8) * static_cast<float>(part) / 3.0f;
      const float text_width = ImGui::CalcTextSize(tick).x;
      const float at = std::clamp(x - text_width / 2, left, right - text_width);
      draw->AddLine(ImVec2(x, bottom), ImVec2(x, bottom + 3), kFrameColour);
      draw->AddText(ImVec2(at, bottom + 3), text, tick);
    }
  }
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const ChartSample& sample = samples[k];
    const float thickness = axes ? 2.0f : 1.5f;
    if (sample.mined && k > 0 && samples[k - 1].mined)
      draw->AddLine(ImVec2(x_of(k - 1), y_of(samples[k - 1].rate)),
                    ImVec2(x_of(k), y_of(sample.rate)), kLineColour, thickness);
    else if (sample.mined && (k + 1 == samples.size() || !samples[k + 1].mined))
      draw->AddCircleFilled(ImVec2(x_of(k), y_of(sample.rate)), thickness, kLineColour);
    draw_marks(draw, x_of(k), top, bottom, sample);
  }
  if (samples.empty())
    draw->AddText(ImVec2(left + 6, top + 4), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                  "the first point comes after one interval");

  if (ImGui::IsItemHovered() && !samples.empty()) {
    const float mouse = ImGui::GetIO().MousePos.x;
    const float from_right = std::max(0.0f, right - 4 - mouse);
    const auto age = static_cast<std::size_t>(from_right / step + 0.5f);
    if (age < samples.size())
      tooltip_for(samples[samples.size() - 1 - age], age, chart.interval_seconds, !axes);
  }
}

void draw_chart_window(AppState& app, const ChartFigures& figures) {
  if (!app.chart_window_open) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(std::min(display.x - 40, 820.0f), 360), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImVec2(display.x / 2, display.y / 2), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  // Opaque: the waterfall moving behind would make the line hard to follow.
  ImGui::SetNextWindowBgAlpha(1.0f);
  if (ImGui::Begin("Hash rate, last 15 minutes", &app.chart_window_open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::Text("now %s  avg %s  best %s H/s", rate_text(figures.current).c_str(),
                rate_text(figures.average).c_str(), rate_text(figures.best).c_str());
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kShareColour), "o accepted share");
    ImGui::SameLine();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kRefusedColour), "x stale or rejected");
    ImGui::SameLine();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kBlockColour), "v block found");
    const ImVec2 room = ImGui::GetContentRegionAvail();
    plot_samples(app.hash_rate_chart, figures, "hash_rate_chart_large",
                 ImVec2(std::max(room.x, 120.0f), std::max(room.y, 80.0f)), true);
  }
  ImGui::End();
}

}  // namespace

void draw_hash_rate_chart(AppState& app, const MiningSnapshot& snap) {
  HashRateChart& chart = app.hash_rate_chart;
  const std::uint64_t closed_before = chart.closed();
  chart.observe(reading_of(snap));
  if (chart.closed() != closed_before && !app.chart_file.empty())
    write_chart_file(chart, app.chart_file);

  const ChartFigures figures = chart.figures();
  label("15 min:");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "Hash rate, a point per %.0f s. Green dots: accepted shares; orange crosses: stale or "
        "rejected; gold marks: blocks found. Click the chart to see it larger.",
        chart.interval_seconds);
  ImGui::SameLine();
  ImGui::Text("now %s  avg %s  best %s H/s", rate_text(figures.current).c_str(),
              rate_text(figures.average).c_str(), rate_text(figures.best).c_str());

  // The figures open the larger chart too: the small one gives up its room when the column
  // needs it (a long send status), rather than push the column into a scroll bar.
  if (ImGui::IsItemClicked()) app.chart_window_open = !app.chart_window_open;

  const float width = std::max(ImGui::GetContentRegionAvail().x, 60.0f);
  // The line under the chart keeps its room (the notifications box).
  const float room = ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing() - 4;
  if (room >= kSmallestChartHeight) {
    plot_samples(chart, figures, "hash_rate_chart", ImVec2(width, std::min(room, 120.0f)), false);
    if (ImGui::IsItemClicked()) app.chart_window_open = !app.chart_window_open;
  }
  draw_chart_window(app, figures);
}
