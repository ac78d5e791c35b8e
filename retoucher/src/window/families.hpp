// The font families the editor offers: the side panel's list and the Qt family
// that shows each of inkpatch's family keys in the in-place field.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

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

// Where a Windows family is missing, the faces inkpatch draws the page with in
// its place, in inkpatch's order. Left to the platform, Qt would pick others
// (a sans face for the script family), and the field would not show the
// letters the page gets.
inline constexpr std::array<std::pair<const char*, std::array<const char*, 2>>, 13> QT_FAMILY_STANDINS = {{
    {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}},
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    {"Calibri", {"Carlito", nullptr}},
    {"Verdana", {"DejaVu Sans", "Liberation Sans"}},
    {"Georgia", {"DejaVu Serif", "Liberation Serif"}},
    {"Cambria", {"Caladea", nullptr}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
    {"Consolas", {"DejaVu Sans Mono", nullptr}},
    {"Palatino Linotype", {"P052", nullptr}},
    {"Century Gothic", {"URW Gothic", nullptr}},
    {"Bookman Old Style", {"URW Bookman", nullptr}},
    {"Arial Narrow", {"Nimbus Sans Narrow", nullptr}},
    {"Monotype Corsiva", {"Z003", nullptr}},
}};

// Tells Qt the stand-ins once per process; Qt consults them only when a
// family itself is not installed.
inline void install_family_standins() {
  static const bool done = [] {
    for (const auto& [family, faces] : QT_FAMILY_STANDINS) {
      QStringList subs;
      for (const char* face : faces)
        if (face) subs << QString::fromUtf8(face);
      QFont::insertSubstitutions(QString::fromUtf8(family), subs);
    }
    return true;
  }();
  (void)done;
}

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
