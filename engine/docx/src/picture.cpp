// Inline PNG pictures.
#include <cmath>
#include <cstring>
#include <string>

#include "internal.hpp"

namespace orvanta::docx {

namespace {

// Places a PNG inline in a run by checking its header, registering the bytes with the document and
// building the DrawingML tree that refers to them. PNG stores integers with the high byte first,
// so the pixel size is assembled byte by byte, whatever the host's order. That size supplies the
// proportions when the caller gives no height. A bad header or width throws before the document or
// run is changed.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

}  // namespace

std::pair<int, int> png_size(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 8-byte signature is followed by a 4-byte chunk length, the type at offset 12, the width at
  // 16 and the height at 20, so 24 bytes cover all reads. Pixel data is not decoded.
  if (png.size() < 24 || std::memcmp(png.data(), SIG, 8) != 0 ||
      std::memcmp(png.data() + 12, "IHDR", 4) != 0)
    throw DocxError("the picture is not a PNG image");
  const auto w = be32(png.data() + 16);
  const auto h = be32(png.data() + 20);
  // The upper limit keeps both values within int, and a zero width would break the division in
  // add_picture.
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
    throw DocxError("the PNG image has no usable size");
  return {static_cast<int>(w), static_cast<int>(h)};
}

void Run::add_picture(const std::vector<std::uint8_t>& png, double width_in,
                      std::optional<double> height_in) {
  const auto [px_w, px_h] = png_size(png);
  // The negated comparison also rejects NaN; isfinite rejects infinity.
  if (!(width_in > 0.0) || !std::isfinite(width_in))
    throw DocxError("a picture needs a positive width");
  // An 800 by 600 image at 4 inches wide becomes 3 inches high. Multiplying by the double first
  // avoids integer division.
  const double h_in = height_in ? *height_in : width_in * px_h / px_w;
  const long cx = std::max(1L, in_to_emu(width_in));
  const long cy = std::max(1L, in_to_emu(h_in));
  // Relationship ids are local to a part, so the run's node is passed with the bytes. The a:blip
  // below embeds the returned id.
  const std::string rid = doc_->add_image(png, r_);
  const int id = doc_->next_drawing_id();
  const std::string name = "Picture " + std::to_string(id);

  auto inl = r_.append_child("w:drawing").append_child("wp:inline");
  for (const char* a : {"distT", "distB", "distL", "distR"}) inl.append_attribute(a) = "0";
  auto ext = inl.append_child("wp:extent");
  ext.append_attribute("cx") = std::to_string(cx).c_str();
  ext.append_attribute("cy") = std::to_string(cy).c_str();
  auto eff = inl.append_child("wp:effectExtent");
  for (const char* a : {"l", "t", "r", "b"}) eff.append_attribute(a) = "0";
  auto docpr = inl.append_child("wp:docPr");
  docpr.append_attribute("id") = id;
  docpr.append_attribute("name") = name.c_str();
  // Asks editors to keep the proportions when the user resizes the picture.
  inl.append_child("wp:cNvGraphicFramePr")
      .append_child("a:graphicFrameLocks")
      .append_attribute("noChangeAspect") = "1";
  auto data = inl.append_child("a:graphic").append_child("a:graphicData");
  data.append_attribute("uri") = "http://schemas.openxmlformats.org/drawingml/2006/picture";
  auto pic = data.append_child("pic:pic");
  auto nv = pic.append_child("pic:nvPicPr");
  auto cnv = nv.append_child("pic:cNvPr");
  cnv.append_attribute("id") = "0";
  cnv.append_attribute("name") = ("image" + std::to_string(id) + ".png").c_str();
  nv.append_child("pic:cNvPicPr");
  auto fill = pic.append_child("pic:blipFill");
  fill.append_child("a:blip").append_attribute("r:embed") = rid.c_str();
  fill.append_child("a:stretch").append_child("a:fillRect");
  auto sp = pic.append_child("pic:spPr");
  auto xfrm = sp.append_child("a:xfrm");
  auto off = xfrm.append_child("a:off");
  off.append_attribute("x") = "0";
  off.append_attribute("y") = "0";
  // Repeats the size from wp:extent, so the shape fills the space reserved in the line.
  auto aext = xfrm.append_child("a:ext");
  aext.append_attribute("cx") = std::to_string(cx).c_str();
  aext.append_attribute("cy") = std::to_string(cy).c_str();
  auto geom = sp.append_child("a:prstGeom");
  geom.append_attribute("prst") = "rect";
  geom.append_child("a:avLst");
}

}  // namespace orvanta::docx
