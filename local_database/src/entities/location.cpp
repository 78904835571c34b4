#include "local_database/entities/location.h"

#include <charconv>
#include <cmath>

namespace localdb {

namespace {
// A real as the map text writes it: shortest round-trip digits, always with a fraction
// part or an exponent ("2.0", "35.7", "1e+21").
std::string realText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const double magnitude = std::fabs(value);
  const bool exponent = magnitude != 0.0 && (magnitude >= 1e21 || magnitude < 1e-6);
  auto result = exponent ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                         : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (exponent) {
    // "1e+21", "1.5e-7": the exponent keeps its sign but no leading zeros.
    const auto e = text.find('e');
    std::size_t digits = e + 2;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    return text;
  }
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string optionalText(const std::optional<double>& value) { return value ? realText(*value) : "null"; }
}  // namespace

std::string Location::toString() const {
  return "{lat: " + optionalText(lat) + ", lng: " + optionalText(lng) + ", id: " + std::to_string(id) + "}";
}

}  // namespace localdb
