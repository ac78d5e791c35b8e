// inkpatch: the page patch tool. It renders pages for editing, marks up their
// text lines with the look of each line (paper, ink, family, size, weight) and
// writes edited documents. The same code serves the page editor in-process and
// the `inkpatch` command-line program.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

namespace orvanta::inkpatch {

using Json = nlohmann::ordered_json;

// ---------------------------------------------------------------- settings --

// The tool's settings, read from the environment once, on first use. Reading
// fails (std::runtime_error) when a numeric variable does not convert.
struct Settings {
  int WORK_DPI = 220;
  double MAX_MPX = 16.0;
  double OSD_MIN_CONF = 2.0;
  std::string DEFAULT_LANG = "rus+eng";
  int JPEG_QUALITY = 88;
  int APPLY_DPI_MAX = 400;
  int APPLY_DPI_FALLBACK = 300;
  bool SHIFT_TAIL = true;
};
const Settings& settings();

inline constexpr int WORD_CONF_FLOOR = 30;
inline constexpr int MIN_FONT_PX = 6;
inline constexpr int MAX_EDITS = 800;
inline constexpr int MAX_TEXT_LEN = 4000;
inline constexpr int BOXES_VERSION = 5;

// Hard ceiling on the pixels of any page image the tool decodes or renders;
// checked from the image header (or the page size) before any decoding.
inline constexpr double MAX_DECODE_PIXELS = 200e6;
// Time allowed to one Tesseract run; a run that takes longer is a failure.
inline constexpr int TESSERACT_TIMEOUT_S = 300;

// Tuning values and font tables of the drawing code.
namespace detail {
inline constexpr double COND_MIN = 0.82;
inline constexpr double ROT_MAX = 45.0;
inline constexpr double BOLD_SIGMAS = 2.5;
inline constexpr double BOLD_MIN_SPREAD = 0.25;
inline constexpr double BOLD_MAX_SPREAD = 1.2;
inline constexpr int BOLD_MIN_LETTERS = 3;
inline constexpr const char* WIN_TESSERACT = "C:\\Program Files\\Tesseract-OCR\\tesseract.exe";
extern const std::array<const char*, 13> FAMILIES;
extern const std::array<const char*, 7> FONT_DIRS;
// Position of a style in a file set: regular, bold, italic, bold italic.
int STYLE_IDX(bool bold, bool italic);
// The file sets of a family key; an unknown key gives the sets of serif.
const std::vector<std::array<const char*, 4>>& FAMILY_FILES(const std::string& family);
}  // namespace detail

bool is_family(const std::string& key);

// The Tesseract program every run of the tool uses ("tesseract" from PATH
// unless the host sets another).
std::string tesseract_cmd();
void set_tesseract_cmd(const std::string& path);

// ------------------------------------------------------------------- fonts --

struct InkBox {
  int left = 0, top = 0, right = 0, bottom = 0;  // relative to the drawing origin
};

// One scalable face at one pixel size. The origin of a text is the left end of
// its baseline moved up by the ascent, so (0, 0) is the top-left of the line.
// Every operation is guarded: one font may be used by several threads at once.
class Font {
 public:
  // nullptr on failure. `hinted`: the outlines fitted to the pixel grid, which
  // keeps small type crisp on screen but snaps the height of the small
  // letters to whole pixels.
  static std::shared_ptr<Font> load(const std::string& path, int px, bool hinted = true);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int size() const { return px_; }
  const std::string& path() const { return path_; }
  InkBox text_box(const std::string& text) const;  // ink box of the text on one line
  double advance(const std::string& text) const;   // advance length in pixels
  int ascent() const { return ascent_; }
  int descent() const { return descent_; }  // positive, below the baseline
  // Anti-aliased drawing at (x, y) (the origin above). The canvas is CV_8UC1,
  // CV_32FC1 or CV_8UC3; `colour` holds one value per channel.
  void draw(cv::Mat& canvas, double x, double y, const std::string& text,
            const cv::Scalar& colour) const;

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string path_;
  int px_ = 0, ascent_ = 0, descent_ = 0;
  mutable std::mutex mu_;
};

using FontPtr = std::shared_ptr<Font>;
FontPtr _font(bool bold, bool italic, int px, const std::string& family = "serif");
std::pair<FontPtr, std::optional<int>> _size_for_height(const std::string& probe, int h_px,
                                                        bool bold, bool italic,
                                                        const std::string& family);
// The font hinted, or with its outlines as they are (`hinted` false): an
// unhinted font's small letters grow with the size step by step, where a
// hinted font's snap to whole pixels. New text sized to a line's letters is
// drawn unhinted where the hinted font's whole pixels miss them (half a
// pixel is a few per cent of body type).
FontPtr _font(bool bold, bool italic, int px, const std::string& family, bool hinted);
double _auto_pt(const std::string& text, int h_px, const std::string& family, int dpi);
std::optional<double> _family_miss(const std::string& probe, int box_w, int h_px,
                                   const std::string& family);
std::string _pick_family(const std::string& probe, int box_w, int h_px, bool bold, bool italic);

// --------------------------------------------------------------- rendering --

struct RenderedPage {
  cv::Mat image;  // 8-bit RGB
  int dpi = 0;
  std::optional<std::pair<double, double>> size_pt;  // sheet size of a PDF page
};

bool is_pdf_path(const std::filesystem::path& src);
RenderedPage _render_page(const std::filesystem::path& src, long page, bool for_output = false);
int _page_count(const std::filesystem::path& src);
int _fit_dpi(double w_pt, double h_pt, std::optional<int> base = std::nullopt);
cv::Mat _rotate(const cv::Mat& img, long rot);
int _osd_rot(const cv::Mat& img);
std::pair<cv::Mat, int> render_preview(const std::filesystem::path& src, long page);

// Renders the listed pages of `src` about `height` pixels high in one pass over
// the document (at most 72 dpi, never below a scale of 0.02) and hands each to
// `on_page` in list order; pages outside the document are passed over, and
// `stop` is read before each page. A picture file gives page 0, shrunk to fit
// height x height. Failures are thrown; pages already handed over stay valid.
using ThumbSink = std::function<void(int page, const cv::Mat& rgb)>;
void render_thumbnails(const std::filesystem::path& src, const std::vector<int>& pages, int height,
                       const std::atomic<bool>& stop, const ThumbSink& on_page);

// ------------------------------------------------------------ page markup --

struct LineFragment {
  std::array<double, 4> bbox{};  // x0, y0, x1, y1 in the line frame
  std::string text;
  double conf = 0.0;
  std::vector<std::pair<double, double>> words;
  // The line recognition read this fragment in, before it was cut at a
  // column gap or a table's rules: fragments of one such line share it
  // (-1: unknown).
  int line = -1;
};

struct LineStyle {
  std::string bg, ink, ff;
  double pt = 0.0;
  bool b = false;
};

struct LineBox {
  std::string bg, ink, ff;
  double pt = 0.0;
  bool b = false;
  int i = 0;
  double x = 0, y = 0, w = 0, h = 0, mw = 0;
  std::vector<std::pair<double, double>> wds;
  std::string text, align;
  double conf = 0.0;
};

struct BoxesMeta {
  bool ok = true;
  int v = BOXES_VERSION;
  long page = 0;
  int pages_total = 0;
  int rot = 0;
  int w = 0, h = 0, dpi = 0;
  std::vector<LineBox> boxes;
  std::optional<std::array<double, 4>> area;
};

Json to_json(const LineBox& box);

std::pair<BoxesMeta, cv::Mat> build_boxes(const std::filesystem::path& src, long page,
                                          const std::string& lang,
                                          std::optional<std::array<double, 4>> area = std::nullopt);

// ------------------------------------------------------------------ edits --

// One edit of a page; the front end passes it through to the patching engine.
using PatchPayload = Json;

struct PageEntry {
  long long rot = 0;
  std::vector<PatchPayload> edits;
};
using SaveSpec = std::map<long long, PageEntry>;

SaveSpec _load_spec(const std::filesystem::path& path);

// Paints the edits into the page image and answers how many it applied.
int _patch_page(cv::Mat& img, const std::vector<PatchPayload>& edits);

// --------------------------------------------------------------- commands --

std::pair<int, int> apply_edits(const std::filesystem::path& src, const SaveSpec& spec,
                                const std::filesystem::path& out_pdf);
double _pdf_resolution(const cv::Mat& img, int dpi,
                       const std::optional<std::pair<double, double>>& size_pt);
std::string _page_pdf_bytes(const cv::Mat& img, int dpi,
                            const std::optional<std::pair<double, double>>& size_pt = std::nullopt);

int cmd_preview(const std::string& src, const std::string& out_dir, long page, int max_px);
int cmd_render(const std::string& src, const std::string& spec_path, long page,
               const std::string& out_jpg, int max_px);
int cmd_boxes(const std::string& src, const std::string& out_dir, long page, int max_px,
              const std::string& lang, std::optional<std::array<double, 4>> area,
              std::optional<std::string> out_name);
int cmd_apply(const std::string& src, const std::string& spec_path, const std::string& out_pdf);

// The command line: answers the exit status; failures are thrown.
int main(const std::vector<std::string>& argv);

// ---------------------------------------------------------- library table --

// The version of the table below; a caller refuses any other.
inline constexpr int INKPATCH_ABI_VERSION = 3;

struct InkpatchApi {
  int abi_version;
  int boxes_version;
  std::pair<BoxesMeta, cv::Mat> (*build_boxes)(const std::filesystem::path&, long,
                                               const std::string&,
                                               std::optional<std::array<double, 4>>);
  std::pair<cv::Mat, int> (*render_preview)(const std::filesystem::path&, long);
  RenderedPage (*render_page)(const std::filesystem::path&, long, bool);
  cv::Mat (*rotate)(const cv::Mat&, long);
  int (*page_count)(const std::filesystem::path&);
  FontPtr (*font)(bool, bool, int, const std::string&);
  std::pair<FontPtr, std::optional<int>> (*size_for_height)(const std::string&, int, bool, bool,
                                                            const std::string&);
  std::pair<int, int> (*apply_edits)(const std::filesystem::path&, const SaveSpec&,
                                     const std::filesystem::path&);
  int (*patch_page)(cv::Mat&, const std::vector<PatchPayload>&);
  // Advance length in pixels of a text set in the font (Font::advance, which a
  // caller that only loads the library cannot reach).
  double (*text_advance)(const Font&, const std::string&);
  std::string (*tesseract_cmd)();
  void (*set_tesseract_cmd)(const std::string&);
  void (*render_thumbnails)(const std::filesystem::path&, const std::vector<int>&, int,
                            const std::atomic<bool>&, const ThumbSink&);
};

}  // namespace orvanta::inkpatch

// The library's table of entries; null when its settings cannot be read.
extern "C" const orvanta::inkpatch::InkpatchApi* orvanta_inkpatch_api();
