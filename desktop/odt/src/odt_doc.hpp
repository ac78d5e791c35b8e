// The OpenDocument text under construction: XML fragments of the body,
// header and footer, pools of automatic styles, the picture store, and the
// element writers that fill them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "orvanta/layout/records.hpp"
#include "orvanta/pagemind/pagemind.hpp"

namespace orvanta::odt {

namespace detail {

inline constexpr const char* MIME = "application/vnd.oasis.opendocument.text";
inline constexpr double A4_W = 21.0;
inline constexpr double A4_H = 29.7;
inline constexpr double MARGIN_SIDE = 2.0;
inline constexpr double MARGIN_TOP = 2.0;
inline constexpr double MARGIN_TOP_LAND = 1.5;
inline constexpr double PT_PER_CM = 28.3465;
// The bulleted list paragraph style and its indent: the text at
// LIST_LEFT_CM, the marker LIST_HANG_CM further left.
inline constexpr const char* LIST_BULLET = "List_20_Bullet";
inline constexpr const char* LIST_DASH = "List_20_Dash";
inline constexpr const char* LIST_EM_DASH = "List_20_Em_20_Dash";
// The list style that draws a list paragraph style's marks, or nothing for a
// style that is no list.
inline const char* list_style_of(const std::string& para_style) {
  return para_style == LIST_BULLET    ? "L_Bullet"
         : para_style == LIST_DASH    ? "L_Dash"
         : para_style == LIST_EM_DASH ? "L_EmDash"
                                      : nullptr;
}
inline constexpr double LIST_LEFT_CM = 0.6;
inline constexpr double LIST_HANG_CM = 0.3;
// How far a list's text stands right of its marker: a dash takes twice a
// bullet's room, or it would run into the text.
inline double list_hang_cm(const std::string& para_style) {
  return para_style == LIST_BULLET ? LIST_HANG_CM : 2 * LIST_HANG_CM;
}

// Record alignment to fo:text-align; empty for an alignment not listed.
std::string ALIGN(const std::string& align);

// The namespace declarations on the root of every part but the manifest.
extern const char* const NS;

}  // namespace detail

// --- Text and numbers ------------------------------------------------------------

// The text with every character XML 1.0 forbids (and every malformed UTF-8
// byte) removed.
std::string _xml_clean(const std::string& text);
// Fixed point with four decimals, trailing zeros and point removed.
std::string _num(double value);
// The markup of a paragraph's text: line breaks, blank runs, tabs, entities.
std::string _esc_text(const std::string& text);
// An attribute value from data, escaped and quoted.
std::string _quote_attr(const std::string& value);
double _cm_from_px(double px, double dpi);
// "Heading 1" -> "Heading_20_1".
std::string _odf_style_name(const std::string& word_style);

namespace detail {

// One pool of automatic styles; equal keys share one name.
class StylePool {
 public:
  explicit StylePool(std::string prefix) : prefix_(std::move(prefix)) {}
  std::string get(const std::string& family, const std::string& props_xml, const std::string& parent = "",
                  const std::string& extra_attrs = "");
  std::string xml() const;
  // The element of one style of this pool, by name ("" when unknown).
  const std::string& element(const std::string& name) const;
  size_t size() const { return order_.size(); }

 private:
  std::string prefix_;
  std::map<std::tuple<std::string, std::string, std::string, std::string>, std::string> by_key_;
  std::vector<std::pair<std::string, std::string>> order_;  // (name, element)
};

}  // namespace detail

// The paragraph settings of a layout element (keyword arguments of add_paragraph).
struct ParaKwargs {
  std::string align = "left";
  double font_pt = 0.0;
  bool bold = false;
  bool italic = false;
  std::string font_name;
  std::string style_name;
  double margin_left_cm = 0.0;
  double text_indent_cm = 0.0;
  double space_before = 0.0;  // points
  double space_after = 0.0;   // points
  double tab_right_cm = 0.0;  // a right tab stop this far from the indent (0: none)
  double tab_left_cm = 0.0;   // a left tab stop this far from the indent (0: none)
  double line_at_least_pt = 0.0;  // lines at least this far apart (0: the style's spacing)
  double line_exact_pt = 0.0;     // lines exactly this high (0: the style's spacing)
  bool list_own_size = false;     // a list item written at font_pt, not its style's size
};

using Fragments = std::vector<std::string>;
// A cell of add_table: text, or finished paragraph fragments.
using CellContent = std::variant<std::string, Fragments>;

namespace detail {

class OdtDoc {
 public:
  Fragments body;
  StylePool para_styles{"P"};
  StylePool table_styles{"Ta"};
  StylePool frame_styles{"fr"};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;  // insertion order
  Fragments header;
  Fragments footer;

  static std::string master_for(bool landscape) { return landscape ? "Landscape" : "Standard"; }
  // The master page of a page's sheet: "Standard" and "Landscape" for A4
  // with the usual margins, one of its own ("Sheet_N") for any other sheet.
  std::string master_for(const pagemind::PageSheet& sheet);
  // Marks the start of an output page; the finisher writes one empty
  // paragraph when the page wrote nothing and a break or master still waits.
  std::function<void()> mark_page_start(bool page_break = false, const std::string& master = "");
  std::pair<bool, std::string> _take_pending();
  bool pending_break() const { return pending_break_; }
  const std::string& pending_master() const { return pending_master_; }

  static std::string _para_props(const std::string& align = "", double space_before = 0.0,
                                 double margin_left = 0.0, double text_indent = 0.0, bool page_break = false,
                                 const std::string& line_height = "", double space_after = 0.0);
  static std::string _text_props(double font_pt = 0.0, bool bold = false, bool italic = false,
                                 const std::string& font_name = "");

  // --- Element writers ---
  void add_paragraph(const std::string& text, const ParaKwargs& kw = {}, Fragments* out = nullptr);
  // (member name, natural width cm, natural height cm).
  std::tuple<std::string, double, double> add_image(const cv::Mat& image, double dpi);
  void add_picture_inline(const cv::Mat& image, double dpi, const std::string& align = "left",
                          double max_width_cm = 17.0, Fragments* out = nullptr);
  void add_picture_floating(const cv::Mat& image, double dpi, double x_cm, double y_cm, double w_cm, double h_cm,
                            const std::string& wrap = "parallel");
  // A frame of text at a place on the page (x, y from the page's corner,
  // width, all in cm), its height following its text; `wrap` as for a
  // floating picture.
  void add_text_floating(const std::string& text, const ParaKwargs& kw, double x_cm, double y_cm, double w_cm,
                         const std::string& wrap);
  // `gutters_cm`, when given (one value per column), makes the cells of each
  // column padded on the right by that much and nowhere else: the columns of
  // running text set side by side. `fit_pt`, when not zero, sets a dense
  // table as tight as it was printed: its text cells at that size, its cells
  // padded narrowly at the sides and not at all above and below. With `out`
  // the table goes into a cell's fragments (a table in a table), not the body.
  // `text_pt`, when not zero, is the size of its text cells when no `fit_pt`
  // is given (the type its cells were measured in); else they take the body's.
  // `cell_aligns`, when given, sets the text cells it names ((row, column),
  // a merged cell by its first) centred or to the right, as the page does.
  // `unruled_cols`, when given, names the columns of a ruled table drawn
  // without rules (a form's labels beside its box of codes): their cells
  // keep only the rule they share with a ruled neighbour.
  void add_table(const std::vector<std::vector<CellContent>>& rows,
                 const std::optional<std::vector<double>>& col_widths_cm, bool borderless = false,
                 const std::optional<std::vector<Span>>& h_spans = std::nullopt,
                 const std::optional<std::vector<Span>>& v_spans = std::nullopt,
                 const std::vector<double>& gutters_cm = {}, double fit_pt = 0.0, Fragments* out = nullptr,
                 double text_pt = 0.0, const std::map<std::pair<int, int>, std::string>* cell_aligns = nullptr,
                 const std::vector<int>* unruled_cols = nullptr);
  int table_count() const { return table_no_; }

  // --- Parts and package ---
  std::string _styles_xml(double body_pt = 12.0, const std::string& body_font = "Times New Roman") const;
  std::string _content_xml() const;
  static std::string _manifest_xml(const std::vector<std::string>& picture_members);
  static std::string _meta_xml();
  // Writes the package through "<path>.tmp", then moves it over `path`.
  void save(const std::string& path, double body_pt = 12.0,
            const std::string& body_font = "Times New Roman") const;

 private:
  std::string text_para_style(const std::string& align, bool page_break, const std::string& master);
  int table_no_ = 0;
  bool pending_break_ = false;
  std::string pending_master_;
  std::vector<std::pair<std::string, pagemind::PageSheet>> sheets_;  // masters of their own
  int text_frames_ = 0;
  // Paragraph styles used by the header and footer, in order of first use.
  std::vector<std::string> running_styles_;
  void note_running_style(const std::string& name);
};

}  // namespace detail

// What the element writers use of one export: pagemind's analysis entries,
// the export's context for them and its body size for styles.
struct OdtExport {
  const pagemind::PagemindApi* api = nullptr;
  std::shared_ptr<pagemind::ExportContext> ctx;  // null: the passes that need it are skipped
  double body_pt_for_styles = 12.0;
};

// --- Paragraph and picture writers --------------------------------------------------

ParaKwargs _para_kwargs(const Paragraph& el, double dpi);
bool _emit_floating_picture(const OdtExport& ex, detail::OdtDoc& doc, const Picture& el, const LayoutPage& page);
// A floating picture's caption: a frame of text at the caption's place on the
// sheet, which the text flows around as around the picture.
void _emit_floating_caption(const OdtExport& ex, detail::OdtDoc& doc, const pagemind::PictureCaption& c,
                            const LayoutPage& page);

// --- Table writers ----------------------------------------------------------------

// One line of a cell: plain text, a Paragraph record or a FormLine record.
using CellLine = std::variant<std::string, ParagraphPtr, FormLine>;
Fragments _cell_paragraphs(detail::OdtDoc& doc, const std::vector<CellLine>& lines, double dpi,
                           const std::string& default_align = "left");
void _emit_table(const OdtExport& ex, detail::OdtDoc& doc, const Table& el, const LayoutPage& page,
                 double text_width_cm, Fragments* out = nullptr);
void _emit_form_table(detail::OdtDoc& doc, const FormTable& ft, double text_width_cm);
void _emit_grid_band(const OdtExport& ex, detail::OdtDoc& doc, const LayoutPage& page,
                     const std::vector<pagemind::BandItemRow>& rows, double dpi, double text_width_cm);
// A band of text columns as one borderless row, a cell per column; each
// column's elements (top to bottom) go through `write_flow` into its cell,
// which gets the column's width in cm for its pictures and tables. The
// columns are spread over the text width, or, with `placed_cm` (a width per
// column) and `cm_per_px`, set at those widths where they stand on the page.
// Columns of `blocks` (lines kept as they stand) keep no more of the gutter
// than a placed block does: their lines run on into it rather than wrap.
void _emit_columns_band(detail::OdtDoc& doc, const std::vector<std::pair<int, int>>& cols,
                        const std::vector<pagemind::BandItemRow>& rows, double text_width_cm,
                        const std::function<void(const std::vector<Element>&, Fragments&, double)>& write_flow,
                        const std::vector<double>& placed_cm = {}, double cm_per_px = 0.0, bool blocks = false);

// --- Page emission ----------------------------------------------------------------

void _emit_page_bands_odt(const OdtExport& ex, detail::OdtDoc& doc, LayoutPage& page);

}  // namespace orvanta::odt
