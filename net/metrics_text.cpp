/*
 * Appends metric families and their samples to one growing string, so a family call must come
 * before its samples. Label values are escaped on the way in; names and help text are written as
 * given.
 */
#include "net/metrics_text.h"

#include <cstdio>

namespace {

std::string labels_text(const MetricLabels& labels) {
  if (labels.empty()) return "";
  std::string text = "{";
  for (const auto& [name, value] : labels) {
    // A length above 1 means a label already follows the brace, so the comma goes only between
    // labels.
    if (text.size() > 1) text += ",";
    text += name + "=\"" + label_value(value) + "\"";
  }
  return text + "}";
}

}  // namespace

std::string label_value(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

void MetricsText::family(const std::string& name, const char* type, const std::string& help) {
  text += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void MetricsText::sample(const std::string& name, const MetricLabels& labels, double value) {
  char number[64];
  // Seventeen significant digits let a double be read back exactly; 0.1 is written as
  // 0.10000000000000001.
  std::snprintf(number, sizeof number, "%.17g", value);
  text += name + labels_text(labels) + " " + number + "\n";
}

void MetricsText::sample(const std::string& name, const MetricLabels& labels,
                         unsigned long long value) {
  // Integers skip the double overload, which would round counts above 2^53.
  text += name + labels_text(labels) + " " + std::to_string(value) + "\n";
}
