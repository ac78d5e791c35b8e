// Paragraphs and pictures: the document operations that write them and the
// settings taken from layout records.
#include <algorithm>
#include <stdexcept>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "odt_doc.hpp"

namespace orvanta::odt {

namespace detail {

namespace {

// An empty master gives an empty string, so the style is made without the attribute. _quote_attr
// brings its own quotation marks, which is why none are written here.
std::string master_attr(const std::string& master) {
  return master.empty() ? std::string() : "style:master-page-name=" + _quote_attr(master);
}

// The href must be the very string under which add_image stored the bytes in images, or the frame
// would point at no picture in the package.
std::string image_element(const std::string& member) {
  return "<draw:image xlink:href=" + _quote_attr(member) +
         " xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/>";
}

}  // namespace

// Makes one paragraph style from kw and appends one fragment that uses it, to out or, when out is
// null, to the body. A list item or an empty text also gives exactly one fragment, and
// add_text_floating counts on that when it reads inner.front().
void OdtDoc::add_paragraph(const std::string& text, const ParaKwargs& kw, Fragments* out) {
  const std::string parent = kw.style_name.empty() ? "Standard" : kw.style_name;
  bool brk = false;
  std::string master;
  // A waiting page break and master page belong to the body's next block. Taken for a fragment
  // bound for a cell, a frame or a running head, they would be used up there and the body would go
  // on without them.
  if (!out) std::tie(brk, master) = _take_pending();
  std::string props =
      _para_props(ALIGN(kw.align), kw.space_before, kw.margin_left_cm, kw.text_indent_cm, brk,
                  kw.line_exact_pt > 0 ? _num(kw.line_exact_pt) + "pt" : std::string(), kw.space_after);
  // The string from _para_props has to end in the two characters of a self-closing tag, and the
  // attribute goes in just before them. This must happen before the tab stops are added: they put
  // a closing tag at the end, and the same offset would then fall inside that tag's name.
  if (kw.line_at_least_pt > 0)
    props.insert(props.size() - 2, " style:line-height-at-least=\"" + _num(kw.line_at_least_pt) + "pt\"");
  // Only one tab stop is written, and the left one wins when both are given. Tab stops are child
  // elements, so the self-closing end is cut off and the element is closed by a tag of its own.
  if (kw.tab_right_cm > 0 || kw.tab_left_cm > 0)
    props = props.substr(0, props.size() - 2) + "><style:tab-stops><style:tab-stop style:position=\"" +
            _num(kw.tab_left_cm > 0 ? kw.tab_left_cm : kw.tab_right_cm) + "cm\" style:type=\"" +
            (kw.tab_left_cm > 0 ? "left" : "right") + "\"/></style:tab-stops></style:paragraph-properties>";
  // How much is set directly depends on the style. Without a named style, size, bold, italic and
  // font all come from kw. Under a named style kw.bold and kw.font_name are not used, so weight
  // and face stay with the style.
  if (kw.style_name.empty())
    props += _text_props(kw.font_pt, kw.bold, kw.italic, kw.font_name);
  else if (kw.style_name.rfind("Heading", 0) == 0)
    // A head keeps its style but is as large as it was printed.
    props += _text_props(kw.font_pt, false, kw.italic);
  else if (kw.list_own_size && list_style_of(kw.style_name))
    // So does a list item set in a type of its own.
    props += _text_props(kw.font_pt, false, kw.italic);
  else if (kw.italic)
    props += _text_props(0.0, false, true);
  const std::string name = para_styles.get("paragraph", props, parent, master_attr(master));
  // Header and footer are recognised by address, so a caller has to pass the document's own
  // member; a paragraph written to a separate list and copied over later would not be noted.
  if (out == &header || out == &footer) note_running_style(name);
  std::string para = "<text:p text:style-name=" + _quote_attr(name) + ">" + _esc_text(text) + "</text:p>";
  // A list paragraph shows its marker only inside a list.
  if (const char* list = list_style_of(kw.style_name))
    para = std::string("<text:list text:style-name=\"") + list + "\"><text:list-item>" + para +
           "</text:list-item></text:list>";
  (out ? *out : body).push_back(std::move(para));
}

// Encodes the pixels, keeps them in images and returns the member name with the natural width and
// height in centimetres. Nothing is written to the text here: the two picture operations build the
// frame that refers to the member.
std::tuple<std::string, double, double> OdtDoc::add_image(const cv::Mat& image, double dpi) {
  // Both failures throw before images grows, so a picture that could not be stored takes no
  // number.
  if (image.empty()) throw std::runtime_error("picture without pixels");
  cv::Mat bgr;
  // imencode reads colour pixels as blue first, so red and blue change places here; without the
  // step they would be swapped in the PNG. Alpha is kept, and an image with another channel count
  // is encoded as it is.
  if (image.channels() == 3)
    cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
  else if (image.channels() == 4)
    cv::cvtColor(image, bgr, cv::COLOR_RGBA2BGRA);
  else
    bgr = image;
  std::vector<uint8_t> png;
  if (!cv::imencode(".png", bgr, png)) throw std::runtime_error("picture cannot be encoded as PNG");
  const std::string member = "Pictures/image" + std::to_string(images.size() + 1) + ".png";
  images.emplace_back(member, std::move(png));
  // The resolution is cut to a whole number before use: 0.5 becomes 0 and so 300, and a negative
  // value ends as 1, which keeps the divisions below off zero. A picture 600 pixels wide at 300
  // comes out at 600 / 300 * 2.54 = 5.08 cm.
  int res = static_cast<int>(dpi);
  if (res == 0) res = 300;
  res = std::max(1, res);
  return {member, image.cols / static_cast<double>(res) * 2.54, image.rows / static_cast<double>(res) * 2.54};
}

void OdtDoc::add_picture_inline(const cv::Mat& image, double dpi, const std::string& align, double max_width_cm,
                                Fragments* out) {
  auto [member, w, h] = add_image(image, dpi);
  // Read after add_image has appended, so the number in the frame's name is the one in the
  // member's name.
  const size_t n = images.size();
  if (w > max_width_cm) {
    // The height is scaled first because it needs the old width. A picture of 20 by 10 cm with a
    // limit of 16 gets a height of 10 * 16 / 20 = 8 and then a width of 16. A smaller picture is
    // not enlarged.
    h *= max_width_cm / w;
    w = max_width_cm;
  }
  const std::string fr = frame_styles.get(
      "graphic",
      "<style:graphic-properties style:vertical-pos=\"top\" style:vertical-rel=\"baseline\" fo:padding=\"0cm\""
      " fo:border=\"none\"/>");
  bool brk = false;
  std::string master;
  if (!out) std::tie(brk, master) = _take_pending();
  const std::string ps =
      para_styles.get("paragraph", _para_props(ALIGN(align), 0.0, 0.0, 0.0, brk), "Standard", master_attr(master));
  if (out == &header || out == &footer) note_running_style(ps);
  const std::string frame = "<draw:frame draw:style-name=" + _quote_attr(fr) + " draw:name=" +
                            _quote_attr("Image" + std::to_string(n)) + " text:anchor-type=\"as-char\" svg:width=\"" +
                            _num(w) + "cm\" svg:height=\"" + _num(h) + "cm\" draw:z-index=\"0\">" +
                            image_element(member) + "</draw:frame>";
  (out ? *out : body).push_back("<text:p text:style-name=" + _quote_attr(ps) + ">" + frame + "</text:p>");
}

// Places the picture at a fixed position on the page, at the size the caller gives. The natural
// size from add_image is dropped, so dpi has no effect on the result here.
void OdtDoc::add_picture_floating(const cv::Mat& image, double dpi, double x_cm, double y_cm, double w_cm,
                                  double h_cm, const std::string& wrap) {
  auto [member, nat_w, nat_h] = add_image(image, dpi);
  (void)nat_w;
  (void)nat_h;
  // Serves as the z-index too, so a picture added later lies above an earlier one.
  const size_t n = images.size();
  const std::string fr = frame_styles.get(
      "graphic",
      "<style:graphic-properties style:vertical-pos=\"from-top\" style:vertical-rel=\"page\""
      " style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\" style:wrap=" +
          _quote_attr(wrap) + " style:number-wrapped-paragraphs=\"no-limit\" fo:padding=\"0cm\" fo:border=\"none\"/>");
  // The frame needs a paragraph to hang on, and that paragraph is a body block like others, so it
  // carries the waiting break. Its line height of 0.1 cm keeps it from pushing the text down
  // noticeably.
  auto [brk, master] = _take_pending();
  const std::string ps = para_styles.get("paragraph", _para_props("", 0.0, 0.0, 0.0, brk, "0.1cm"), "Standard",
                                         master_attr(master));
  const std::string frame = "<draw:frame draw:style-name=" + _quote_attr(fr) + " draw:name=" +
                            _quote_attr("Float" + std::to_string(n)) +
                            " text:anchor-type=\"paragraph\" svg:x=\"" + _num(x_cm) + "cm\" svg:y=\"" + _num(y_cm) +
                            "cm\" svg:width=\"" + _num(w_cm) + "cm\" svg:height=\"" + _num(h_cm) +
                            "cm\" draw:z-index=\"" + std::to_string(n) + "\">" + image_element(member) +
                            "</draw:frame>";
  body.push_back("<text:p text:style-name=" + _quote_attr(ps) + ">" + frame + "</text:p>");
}

void OdtDoc::add_text_floating(const std::string& text, const ParaKwargs& kw, double x_cm, double y_cm, double w_cm,
                               const std::string& wrap) {
  const std::string fr = frame_styles.get(
      "graphic",
      "<style:graphic-properties style:vertical-pos=\"from-top\" style:vertical-rel=\"page\""
      " style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\" style:wrap=" +
          _quote_attr(wrap) +
          " style:number-wrapped-paragraphs=\"no-limit\" fo:padding=\"0cm\" fo:border=\"none\""
          " fo:background-color=\"transparent\" draw:fill=\"none\" draw:stroke=\"none\"/>");
  // (A text box draws its outline from the drawing's line, not from the
  // frame's border: with no stroke of none, LibreOffice rules a box round a
  // caption.)
  // The frame's text as a paragraph of its own, kept out of the body.
  Fragments inner;
  // Passing inner leaves the waiting break alone, so it is still there for the anchor paragraph
  // below, which is the one that reaches the body.
  add_paragraph(text, kw, &inner);
  auto [brk, master] = _take_pending();
  const std::string ps = para_styles.get("paragraph", _para_props("", 0.0, 0.0, 0.0, brk, "0.1cm"), "Standard",
                                         master_attr(master));
  const std::string frame = "<draw:frame draw:style-name=" + _quote_attr(fr) + " draw:name=" +
                            _quote_attr("Caption" + std::to_string(++text_frames_)) +
                            " text:anchor-type=\"paragraph\" svg:x=\"" + _num(x_cm) + "cm\" svg:y=\"" + _num(y_cm) +
                            "cm\" svg:width=\"" + _num(w_cm) +
                            "cm\" draw:z-index=\"0\"><draw:text-box fo:min-height=\"0.1cm\">" + inner.front() +
                            "</draw:text-box></draw:frame>";
  body.push_back("<text:p text:style-name=" + _quote_attr(ps) + ">" + frame + "</text:p>");
}

}  // namespace detail

// Turns a recognised paragraph into the settings add_paragraph takes, with pixel indents made into
// centimetres at dpi. The style name is settled before the indents, since list styles replace both
// of them at the end.
ParaKwargs _para_kwargs(const Paragraph& el, double dpi) {
  ParaKwargs kw;
  kw.align = el.align.empty() ? "left" : el.align;
  kw.font_pt = el.font_pt;
  kw.bold = el.bold || el.is_heading;
  kw.italic = el.italic;
  kw.font_name = el.font_name;
  kw.style_name = _odf_style_name(el.style);
  kw.margin_left_cm = el.indent_px ? _cm_from_px(el.indent_px, dpi) : 0.0;
  // A hanging first line (a numbered clause's marker) reaches no further
  // left than the text's edge.
  const int first = std::max(el.first_indent_px, -std::max(0, el.indent_px));
  // With an indent of 40 and a first line of -60 the limit gives -40, so the line starts at the
  // text's edge. With no indent, a negative first line becomes 0.
  kw.text_indent_cm = first ? _cm_from_px(first, dpi) : 0.0;
  if (detail::list_style_of(kw.style_name)) {
    // The list style's hanging indent stays; a list set in from the text's
    // left edge moves as a whole, to where its marker stands.
    const int shift = std::max(0, std::max(0, el.indent_px) + el.first_indent_px);
    const double hang = detail::list_hang_cm(kw.style_name);
    kw.margin_left_cm =
        shift > 0 ? detail::LIST_LEFT_CM - detail::LIST_HANG_CM + hang + _cm_from_px(shift, dpi) : 0.0;
    kw.text_indent_cm = shift > 0 ? -hang : 0.0;
  }
  return kw;
}

void _emit_floating_caption(const OdtExport& ex, detail::OdtDoc& doc, const pagemind::PictureCaption& c,
                            const LayoutPage& page) {
  // Without a page size, a paragraph, lines or a sheet nothing is written and a waiting break
  // stays waiting. The version is tested before _page_sheet is read, so the member is not touched
  // on a lower version.
  if (page.width_px <= 0 || page.height_px <= 0 || !c.paragraph || c.lines.empty() || !ex.api ||
      ex.api->abi_version < 6 || !ex.api->_page_sheet)
    return;
  const pagemind::PageSheet sheet = ex.api->_page_sheet(page);
  std::string wrap = "square";
  try {
    if (ex.api && ex.api->_pic_wrap) wrap = ex.api->_pic_wrap(*c.picture, page);
  } catch (const std::exception&) {
    wrap = "square";
  }
  const Paragraph& el = *c.paragraph;
  // The box spans picture and caption together: a picture from 300 to 900 and a caption from 250
  // to 700 give 250 to 900. Its top is the first caption line's, and no height is passed because
  // the text box grows with its text.
  const double left = std::min<double>(c.picture->left, el.left);
  const double right = std::max<double>(c.picture->right(), el.right);
  const double dpi = page.dpi ? page.dpi : 300;
  doc.add_text_floating(el.text, _para_kwargs(el, dpi), std::max(sheet.x_in(left), 0.0) * 2.54,
                        std::max(sheet.y_in(c.lines.front()->top), 0.0) * 2.54,
                        std::max(0.3, sheet.w_in(right - left)) * 2.54,
                        (wrap == "none" || wrap == "behind") ? "run-through" : "parallel");
}

// Returns false, with nothing written, only for a page without a size. Errors from the layout
// calls fall back to defaults, but an error from storing the picture goes on to the caller.
bool _emit_floating_picture(const OdtExport& ex, detail::OdtDoc& doc, const Picture& el, const LayoutPage& page) {
  const double pw = page.width_px;
  const double ph = page.height_px;
  if (pw <= 0 || ph <= 0) return false;
  double sheet_w = 8.27;
  double sheet_h = 11.69;
  try {
    if (ex.api && ex.api->_flow_page_inches) std::tie(sheet_w, sheet_h) = ex.api->_flow_page_inches(page);
  } catch (const std::exception&) {
    // Both are set again so that the pair always belongs together.
    sheet_w = 8.27;
    sheet_h = 11.69;
  }
  const double left = el.left, top = el.top, right = el.right(), bottom = el.bottom();
  // Placed and sized as the page's content is written on the sheet (an
  // engine without sheets stretches the page over A4).
  pagemind::PageSheet sheet;
  // These values stand if the engine gives no sheet or its call throws, since the assignment below
  // then does not take place.
  sheet.width_in = sheet_w;
  sheet.height_in = sheet_h;
  sheet.page_w_px = pw;
  sheet.page_h_px = ph;
  try {
    if (ex.api && ex.api->abi_version >= 6 && ex.api->_page_sheet) sheet = ex.api->_page_sheet(page);
  } catch (const std::exception&) {
  }
  const double w_box = std::max(0.1, sheet.w_in(right - left));
  const double h_box = std::max(0.1, sheet.h_in(bottom - top));
  const double ar = std::max(0.01, (right - left) / std::max(1.0, bottom - top));
  double w, h;
  // The largest size with the picture's own proportions that fits the box. For a box of 4 by 2 and
  // a ratio of 1.5, 4 / 2 is above 1.5, so the height stays 2 and the width becomes 3. For 3 by 3
  // the width stays 3 and the height becomes 2.
  if (w_box / h_box > ar) {
    h = h_box;
    w = h_box * ar;
  } else {
    w = w_box;
    h = w_box / ar;
  }
  const double x = std::max(0.0, sheet.x_in(left));
  const double y = std::max(0.0, sheet.y_in(top));
  std::string wrap = "square";
  try {
    if (ex.api && ex.api->_pic_wrap) wrap = ex.api->_pic_wrap(el, page);
  } catch (const std::exception&) {
    wrap = "square";
  }
  const std::string mode = (wrap == "none" || wrap == "behind") ? "run-through" : "parallel";
  doc.add_picture_floating(el.image, el.dpi, x * 2.54, y * 2.54, w * 2.54, h * 2.54, mode);
  return true;
}

}  // namespace orvanta::odt
