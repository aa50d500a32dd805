// The Prometheus text exposition format (0.0.4), which both the miner's and the devnet's /metrics
// answer in: families of samples, each family after its HELP and TYPE lines.
#pragma once
#include <string>
#include <utility>
#include <vector>

using MetricLabels = std::vector<std::pair<std::string, std::string>>;  // name, value

struct MetricsText {
  std::string text;

  // Starts a family: `type` is "counter" or "gauge"; `help` is one line.
  void family(const std::string& name, const char* type, const std::string& help);
  // One sample of the family just started. Label values may be any text (escaped here).
  void sample(const std::string& name, const MetricLabels& labels, double value);
  void sample(const std::string& name, const MetricLabels& labels, unsigned long long value);
};

// `text` as a label value between its quotes: backslash, double quote and line feed escaped.
std::string label_value(const std::string& text);

// The content type of the format.
inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";
