#include "driver/damage_notice.hpp"

#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"

namespace orvanta::pagemind {

namespace {

std::string numbers(const std::vector<int>& pages) {
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) out += (i ? ", " : "") + std::to_string(pages[i]);
  return out;
}

// "страница 3 <one>" or "страницы 3, 5 <many>".
std::string pages_phrase(const std::vector<int>& pages, const char* one, const char* many) {
  if (pages.size() == 1) return "страница " + numbers(pages) + " " + one;
  return "страницы " + numbers(pages) + " " + many;
}

}  // namespace

std::optional<std::string> damage_notice(const DamageReport& r) {
  std::vector<std::string> parts;
  if (r.repaired) parts.push_back("PDF пришлось восстанавливать, часть его содержимого может быть потеряна");
  if (r.repaired && !r.damaged.empty())
    parts.push_back(pages_phrase(r.damaged, "прочитана не полностью и может быть пустой",
                                 "прочитаны не полностью и могут быть пустыми"));
  if (r.tree_claim)
    parts.push_back("список страниц испорчен — найдено страниц: " + std::to_string(r.pages_found) +
                    " (заявлено: " + std::to_string(*r.tree_claim) + ")");
  if (!r.unreadable.empty())
    parts.push_back(pages_phrase(r.unreadable, "не читается — вместо неё пустая страница",
                                 "не читаются — вместо них пустые страницы"));
  if (parts.empty()) return std::nullopt;
  std::string text = "Файл повреждён: ";
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
  return text + ".";
}

std::optional<std::string> too_large_notice(const DamageReport& r) {
  if (r.too_large.empty()) return std::nullopt;
  const std::string text = pages_phrase(r.too_large, "слишком велика для распознавания — вместо неё страница с пометкой",
                                        "слишком велики для распознавания — вместо них страницы с пометкой");
  return "С" + text.substr(std::string("с").size()) + ".";
}

std::string frames_notice(int frames) {
  return "В файле " + std::to_string(frames) + " " + text::plural(frames, "кадр", "кадра", "кадров") +
         " — распознан только первый.";
}

std::string damaged_picture_notice(const std::filesystem::path& path) {
  return "Файл повреждён: изображение «" + path.filename().string() +
         "» обрезано или испорчено — распознана только уцелевшая часть.";
}

LayoutPage too_large_page(int page_number, double width_pt, double height_pt) {
  return placeholder_page(page_number, "[Страница " + std::to_string(page_number) +
                                           " слишком велика для распознавания: " +
                                           page_size_text(width_pt, height_pt) + "]");
}

LayoutPage unreadable_page(int page_number, double width_pt, double height_pt) {
  const std::string note = "[Страница " + std::to_string(page_number) + " не читается: файл повреждён]";
  if (width_pt > 0 && height_pt > 0) {
    const int w = std::max(1, static_cast<int>(width_pt * PDF_RENDER_DPI / 72.0));
    const int h = std::max(1, static_cast<int>(height_pt * PDF_RENDER_DPI / 72.0));
    return placeholder_page(page_number, note, w, h, PDF_RENDER_DPI);
  }
  return placeholder_page(page_number, note);
}

}  // namespace orvanta::pagemind
