// The font families the editor offers: the side panel's list and the Qt family
// that shows each of inkpatch's family keys in the in-place field.
#pragma once

#include <QString>

#include <array>
#include <string>
#include <utility>

namespace orvanta::retoucher::detail {

// Key and label of each entry of the family list; the empty key keeps the
// document's own family.
inline constexpr std::array<std::pair<const char*, const char*>, 14> FAMILY_ITEMS = {{
    {"", "Как в документе"},
    {"serif", "Times New Roman"},
    {"sans", "Arial"},
    {"calibri", "Calibri"},
    {"ver", "Verdana"},
    {"geo", "Georgia"},
    {"cambria", "Cambria"},
    {"mono", "Courier New"},
    {"consolas", "Consolas"},
    {"palatino", "Palatino Linotype"},
    {"gothic", "Century Gothic"},
    {"bookman", "Bookman Old Style"},
    {"narrow", "Arial Narrow"},
    {"script", "Рукописный"},
}};

// The Qt family asked for each key; the platform substitutes what it has.
inline constexpr std::array<std::pair<const char*, const char*>, 13> QT_FAMILY = {{
    {"serif", "Times New Roman"},
    {"sans", "Arial"},
    {"calibri", "Calibri"},
    {"ver", "Verdana"},
    {"geo", "Georgia"},
    {"cambria", "Cambria"},
    {"mono", "Courier New"},
    {"consolas", "Consolas"},
    {"palatino", "Palatino Linotype"},
    {"gothic", "Century Gothic"},
    {"bookman", "Bookman Old Style"},
    {"narrow", "Arial Narrow"},
    {"script", "Monotype Corsiva"},
}};

// One of inkpatch's 13 family keys.
inline bool is_family_key(const std::string& key) {
  for (const auto& [k, family] : QT_FAMILY)
    if (key == k) return true;
  return false;
}

// The Qt family of a key; "Times New Roman" for a key the map lacks.
inline QString qt_family(const std::string& key) {
  for (const auto& [k, family] : QT_FAMILY)
    if (key == k) return QString::fromUtf8(family);
  return QStringLiteral("Times New Roman");
}

}  // namespace orvanta::retoucher::detail
