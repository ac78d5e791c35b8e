// Pictures floating at their page position on the sheet, held by one anchor
// paragraph at the top of the page's content.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "bands/bands.hpp"
#include "docx/blocks.hpp"
#include "driver/step_note.hpp"
#include "orvanta/layout/env.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/layout/text.hpp"
#include "writer/writer.hpp"

namespace orvanta::pagemind {

std::pair<double, double> _flow_page_inches(const LayoutPage& page) {
  const PageSheet s = _page_sheet(page);
  return {s.width_in, s.height_in};
}

// The comparisons are strict, so a picture that only touches a table's edge is not over it: one
// ending at 400 beside a table starting at 400 gives 400 > 400, which fails. Tables whose box has
// no width or height are passed over.
bool _pic_over_table(const Picture& el, const LayoutPage& page) {
  for (const auto& e : page.elements) {
    const auto& k = kind_of(e);
    if (k != "table" && k != "form_table") continue;
    const BoxI b = _elem_box(e);
    if (b[2] <= b[0] || b[3] <= b[1]) continue;
    if (std::min(b[2], el.right()) > std::max(b[0], el.left) &&
        std::min(b[3], el.bottom()) > std::max(b[1], el.top))
      return true;
  }
  return false;
}

// A recognised ORVANTA_PICWRAP value wins for every picture, before its place is looked at; any
// other value counts as unset. A picture over a table gets "none", since a square wrap would push
// the table's text aside. With no element or page the table test is skipped and the answer is
// "square".
std::string _pic_wrap(const Picture* el, const LayoutPage* page) {
  const std::string v = text::lower(text::strip(env_value("ORVANTA_PICWRAP").value_or("")));
  if (v == "none" || v == "square" || v == "behind") return v;
  if (el && page && _pic_over_table(*el, *page)) return "none";
  return "square";
}

namespace {

// Exact line spacing of `pt` points with no space before or after.
void set_exact_spacing(docx::Paragraph p, double before_pt, double after_pt, double line_pt) {
  p.set_spacing(before_pt, after_pt);
  auto sp = docx::property(p.pPr(), "w:spacing");
  // append_attribute does not replace an attribute of the same name, so the old ones go first;
  // otherwise the element would carry them twice.
  sp.remove_attribute("w:line");
  sp.remove_attribute("w:lineRule");
  // Word counts an exact line in twentieths of a point: 1 pt is written as "20".
  sp.append_attribute("w:line") = std::to_string(std::lrint(line_pt * 20)).c_str();
  sp.append_attribute("w:lineRule") = "exact";
}

pugi::xml_node move_child(pugi::xml_node to, pugi::xml_node child) { return to.append_move(child); }

}  // namespace

// add_paragraph puts the paragraph at the end of the body, so it is then moved behind
// `head_after`, or to the very front without one. Its exact 1 pt line keeps it from pushing the
// page's text down.
docx::Paragraph _page_float_anchor(docx::Document& doc, pugi::xml_node head_after) {
  auto p = doc.add_paragraph();
  set_exact_spacing(p, 0, 0, 1);
  auto body = doc.body_element();
  if (head_after)
    body.insert_move_after(p.node(), head_after);
  else
    body.prepend_move(p.node());
  return p;
}

void detail::write_caption(docx::Container box, const PictureCaption& c, int) {
  auto p = _render_paragraph(box, *c.paragraph);
  p.set_spacing(0.0, 0.0);
  p.set_line_spacing(1.0);
}

void _float_caption(docx::Document& doc, const PictureCaption& c, const LayoutPage& page, docx::Paragraph anchor) {
  // The first line's top places the frame below, so a caption without lines must stop here.
  if (page.width_px <= 0 || page.height_px <= 0 || c.lines.empty()) return;
  const PageSheet sheet = _page_sheet(page);
  const Paragraph& el = *c.paragraph;
  // The frame spans the picture and the caption together, so a caption aligned to the centre has
  // the picture's width to centre in, and one reaching past the picture is not squeezed.
  const double left = std::min(c.picture->left, el.left), right = std::max(c.picture->right(), el.right);
  auto p = _render_paragraph(doc.body(), el);
  p.set_spacing(0.0, 0.0);
  p.set_line_spacing(1.0);
  // A frame at the caption's place on the sheet, in the room the picture
  // keeps free under it: the picture's wrap reaches down over the caption,
  // so the text beside flows around both as one.
  _set_frame(p, docx::in_to_twips(std::max(sheet.x_in(left), 0.0)),
             docx::in_to_twips(std::max(sheet.y_in(c.lines.front()->top), 0.0)),
             docx::in_to_twips(std::max(sheet.w_in(right - left), 0.3)));
  // Without an anchor the caption keeps its frame but stays where it was rendered, and no
  // picture's wrap is changed.
  if (!anchor) return;
  doc.body_element().insert_move_after(p.node(), anchor.node());
  pugi::xml_node pic;
  // The loop ends on the last picture in the anchor paragraph, the one added latest. A caption
  // must therefore be written right after its own picture, before another joins the same anchor.
  for (const auto& n : anchor.node().select_nodes(".//wp:anchor")) pic = n.node();
  if (pic) {
    // The room runs from the picture's bottom to the caption's bottom, so it takes in the gap
    // between them as well as the caption's height. This relies on the distB that _float_picture
    // has already written: set_value on a missing attribute does nothing.
    const double below = sheet.h_in(std::max(0, el.bottom - c.picture->bottom()));
    pic.attribute("distB").set_value(std::to_string(static_cast<long>(below * detail::EMU_IN)).c_str());
  }
}

// The picture is first added inline, which makes the library store the image and build its
// graphic, and the parts of that inline drawing are then moved into a floating anchor. False means
// the picture was not placed, and a run already begun is taken out again, so the caller can write
// it inline without printing it twice.
bool _float_picture(docx::Document& doc, const Picture& el, const LayoutPage& page, int,
                    docx::Paragraph para) {
  const double pw = page.width_px, ph = page.height_px;
  if (pw <= 0 || ph <= 0) return false;
  const PageSheet sheet = _page_sheet(page);
  const std::string mode = _pic_wrap(&el, &page);
  if (!para) {
    para = doc.add_paragraph();
    para.set_spacing(0.0, 0.0);
  }
  // Declared outside the try so that both handlers can remove a half-built run.
  pugi::xml_node run;
  try {
    auto r = para.add_run();
    run = r.node();
    const auto png = _pil_to_png_bytes(el.image);
    // The picture takes its place and size as the page's content is written
    // on the sheet, so that the text beside it wraps as on the scan.
    const double w_px = el.right() - el.left, h_px = el.bottom() - el.top;
    const double w_box = std::max(sheet.w_in(w_px), 0.1);
    const double h_box = std::max(sheet.h_in(h_px), 0.1);
    const double ar = std::max(w_px / std::max(h_px, 1.0), 0.01);
    double w, h;
    // The picture keeps its pixel proportions inside the box. At 400 x 200 px the ratio is 2; a
    // box of 4 x 1.5 in is wider than that (2.67), so the height rules and the picture becomes 3 x
    // 1.5 in.
    if (w_box / h_box > ar) {
      w = h_box * ar;
      h = h_box;
    } else {
      w = w_box;
      h = w_box / ar;
    }
    r.add_picture(png, w, h);
    auto drawing = run.child("w:drawing");
    auto inl = drawing ? drawing.child("wp:inline") : pugi::xml_node();
    if (!inl) {
      para.node().remove_child(run);
      return false;
    }
    // Offsets are whole EMUs from the sheet's corner, and a place left of or above the sheet is
    // pulled back to its edge.
    const long x = static_cast<long>(std::max(sheet.x_in(el.left), 0.0) * detail::EMU_IN);
    const long y = static_cast<long>(std::max(sheet.y_in(el.top), 0.0) * detail::EMU_IN);
    // The anchor's children form a fixed sequence in the file format: simplePos, the two
    // positions, extent, effectExtent, the wrap, docPr, cNvGraphicFramePr, graphic. The appends
    // and moves below keep that order; Word may refuse the document otherwise.
    auto anchor = drawing.append_child("wp:anchor");
    anchor.append_attribute("distT") = "0";
    anchor.append_attribute("distB") = "0";
    anchor.append_attribute("distL") = "114300";
    anchor.append_attribute("distR") = "114300";
    anchor.append_attribute("simplePos") = "0";
    anchor.append_attribute("relativeHeight") = "251658240";
    anchor.append_attribute("behindDoc") = mode == "behind" ? "1" : "0";
    anchor.append_attribute("locked") = "0";
    anchor.append_attribute("layoutInCell") = "1";
    anchor.append_attribute("allowOverlap") = "1";
    auto sp = anchor.append_child("wp:simplePos");
    sp.append_attribute("x") = "0";
    sp.append_attribute("y") = "0";
    auto ph_ = anchor.append_child("wp:positionH");
    // Measured from the page and not from the paragraph, so the picture's place does not depend on
    // where its anchor paragraph stands.
    ph_.append_attribute("relativeFrom") = "page";
    ph_.append_child("wp:posOffset").text().set(std::to_string(x).c_str());
    auto pv = anchor.append_child("wp:positionV");
    pv.append_attribute("relativeFrom") = "page";
    pv.append_child("wp:posOffset").text().set(std::to_string(y).c_str());
    if (auto n = inl.child("wp:extent")) move_child(anchor, n);
    if (auto n = inl.child("wp:effectExtent")) move_child(anchor, n);
    // "none" and "behind" both write wrapNone; only behindDoc above tells them apart.
    if (mode == "square") {
      anchor.append_child("wp:wrapSquare").append_attribute("wrapText") = "bothSides";
    } else {
      anchor.append_child("wp:wrapNone");
    }
    if (auto n = inl.child("wp:docPr")) move_child(anchor, n);
    if (auto n = inl.child("wp:cNvGraphicFramePr")) move_child(anchor, n);
    for (auto c = inl.first_child(); c;) {
      // The next sibling is taken before the move, since afterwards the node's siblings are those
      // in the anchor.
      auto next = c.next_sibling();
      const char* name = c.name();
      const char* colon = std::strchr(name, ':');
      if (std::strcmp(colon ? colon + 1 : name, "graphic") == 0) move_child(anchor, c);
      c = next;
    }
    // The inline goes only once its parts have been moved out; removing it sooner would delete
    // them with it.
    drawing.remove_child(inl);
    return true;
  } catch (const docx::DocxError&) {
    // A picture the document cannot anchor: the caller places it inline.
    if (run) para.node().remove_child(run);
    return false;
  } catch (const std::exception&) {
    // Unlike a DocxError, any other failure leaves a note before the picture is handed back to the
    // caller.
    detail::step_note("writer", "picture at " + std::to_string(el.left) + "," + std::to_string(el.top) +
                                    " of page " + std::to_string(page.page_number) + " placed inline",
                      std::current_exception());
    if (run) para.node().remove_child(run);
    return false;
  }
}

}  // namespace orvanta::pagemind
