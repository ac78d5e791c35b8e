// A recognised paragraph as one WordprocessingML paragraph with one run.
#include <algorithm>
#include <string>

#include "docx/blocks.hpp"

namespace orvanta::pagemind {

docx::Paragraph _render_paragraph(docx::Container container, const Paragraph& el,
                                  bool reuse_first, std::optional<double> font_pt) {
  auto p = _fresh_para(container, reuse_first);
  // A named style gives size, font and bold; a style the document lacks falls
  // back to direct formatting, and the paragraph keeps the style it had.
  bool styled = false;
  if (!el.style.empty()) {
    try {
      p.set_style(el.style);
      styled = true;
    } catch (const std::exception&) {
      styled = false;
    }
  }
  p.set_alignment(detail::align_jc(el.align));
  auto r = p.add_run();
  const std::string t = _xml_safe(el.text);
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t nl = t.find('\n', start);
    if (!first) r.add_break();
    r.add_text(std::string_view(t).substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    first = false;
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  if (!styled) {
    r.set_size_pt(font_pt ? *font_pt : el.font_pt);
    if (!el.font_name.empty()) r.set_font(el.font_name);
    r.set_bold(el.bold || el.is_heading);
  } else if (el.style.rfind("Heading", 0) == 0 && (font_pt || el.font_pt > 0)) {
    // A head keeps the style (its place in the outline, its weight) but is
    // as large as it was printed: the style's size is a multiple of the
    // body's, which would set a bold line of body type large and a large
    // title small.
    r.set_size_pt(font_pt ? *font_pt : el.font_pt);
  } else if (font_pt) {
    // Any other style (a list's) keeps its mark and indent at the size the
    // caller gives: a list set in a type of its own. The list's mark is as
    // large as the paragraph's mark.
    r.set_size_pt(*font_pt);
    p.set_mark_size_pt(*font_pt);
  }
  r.set_italic(el.italic);
  return p;
}

}  // namespace orvanta::pagemind
