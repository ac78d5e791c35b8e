// The document's page bookkeeping, the property elements, the XML parts and
// the package.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "odt_doc.hpp"

namespace orvanta::odt::detail {

namespace {

// Each of the four part builders below starts its string with this, so the declaration is the very
// first thing in the part, as XML requires.
const char* const XML_DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// OpenDocument keeps separate sizes for Western, Asian and complex scripts. The same value goes
// into all three so that mixed text keeps one size.
std::string size_attrs(double pt) {
  const std::string v = "\"" + _num(pt) + "pt\"";
  return "fo:font-size=" + v + " style:font-size-asian=" + v + " style:font-size-complex=" + v;
}

const char* const BOLD_ATTRS =
    "fo:font-weight=\"bold\" style:font-weight-asian=\"bold\" style:font-weight-complex=\"bold\"";

// The level goes into the encoded name, the shown name and the outline level. The encoded name has
// to equal what _odf_style_name makes of "Heading 1", or paragraphs naming that style would not
// find it.
std::string heading_style(int level, double size_pt) {
  return "<style:style style:name=\"Heading_20_" + std::to_string(level) + "\" style:display-name=\"Heading " +
         std::to_string(level) +
         "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:next-style-name=\"Standard\""
         " style:default-outline-level=\"" +
         std::to_string(level) +
         "\" style:class=\"text\"><style:paragraph-properties fo:margin-top=\"0.25cm\" fo:margin-bottom=\"0.15cm\""
         " fo:keep-with-next=\"always\"/><style:text-properties " +
         size_attrs(size_pt) + " " + BOLD_ATTRS + "/></style:style>";
}

// All measures are in centimetres. Width and height are written as given and `orient` swaps
// nothing, so a landscape caller passes the longer side as `w`.
std::string page_layout(const std::string& name, double w, double h, const char* orient, double top, double bottom,
                        double left, double right) {
  auto cm = [](double v) { return "\"" + _num(v) + "cm\""; };
  return "<style:page-layout style:name=\"" + name + "\"><style:page-layout-properties fo:page-width=\"" + _num(w) +
         "cm\" fo:page-height=\"" + _num(h) + "cm\" style:print-orientation=\"" + orient + "\" fo:margin-top=" +
         cm(top) + " fo:margin-bottom=" + cm(bottom) + " fo:margin-left=" + cm(left) + " fo:margin-right=" + cm(right) +
         " style:writing-mode=\"lr-tb\"/><style:header-style/><style:footer-style/></style:page-layout>";
}

// Shorthand for the two A4 layouts: `tb` serves as both top and bottom margin, and the sides are
// MARGIN_SIDE.
std::string page_layout(const char* name, double w, double h, const char* orient, double tb) {
  return page_layout(name, w, h, orient, tb, tb, MARGIN_SIDE, MARGIN_SIDE);
}

// A sheet that the usual A4 masters write: A4 with 0.79-in side margins.
bool usual_sheet(const pagemind::PageSheet& s) {
  // A default PageSheet supplies the portrait measures; for a landscape sheet the expected width
  // and height are exchanged. The comparison is exact, so a sheet that is off by a rounding step
  // counts as unusual and gets a master of its own.
  const pagemind::PageSheet d;
  // 0.59 in is about 1.5 cm, the MARGIN_TOP_LAND of the landscape master.
  const double top = s.landscape ? 0.59 : d.top_in;
  return s.width_in == (s.landscape ? d.height_in : d.width_in) &&
         s.height_in == (s.landscape ? d.width_in : d.height_in) && s.left_in == d.left_in &&
         s.right_in == d.right_in && s.top_in == top && s.bottom_in == top;
}

std::string join(const Fragments& f) {
  std::string out;
  for (const auto& s : f) out += s;
  return out;
}

// One archive being written; discarded (nothing left behind) unless closed.
class ZipWriter {
 public:
  // ZIP_TRUNCATE drops whatever an existing file held. When opening fails there is no archive
  // handle to ask for the reason, so the message is built from the bare error code.
  explicit ZipWriter(const std::string& path) {
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za_) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      // The text belongs to `ze`, so it is copied into a string before zip_error_fini releases it.
      std::string msg = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw std::runtime_error("cannot create " + path + ": " + msg);
    }
  }
  // Runs with a live handle only when close() was not reached or failed; discarding then drops all
  // that was added.
  ~ZipWriter() {
    if (za_) zip_discard(za_);
  }
  // A copy would hold the same handle, and both destructors would discard it.
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees the bytes. It
  // reads them when the archive is closed, which means `data` must stay alive and unchanged until
  // close() returns.
  void add(const std::string& name, const void* data, size_t size, bool store) {
    zip_source_t* src = zip_source_buffer(za_, data, size, 0);
    if (!src) fail("cannot add " + name);
    const zip_int64_t idx = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      // libzip takes over the source only when the member was added; after a failure it is still
      // ours to free.
      zip_source_free(src);
      fail("cannot add " + name);
    }
    const auto i = static_cast<zip_uint64_t>(idx);
    // The 0 asks for the method's default compression level.
    if (zip_set_file_compression(za_, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0) fail("compression " + name);
    // No extra fields: the first member must be readable at a fixed offset.
    zip_file_extra_field_delete(za_, i, ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  }

  // A successful zip_close frees the handle, so it is cleared to keep the destructor off it. After
  // a failed one the handle is still valid: fail() reads the error from it and the destructor
  // discards it.
  void close() {
    if (zip_close(za_) < 0) fail("cannot write archive");
    za_ = nullptr;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + zip_strerror(za_));
  }
  zip_t* za_ = nullptr;
};

}  // namespace

// Looks the sheet up among those already met and adds it when new. Entries are only appended, so
// the entry at index k is named "Sheet_" and k + 1: with two stored, the next is "Sheet_3". The
// masters are written from this list by _styles_xml, so every sheet has to be asked for before
// save().
std::string OdtDoc::master_for(const pagemind::PageSheet& sheet) {
  if (usual_sheet(sheet)) return master_for(sheet.landscape);
  // Exact comparison of all six measures; the smallest difference makes another master.
  auto same = [&](const pagemind::PageSheet& a) {
    return a.width_in == sheet.width_in && a.height_in == sheet.height_in && a.left_in == sheet.left_in &&
           a.right_in == sheet.right_in && a.top_in == sheet.top_in && a.bottom_in == sheet.bottom_in;
  };
  for (const auto& [name, s] : sheets_)
    if (same(s)) return name;
  sheets_.emplace_back("Sheet_" + std::to_string(sheets_.size() + 1), sheet);
  return sheets_.back().first;
}

// Overwrites any break or master still waiting from before. The finisher remembers the body's
// length at this moment and compares it when called: an unchanged length means the page wrote
// nothing to the body. It holds `this`, so the document must outlive it and stay at its address.
std::function<void()> OdtDoc::mark_page_start(bool page_break, const std::string& master) {
  const size_t mark = body.size();
  pending_break_ = page_break;
  pending_master_ = master;
  return [this, mark]() {
    if (body.size() == mark && (pending_break_ || !pending_master_.empty())) add_paragraph("");
  };
}

// Hands over the waiting break and master and clears them, so they are applied once; a second call
// returns false and an empty name.
std::pair<bool, std::string> OdtDoc::_take_pending() {
  std::pair<bool, std::string> out{pending_break_, pending_master_};
  pending_break_ = false;
  pending_master_.clear();
  return out;
}

// Spacing comes in points, the left margin and the indent in centimetres: 12 pt before gives 12 /
// 28.3465, written "0.4233cm". `align` and `line_height` are inserted unescaped, so they must be
// finished values such as "end" or "120%".
std::string OdtDoc::_para_props(const std::string& align, double space_before, double margin_left,
                                double text_indent, bool page_break, const std::string& line_height,
                                double space_after) {
  std::vector<std::string> a;
  if (!align.empty()) {
    a.push_back("fo:text-align=\"" + align + "\"");
    a.push_back("style:justify-single-word=\"false\"");
  }
  if (page_break) a.push_back("fo:break-before=\"page\"");
  // Top and bottom margins are written even at zero and so override the parent style, while a zero
  // left margin or indent is left out and the parent's, such as a list style's, stays in force.
  a.push_back("fo:margin-top=\"" + _num(space_before / PT_PER_CM) + "cm\"");
  a.push_back("fo:margin-bottom=\"" + _num(space_after / PT_PER_CM) + "cm\"");
  if (margin_left != 0.0) a.push_back("fo:margin-left=\"" + _num(margin_left) + "cm\"");
  if (text_indent != 0.0) a.push_back("fo:text-indent=\"" + _num(text_indent) + "cm\"");
  if (!line_height.empty()) a.push_back("fo:line-height=\"" + line_height + "\"");
  std::string out = "<style:paragraph-properties";
  for (const auto& s : a) out += " " + s;
  return out + "/>";
}

// Zero, false and empty mean "inherit". With nothing set the result is an empty string, not an
// empty element.
std::string OdtDoc::_text_props(double font_pt, bool bold, bool italic, const std::string& font_name) {
  std::vector<std::string> a;
  if (font_pt != 0.0) a.push_back(size_attrs(font_pt));
  if (bold) a.push_back(BOLD_ATTRS);
  if (italic)
    a.push_back("fo:font-style=\"italic\" style:font-style-asian=\"italic\" style:font-style-complex=\"italic\"");
  if (!font_name.empty()) {
    // _quote_attr brings its own quotes, so none are added here.
    const std::string q = _quote_attr(font_name);
    a.push_back("style:font-name=" + q + " style:font-name-asian=" + q + " style:font-name-complex=" + q);
  }
  if (a.empty()) return "";
  std::string out = "<style:text-properties";
  for (const auto& s : a) out += " " + s;
  return out + "/>";
}

// Keeps first-use order without duplicates, because _styles_xml writes one element per entry and a
// repeated name would define the style twice.
void OdtDoc::note_running_style(const std::string& name) {
  if (std::find(running_styles_.begin(), running_styles_.end(), name) == running_styles_.end())
    running_styles_.push_back(name);
}

// Builds styles.xml: the named styles, then the page layouts and running styles, then the master
// pages that refer to them. It reads the sheets, header, footer and running styles as they stand,
// so it must run after the pages are written.
std::string OdtDoc::_styles_xml(double body_pt, const std::string& body_font_in) const {
  const std::string body_font = body_font_in.empty() ? "Times New Roman" : body_font_in;
  const std::string qf = _quote_attr(body_font);
  std::string x = XML_DECL;
  x += std::string("<office:document-styles ") + NS + " office:version=\"1.3\">";
  x += "<office:font-face-decls><style:font-face style:name=" + qf + " svg:font-family=" + qf +
       " style:font-pitch=\"variable\"/></office:font-face-decls>";
  x += "<office:styles>";
  // "Standard" is the parent of the heading, list and table styles below, so the body font set
  // here reaches them all.
  x += "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\">"
       "<style:paragraph-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\" fo:line-height=\"100%\""
       " fo:text-align=\"start\"/><style:text-properties style:font-name=" +
       qf + " " + size_attrs(body_pt) + " fo:language=\"ru\" fo:country=\"RU\"/></style:style>";
  // Headings scale with the body: at 12 pt they become 18, 15.6 and 13.8 pt.
  x += heading_style(1, body_pt * 1.5);
  x += heading_style(2, body_pt * 1.3);
  x += heading_style(3, body_pt * 1.15);
  // The marker stands at 0.3 cm in all three styles and only the text moves: a bullet has margin
  // 0.6 and indent -0.3, a dash margin 0.9 and indent -0.6.
  for (const auto& [name, shown, list] : {std::tuple{LIST_BULLET, "List Bullet", "L_Bullet"},
                                          std::tuple{LIST_DASH, "List Dash", "L_Dash"},
                                          std::tuple{LIST_EM_DASH, "List Em Dash", "L_EmDash"}})
    x += std::string("<style:style style:name=\"") + name + "\" style:display-name=\"" + shown +
         "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"list\""
         " style:list-style-name=\"" + list + "\"><style:paragraph-properties fo:margin-left=\"" +
         _num(LIST_LEFT_CM - LIST_HANG_CM + list_hang_cm(name)) + "cm\" fo:text-indent=\"" +
         _num(-list_hang_cm(name)) + "cm\"/></style:style>";
  x += "<style:style style:name=\"Table_20_Contents\" style:display-name=\"Table Contents\""
       " style:family=\"paragraph\" style:parent-style-name=\"Standard\" style:class=\"extra\">"
       "<style:paragraph-properties fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\"/></style:style>";
  // The list names must match those used just above and in list_style_of.
  for (const auto& [list, mark, style] : {std::tuple{"L_Bullet", "\u2022", LIST_BULLET},
                                          std::tuple{"L_Dash", "\u2013", LIST_DASH},
                                          std::tuple{"L_EmDash", "\u2014", LIST_EM_DASH}}) {
    x += std::string("<text:list-style style:name=\"") + list + "\">";
    // The mark stands at the hanging indent and a tab takes the text on to
    // the indent, as in the Word writer: without the tab the office sets the
    // text right after a mark narrower than its room, and a dash touches its
    // word while the item's next lines stand further right.
    for (int level = 1; level <= 3; ++level) {
      // Each level moves 0.3 cm further right: 0.6, 0.9 and 1.2 cm for bullets, 0.9, 1.2 and 1.5
      // cm for dashes.
      const std::string indent = _num(LIST_LEFT_CM - LIST_HANG_CM + list_hang_cm(style) + 0.3 * (level - 1));
      x += "<text:list-level-style-bullet text:level=\"" + std::to_string(level) + "\" text:bullet-char=\"" + mark +
           "\"><style:list-level-properties text:list-level-position-and-space-mode=\"label-alignment\">"
           "<style:list-level-label-alignment text:label-followed-by=\"listtab\" text:list-tab-stop-position=\"" +
           indent + "cm\" fo:text-indent=\"" + _num(-list_hang_cm(style)) + "cm\" fo:margin-left=\"" + indent +
           "cm\"/></style:list-level-properties></text:list-level-style-bullet>";
    }
    x += "</text:list-style>";
  }
  x += "</office:styles>";
  x += "<office:automatic-styles>";
  x += page_layout("pm_port", A4_W, A4_H, "portrait", MARGIN_TOP);
  x += page_layout("pm_land", A4_H, A4_W, "landscape", MARGIN_TOP_LAND);
  // Sheets are kept in inches, page_layout takes centimetres.
  constexpr double CM = 2.54;
  for (size_t k = 0; k < sheets_.size(); ++k) {
    const auto& sh = sheets_[k].second;
    x += page_layout("pm_sheet_" + std::to_string(k + 1), sh.width_in * CM, sh.height_in * CM,
                     sh.landscape ? "landscape" : "portrait", sh.top_in * CM, sh.bottom_in * CM, sh.left_in * CM,
                     sh.right_in * CM);
  }
  // Header and footer live in this part and cannot use the automatic styles of content.xml, so the
  // paragraph styles they use are repeated here.
  for (const auto& name : running_styles_) x += para_styles.element(name);
  x += "</office:automatic-styles><office:master-styles>";
  // Each master carries its own copy of the header and footer, or they would vanish on pages that
  // switch master. An empty one is left out altogether.
  const std::string running = (header.empty() ? std::string() : "<style:header>" + join(header) + "</style:header>") +
                              (footer.empty() ? std::string() : "<style:footer>" + join(footer) + "</style:footer>");
  x += "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm_port\">" + running +
       "</style:master-page>";
  x += "<style:master-page style:name=\"Landscape\" style:page-layout-name=\"pm_land\">" + running +
       "</style:master-page>";
  // The number must be formed as in the layout loop above, since it ties a master to its page
  // layout.
  for (size_t k = 0; k < sheets_.size(); ++k)
    x += "<style:master-page style:name=\"" + sheets_[k].first + "\" style:page-layout-name=\"pm_sheet_" +
         std::to_string(k + 1) + "\">" + running + "</style:master-page>";
  x += "</office:master-styles></office:document-styles>";
  return x;
}

// The pools are written whole, so the body must be complete by now: a style added later would be
// missing from the part.
std::string OdtDoc::_content_xml() const {
  std::string x = XML_DECL;
  x += std::string("<office:document-content ") + NS + " office:version=\"1.3\">";
  x += "<office:automatic-styles>" + para_styles.xml() + table_styles.xml() + frame_styles.xml() +
       "</office:automatic-styles>";
  x += "<office:body><office:text>" + join(body) + "</office:text></office:body></office:document-content>";
  return x;
}

// The root entry repeats the type stored in the mimetype member. Pictures are all declared as PNG,
// so the store must hold PNG bytes.
std::string OdtDoc::_manifest_xml(const std::vector<std::string>& picture_members) {
  std::string x = XML_DECL;
  x += "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
       " manifest:version=\"1.3\">";
  x += std::string("<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"") +
       MIME + "\"/>";
  for (const char* m : {"content.xml", "styles.xml", "meta.xml"})
    x += std::string("<manifest:file-entry manifest:full-path=\"") + m + "\" manifest:media-type=\"text/xml\"/>";
  for (const auto& m : picture_members)
    x += "<manifest:file-entry manifest:full-path=" + _quote_attr(m) + " manifest:media-type=\"image/png\"/>";
  return x + "</manifest:manifest>";
}

std::string OdtDoc::_meta_xml() {
  return std::string(XML_DECL) + "<office:document-meta " + NS +
         " office:version=\"1.3\"><office:meta><meta:generator>Orvanta</meta:generator></office:meta>"
         "</office:document-meta>";
}

// Every part is built into a local string before the archive is opened. The strings also outlive
// the writer, which reads them only in close(). Any failure is thrown to the caller.
void OdtDoc::save(const std::string& path, double body_pt, const std::string& body_font) const {
  std::vector<std::string> members;
  for (const auto& [name, bytes] : images) members.push_back(name);
  const std::string manifest = _manifest_xml(members);
  const std::string meta = _meta_xml();
  const std::string styles = _styles_xml(body_pt, body_font);
  const std::string content = _content_xml();
  const std::string mime = MIME;

  // Readers of the finished file never see a half-written package.
  const std::string tmp = path + ".tmp";
  // Clears a leftover from an earlier run. The error is ignored here; a path that cannot be
  // written shows up when the archive is opened.
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  try {
    // Declared inside the try block so that it is destroyed, and the archive discarded, before the
    // handler removes the temporary file.
    ZipWriter zw(tmp);
    // OpenDocument wants this member first and uncompressed, so that the file type can be read
    // straight from the leading bytes.
    zw.add("mimetype", mime.data(), mime.size(), true);
    zw.add("META-INF/manifest.xml", manifest.data(), manifest.size(), false);
    zw.add("meta.xml", meta.data(), meta.size(), false);
    zw.add("styles.xml", styles.data(), styles.size(), false);
    zw.add("content.xml", content.data(), content.size(), false);
    for (const auto& [name, bytes] : images) zw.add(name, bytes.data(), bytes.size(), false);
    zw.close();
    // Only a closed archive is complete on disk, so the move comes after close(). Both names are
    // in one directory, and an existing file at `path` is replaced.
    std::filesystem::rename(tmp, path);
  } catch (...) {
    // The error-code form does not throw, so the original exception is the one passed on.
    std::filesystem::remove(tmp, ec);
    throw;
  }
}

}  // namespace orvanta::odt::detail
