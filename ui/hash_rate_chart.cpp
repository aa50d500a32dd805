#include "ui/hash_rate_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// What a counter gained since the last reading; a counter lower than before belongs to a new
// run, which counted it from 0.
std::uint64_t gained(std::uint64_t now, std::uint64_t before) {
  return now >= before ? now - before : now;
}

std::uint32_t clamped(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
}

}  // namespace

void HashRateChart::observe(const ChartReading& reading) {
  if (!open) {
    open = true;
    open_at = counted_from = reading.seconds;
    ran = reading.running;
    last = reading;
    return;
  }
  attempts += gained(reading.attempts, last.attempts);
  accepted += gained(reading.accepted, last.accepted);
  refused += gained(reading.refused, last.refused);
  blocks += gained(reading.blocks, last.blocks);
  ran = ran || reading.running;
  last = reading;

  const double elapsed = reading.seconds - open_at;
  if (!(elapsed >= interval_seconds)) return;
  const double whole = std::floor(elapsed / interval_seconds);
  const std::size_t intervals =
      whole >= static_cast<double>(kChartSamples) ? kChartSamples : static_cast<std::size_t>(whole);
  ChartSample sample;
  // Across a stall, a miner that hashed nothing is shown as not mining.
  sample.mined = ran && (intervals == 1 || attempts > 0);
  // Over the time the attempts were counted in: from the reading that closed the last interval,
  // which may have come a little after the interval's start on the grid.
  sample.rate =
      sample.mined ? static_cast<double>(attempts) / (reading.seconds - counted_from) : 0.0;
  for (std::size_t k = 1; k < intervals; ++k) push(sample);
  sample.shares = clamped(accepted >= blocks ? accepted - blocks : 0);
  sample.refused = clamped(refused);
  sample.blocks = clamped(blocks);
  push(sample);

  open_at += whole * interval_seconds;
  counted_from = reading.seconds;
  // The closing reading belongs to the interval it closed: the next one counts from the next.
  ran = false;
  attempts = accepted = refused = blocks = 0;
}

void HashRateChart::push(const ChartSample& sample) {
  ring[next] = sample;
  next = (next + 1) % kChartSamples;
  count = std::min(count + 1, kChartSamples);
  ++closed_count;
}

std::vector<ChartSample> HashRateChart::samples() const {
  std::vector<ChartSample> out;
  out.reserve(count);
  for (std::size_t k = 0; k < count; ++k)
    out.push_back(ring[(next + kChartSamples - count + k) % kChartSamples]);
  return out;
}

ChartFigures HashRateChart::figures() const {
  ChartFigures figures;
  double sum = 0.0;
  int mined = 0;
  for (const ChartSample& sample : samples()) {
    if (!sample.mined) continue;
    sum += sample.rate;
    ++mined;
    figures.best = std::max(figures.best.value_or(sample.rate), sample.rate);
  }
  if (mined > 0) figures.average = sum / mined;
  if (count > 0 && ring[(next + kChartSamples - 1) % kChartSamples].mined)
    figures.current = ring[(next + kChartSamples - 1) % kChartSamples].rate;
  return figures;
}

double chart_interval_from_environment() {
  const char* text = std::getenv("KORDAN_CHART_SECONDS");
  if (text == nullptr) return kChartIntervalSeconds;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds >= 0.1 && seconds <= 600))
    return kChartIntervalSeconds;
  return seconds;
}

std::string chart_file_from_environment() {
  const char* path = std::getenv("KORDAN_CHART_FILE");
  return path == nullptr ? "" : path;
}

std::string chart_samples_text(const HashRateChart& chart) {
  std::string text;
  for (const ChartSample& sample : chart.samples()) {
    char line[96];
    std::snprintf(line, sizeof line, "%d %.0f %u %u %u\n", sample.mined ? 1 : 0, sample.rate,
                  sample.shares, sample.refused, sample.blocks);
    text += line;
  }
  return text;
}
