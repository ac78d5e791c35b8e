// The body size and typeface of a document by vote, and the heading and list
// styles of a new document built from them.
#include <charconv>
#include <cstdlib>
#include <map>

#include "orvanta/layout/text.hpp"
#include "driver/step_note.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {
namespace {

template <class F>
void each_voting_paragraph(const std::vector<LayoutPage>& pages, F&& f) {
  for (const auto& page : pages)
    for (const auto& el : page.elements) {
      if (kind_of(el) != "paragraph") continue;
      auto p = element_as<Paragraph>(el);
      if (!p || text::strip(p->text).empty()) continue;
      f(*p);
    }
}

}  // namespace

double _round1(double v) {
  // The shortest fixed form with one decimal is correctly rounded from the
  // exact binary value; exact halves go to the even digit.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  return std::strtod(std::string(buf, r.ptr).c_str(), nullptr);
}

double _body_font_pt(const std::vector<LayoutPage>& pages) {
  std::vector<double> order;  // values in order of their first vote
  std::map<double, int> count;
  // Letters of the paragraphs per value: among values of equal count the one
  // that sets more text is the body, so a table page's short title does not
  // outvote its one longer line and set the cells in the title's size.
  std::map<double, size_t> letters;
  each_voting_paragraph(pages, [&](const Paragraph& p) {
    const double v = _round1(p.font_pt);
    if (count[v]++ == 0) order.push_back(v);
    letters[v] += text::length(text::strip(p.text));
  });
  if (order.empty()) return 12.0;
  double best = order.front();
  for (double v : order)
    if (count[v] > count[best] || (count[v] == count[best] && letters[v] > letters[best])) best = v;
  return best == 0.0 ? 12.0 : best;
}

std::string _body_font_name(const std::vector<LayoutPage>& pages) {
  std::vector<std::string> order;
  std::map<std::string, int> count;
  each_voting_paragraph(pages, [&](const Paragraph& p) {
    const std::string name = text::strip(p.font_name);
    if (name.empty()) return;
    if (count[name]++ == 0) order.push_back(name);
  });
  if (order.empty()) return "Times New Roman";
  std::string best = order.front();
  for (const auto& v : order)
    if (count[v] > count[best]) best = v;
  return best;
}

namespace {

void set_style_font(pugi::xml_node style, const std::string& name, double size_pt, bool bold) {
  auto rpr = docx::property(style, "w:rPr");
  auto fonts = docx::property(rpr, "w:rFonts");
  for (const char* a : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) fonts.remove_attribute(a);
  for (const char* a : {"w:asciiTheme", "w:hAnsiTheme", "w:cstheme", "w:eastAsiaTheme"})
    fonts.remove_attribute(a);
  fonts.append_attribute("w:ascii") = name.c_str();
  fonts.append_attribute("w:hAnsi") = name.c_str();
  const std::string hp = std::to_string(docx::half_points(size_pt));
  auto sz = docx::property(rpr, "w:sz");
  sz.remove_attribute("w:val");
  sz.append_attribute("w:val") = hp.c_str();
  if (bold) {
    auto b = docx::property(rpr, "w:b");
    b.remove_attribute("w:val");
  }
}

void set_style_spacing(pugi::xml_node style, double before_pt, double after_pt, bool keep_next) {
  auto ppr = docx::property(style, "w:pPr");
  if (keep_next) docx::property(ppr, "w:keepNext");
  auto sp = docx::property(ppr, "w:spacing");
  sp.remove_attribute("w:before");
  sp.remove_attribute("w:after");
  sp.append_attribute("w:before") = std::to_string(docx::pt_to_twips(before_pt)).c_str();
  sp.append_attribute("w:after") = std::to_string(docx::pt_to_twips(after_pt)).c_str();
}

}  // namespace

void _configure_doc_styles(docx::Document& doc, double body_pt, const std::string& body_name) {
  static const std::pair<const char*, double> heads[] = {
      {"Heading 1", 1.35}, {"Heading 2", 1.2}, {"Heading 3", 1.1}};
  for (const auto& [name, k] : heads) {
    if (!doc.has_style(name)) continue;
    auto st = doc.style_node(name);
    set_style_font(st, body_name, _round1(body_pt * k), true);
    // Headings in black: the template gives them a theme colour. The colour
    // is a nicety: should setting it fail, the heading keeps the theme's
    // colour and the export goes on (the failure is noted in the log).
    try {
      auto color = docx::property(docx::property(st, "w:rPr"), "w:color");
      for (const char* a : {"w:val", "w:themeColor", "w:themeShade", "w:themeTint"}) color.remove_attribute(a);
      color.append_attribute("w:val") = "000000";
    } catch (const std::exception&) {
      detail::step_note("styles", std::string("colour of ") + name + " left as it was", std::current_exception());
    }
    set_style_spacing(st, _round1(body_pt * 0.6), _round1(body_pt * 0.3), true);
  }
  for (const char* name : {"List Bullet", "List Dash", "List Em Dash", "List Number"}) {
    if (!doc.has_style(name)) continue;
    auto st = doc.style_node(name);
    set_style_font(st, body_name, body_pt, false);
    set_style_spacing(st, 0.0, 0.0, false);
  }
}

}  // namespace orvanta::pagemind
