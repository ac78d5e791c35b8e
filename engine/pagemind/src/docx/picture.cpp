// A picture element as an inline PNG in a paragraph of its own.
#include <stdexcept>

#include "docx/blocks.hpp"
#include "orvanta/layout/helpers.hpp"

namespace orvanta::pagemind {

docx::Paragraph _render_picture(docx::Container container, const Picture& el, bool reuse_first,
                                double max_width_in) {
  auto p = _fresh_para(container, reuse_first);
  p.set_alignment(detail::align_jc(el.align));
  auto r = p.add_run();
  const auto png = _pil_to_png_bytes(el.image);
  const double d = el.dpi >= 1 ? el.dpi : 1;
  double w = el.width_px() / d;
  // The scan width, never enlarged, capped by the caller.
  if (max_width_in < w) w = max_width_in;
  r.add_picture(png, w);
  return p;
}

docx::Paragraph _render_block(docx::Container container, const Element& el, bool reuse_first) {
  if (kind_of(el) == "picture") {
    if (auto pic = element_as<Picture>(el)) return _render_picture(container, *pic, reuse_first);
  }
  if (auto para = element_as<Paragraph>(el)) return _render_paragraph(container, *para, reuse_first);
  throw std::invalid_argument("only paragraphs and pictures are blocks: " + kind_of(el));
}

}  // namespace orvanta::pagemind
