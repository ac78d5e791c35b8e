// Regions of a scan that stay images: graphics blocks of a light Tesseract
// layout probe, unread ink-dense blocks and coloured round stamps, each cut
// out of the colour page as a picture element.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/layout/records.hpp"

namespace orvanta::pagemind {

inline constexpr double PIC_MAX_ASPECT = 12.0;
inline constexpr double PIC_MIN_AREA_IN2 = 0.02;
inline constexpr double PIC_SPARSE_INK = 0.3;
inline constexpr int PIC_WHITE_THRESH = 235;

namespace detail {
inline constexpr int PHOTO_PROBE_SIDE = 1200;
inline constexpr const char* HOCR_BLOCK_RE =
    R"RE(class='(ocr_photo|ocr_separator)'[^>]*?title="bbox (\d+) (\d+) (\d+) (\d+)")RE";

inline constexpr double PHOTO_MIN_FRAC = 0.004;
inline constexpr double PHOTO_MAX_FRAC = 0.92;
inline constexpr double PHOTO_TABLE_OVERLAP = 0.3;
inline constexpr double PHOTO_TEXT_COVER = 0.06;
// A graphics hint holding this many sure words of the page's pass is text.
inline constexpr int PHOTO_TEXT_SURE_WORDS = 8;
inline constexpr int PIC_EDGE_THRESH = 25;
inline constexpr double PIC_MIN_EDGE = 0.08;
// A colour drawing: at least this share of its pixels of strong colour (the
// spread of R, G and B at least COLOUR_DRAWING_CHROMA) and at least
// COLOUR_DRAWING_MIN_EDGE sharp pixels (its outlines).
inline constexpr int COLOUR_DRAWING_CHROMA = 60;
inline constexpr double COLOUR_DRAWING_MIN_SHARE = 0.10;
inline constexpr double COLOUR_DRAWING_MIN_EDGE = 0.01;
inline constexpr int MAX_STAMPS_PER_PAGE = 3;
inline constexpr int STAMP_MAX_SWALLOWED = 1;
// Edge pixels of one crop up to which the circle search runs at full
// resolution (about a third of a second); a crop with more is reduced.
inline constexpr int STAMP_HOUGH_EDGE_BUDGET = 30000;
// A drawn figure: its stroke covers at most this share of its box, holds at
// least this share of the ink in its box, and at least this share of the
// stroke is neither a horizontal nor a vertical run.
inline constexpr double FIGURE_MAX_INK = 0.2;
inline constexpr double FIGURE_MIN_OWN_INK = 0.6;
inline constexpr double FIGURE_MIN_SLANTED = 0.2;
// Least score of a word that counts as read on a figure.
inline constexpr double FIGURE_WORD_MIN_SCORE = 0.5;

// The look that decides whether the graphics probe is worth its run, on the
// page reduced to PHOTO_GATE_SIDE on its longer side. Marks are pixels darker
// by more than PHOTO_GATE_TONE than the paper around them (the brightest
// pixel within PHOTO_GATE_PAPER) or coloured (channel spread at least
// PHOTO_GATE_CHROMA), less the rules of tables and forms (thin runs of
// PHOTO_GATE_RULE pixels or more, thinner than PHOTO_GATE_THICK) and the dark
// surround of a photographed sheet where it is a desk: flat (the spread of its
// grey at most PHOTO_GATE_FLAT, as the pictures step judges the surround), or
// smooth (fewer sharp pixels than a picture cut out of the page needs,
// PIC_MIN_EDGE) and spanning PHOTO_GATE_AROUND of the page both ways. A square tile of PHOTO_GATE_TILE pixels,
// placed every PHOTO_GATE_STEP, is picture-like when at least PHOTO_GATE_FILL
// of it is marked and at most PHOTO_GATE_EMPTY_ROWS of its rows are paper:
// lines of type, even large bold ones, leave rows of paper across the whole
// tile between them; photos, halftones, slanted hatching and filled logos do
// not. A tile is 14 mm on an A4 page, about the side of the smallest region
// the probe's hints are kept for (PHOTO_MIN_FRAC of the page, 16 mm square),
// and a picture's edge, inside PHOTO_GATE_PAPER of the paper, is marked
// however dark the picture is.
inline constexpr int PHOTO_GATE_SIDE = 1000;
inline constexpr int PHOTO_GATE_TONE = 20;
inline constexpr int PHOTO_GATE_PAPER = 31;
inline constexpr int PHOTO_GATE_CHROMA = 40;
inline constexpr int PHOTO_GATE_RULE = 60;
inline constexpr int PHOTO_GATE_THICK = 5;
inline constexpr int PHOTO_GATE_TILE = 48;
inline constexpr int PHOTO_GATE_STEP = 12;
inline constexpr double PHOTO_GATE_FILL = 0.25;
inline constexpr int PHOTO_GATE_EMPTY_ROWS = 1;
inline constexpr double PHOTO_GATE_FLAT = 20.0;
inline constexpr double PHOTO_GATE_AROUND = 0.9;

// Set for good once a probe run with the light model folder failed.
extern std::atomic<bool> PROBE_TD_BAD;
// The longest a probe's Tesseract run may take; a run that takes longer is
// killed and counts as a failed probe.
extern std::atomic<long long> PHOTO_PROBE_TIMEOUT_MS;
}  // namespace detail

// Boxes (x0, y0, x1, y1) of the image blocks of a Tesseract layout run, in
// the pixels of `page_color`. Empty when switched off (ORVANTA_NOPHOTOBLOCKS)
// or when the probe fails.
std::vector<BoxI> _photo_probe(const cv::Mat& page_color);

// The hOCR text of one Tesseract run over an RGB image. Throws on failure.
std::string _hocr_layout(const cv::Mat& im);

// The light model folder holding eng.traineddata, or nothing: the forced one
// (ORVANTA_PROBE_TESSDATA), else "models/tessfast" in the first of the
// program's folders that has it (probe_model_folders).
std::optional<std::string> _probe_tessdata_dir();
// Where the program keeps its data folders, in the order they are searched:
// this library's own folder, then the program's folder and its "_internal".
// A staged engine is loaded from copies that are gone once loaded, and finds
// the models in the program's folder.
std::vector<std::filesystem::path> probe_model_folders();
std::optional<std::string> probe_tessdata_dir_in(const std::vector<std::filesystem::path>& folders);

// Whether the page may hold a photo or a picture the graphics probe would
// find: a filled, toned or coloured area larger than type, or a page darker
// than paper. Pages of text, tables and forms alone hold none, and the probe
// (an extra Tesseract run) is spared on them.
bool _page_may_hold_photo(const cv::Mat& page_color);

// The ocr_photo boxes of an hOCR text, unscaled, in file order.
std::vector<BoxI> _hocr_photo_boxes(const std::string& hocr);

// The probe's hints that are worth a picture: neither tiny nor the whole page,
// not on a larger table, not holding text.
std::vector<BoxF> _photo_regions(const std::vector<BoxF>& boxes, int W, int H,
                                 const std::vector<BoxF>& table_boxes, const std::vector<TessWord>& words);

// The boxes of the figures drawn in lines on a page (charts, plots): one
// connected stroke at least an inch each way, sparse, holding most of the ink
// of its box, a good part of it slanted or curved, with readable words on
// less than PHOTO_TEXT_COVER of it; grown by the letterless words (axis
// values) within one and a half character heights of it. `mask` is the ink
// mask; ink inside `claimed` (tables) is left out. No words, no figures.
std::vector<BoxF> _drawn_figures(const cv::Mat& mask, const std::vector<BoxF>& claimed, double char_h, int dpi,
                                 const std::vector<TessWord>& words);

// One region cut out of the page as a picture, or null when it is too small,
// too thin or shows no drawn structure.
PicturePtr _picture_from_region(const cv::Mat& image, const BoxF& box, int dpi);

// Whether a cut-out shows sharp edges rather than smooth scanner noise.
bool _looks_like_graphics(const cv::Mat& crop, std::optional<double> min_edge = std::nullopt);

// Whether a cut-out is a colour drawing: large flat fills of strong colour
// with drawn outlines. Such a drawing has too few edges for
// _looks_like_graphics, yet no scanner shadow or paper tint is that colourful.
bool _looks_like_colour_drawing(const cv::Mat& crop);

// A block OCR could not read, tightened to its ink, as a picture (RGBA with a
// transparent background when the ink is sparse), or null.
PicturePtr _maybe_picture(const cv::Mat& image, const cv::Mat& pic_mask, const BoxF& box, int dpi, double char_h,
                          const std::vector<TessWord>* words = nullptr);

// RGBA copy whose near-white pixels (R, G and B all >= thresh) are transparent.
cv::Mat _whiten_to_alpha(const cv::Mat& crop, int thresh = PIC_WHITE_THRESH);

// A coloured round stamp: centre x, centre y, radius in image pixels.
using StampCircle = std::array<int, 3>;

// The coloured round stamps of a page; `dpi` is not used.
std::vector<StampCircle> _detect_round_stamps(const cv::Mat& color_image, int dpi);

namespace detail {
// The circles in one crop of the search picture (centre x, y and radius in the
// crop's pixels), for a page `page_width` wide. A crop with more edge pixels
// than `edge_budget` is reduced by a whole factor first and its circles are
// brought back to full resolution.
std::vector<cv::Vec3f> stamp_circles(const cv::Mat& crop, int page_width, int rmin, int rmax, int edge_budget);
// The smallest and the largest channel of each pixel of an 8-bit RGB image;
// their difference is how coloured the pixel is (0 for grey, 255 for a pure
// printing colour).
void channel_extremes(const cv::Mat& rgb, cv::Mat& lo, cv::Mat& hi);
}  // namespace detail

// The page's elements with the paragraphs read off each stamp removed and the
// stamps appended as pictures; the same elements when no stamp is accepted.
std::vector<Element> _apply_round_stamps(const std::vector<Element>& elements, const cv::Mat& color_image, int dpi);

}  // namespace orvanta::pagemind
