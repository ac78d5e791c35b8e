// Phone photos made from the scan-like corpus, and one word retyped on them
// and measured. A corpus page (a desk scan turned by a known angle, with the
// expected text and place of every line) is photographed again: the sheet
// seen askew in perspective, light falling off across it, the ink faded, soft,
// noisy and saved as a JPEG. The map from the straight page to the photo is
// kept, so the repainted photo can be turned back onto the straight page and
// the new word's letters measured beside their neighbours with the same
// letter band that checks the turned scans (real_scan.hpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/testing/edit_distance.hpp"
#include "real_scan.hpp"

namespace photo_page {

namespace fs = std::filesystem;
using orvanta::inkpatch::Json;

struct CorpusLine {
  std::string text;
  cv::Rect box;  // pixels of the straight page
  std::string kind;
};

struct CorpusPage {
  std::string name;
  fs::path image;
  double skew_deg = 0;  // the scan's content turned counter-clockwise about the centre
  std::vector<CorpusLine> lines;
};

#if defined(ORVANTA_SCAN_CORPUS_TOOL) && defined(ORVANTA_SCAN_CORPUS_DIR)
// The corpus's pages, built first when needed: its desk scans, or with
// `photos` also its own phone photos and JPEG copies.
inline std::vector<CorpusPage> corpus_pages(bool photos) {
  const fs::path dir = ORVANTA_SCAN_CORPUS_DIR;
  const auto built = fixtures::run({ORVANTA_SCAN_CORPUS_TOOL, dir.string()});
  if (built.status != 0) throw std::runtime_error("scan corpus not built: " + built.err);
  const Json j = Json::parse(fixtures::read_text(dir / "corpus.json"));
  std::vector<CorpusPage> out;
  for (const Json& pj : j.at("pages")) {
    if (!photos && pj.at("jpeg_quality").get<int>() != 0) continue;
    CorpusPage p;
    p.name = pj.at("name");
    p.image = dir / pj.at("image").get<std::string>();
    p.skew_deg = pj.at("skew_deg");
    for (const Json& lj : pj.at("lines")) {
      const auto b = lj.at("box");
      p.lines.push_back({lj.at("text"), cv::Rect(cv::Point(b[0], b[1]), cv::Point(b[2], b[3])), lj.at("kind")});
    }
    out.push_back(std::move(p));
  }
  return out;
}

// The corpus's desk scans (its photos and JPEG copies left out: their own
// spoiling is not known here).
inline std::vector<CorpusPage> corpus_scans() { return corpus_pages(false); }

// The corpus page `name` (`photos`: among its photos too).
inline CorpusPage corpus_page(const std::string& name, bool photos) {
  const auto pages = corpus_pages(photos);
  const auto page = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.name == name; });
  if (page == pages.end()) throw std::runtime_error("no corpus page " + name);
  return *page;
}

// The markup of a corpus page, made by the inkpatch program in Russian.
inline Json corpus_markup(const CorpusPage& page) {
  fixtures::TempDir tmp;
  const auto b = fixtures::inkpatch({"boxes", page.image.string(), (tmp.path / "m").string(), "0", "4096", "rus"});
  if (b.status != 0) throw std::runtime_error("no markup of " + page.name + ": " + b.err);
  return Json::parse(fixtures::read_text(tmp.path / "m" / "p0.json"));
}
#endif

// The size most of a markup's lines are set at: the median of their sizes.
inline double typical_pt(const Json& markup) {
  std::vector<double> sizes;
  for (const auto& box : markup.at("boxes")) sizes.push_back(box.at("pt").get<double>());
  if (sizes.empty()) return 0.0;
  std::sort(sizes.begin(), sizes.end());
  return sizes[sizes.size() / 2];
}

// How a phone sees the sheet.
struct Look {
  const char* name;
  double stray;  // how far the sheet's corners stray, of the picture's width
  double shade;  // the light's weakest share, across the sheet
  double fade;   // the share of the ink's darkness that is left
  double blur;   // Gaussian sigma, pixels
  int quality;   // JPEG
  unsigned seed;
};

inline const std::vector<Look>& looks() {
  // JPEG quality 0: the desk scan itself, not photographed.
  static const std::vector<Look> all = {{"desk scan", 0.0, 1.0, 1.0, 0.0, 0, 0},
                                        {"scan as it is", 0.0, 1.0, 1.0, 0.3, 95, 30},
                                        {"photo, even light", 0.015, 0.75, 0.8, 1.0, 75, 31},
                                        {"photo, dim corner, faded ink", 0.03, 0.5, 0.55, 1.2, 68, 32},
                                        {"photo, strong perspective, very faded", 0.045, 0.55, 0.45, 1.4, 62, 33}};
  return all;
}

struct Photo {
  cv::Mat rgb;       // the photo as the JPEG decodes it
  cv::Mat to_photo;  // 3 x 3, from the straight page to the photo
};

// The corpus scan photographed with `look`; the picture keeps the page's size
// and the sheet fills about 90 % of it.
inline Photo photograph(const CorpusPage& page, const Look& look) {
  if (look.quality == 0) {
    cv::Mat bgr = cv::imread(page.image.string(), cv::IMREAD_COLOR);
    if (bgr.empty()) throw std::runtime_error("no image " + page.image.string());
    Photo ph;
    cv::cvtColor(bgr, ph.rgb, cv::COLOR_BGR2RGB);
    ph.to_photo = cv::Mat::eye(3, 3, CV_64F);
    cv::getRotationMatrix2D(cv::Point2f(bgr.cols / 2.0f, bgr.rows / 2.0f), page.skew_deg, 1.0)
        .copyTo(ph.to_photo(cv::Rect(0, 0, 3, 2)));
    return ph;
  }
  cv::Mat grey = cv::imread(page.image.string(), cv::IMREAD_GRAYSCALE);
  if (grey.empty()) throw std::runtime_error("no image " + page.image.string());
  // Faded ink: the page keeps its paper, the ink only part of its darkness.
  cv::Mat faded;
  grey.convertTo(faded, CV_32F);
  const float paper = 240.0f;
  faded = paper - (paper - faded) * static_cast<float>(look.fade);
  cv::Mat rgb32;
  cv::merge(std::vector<cv::Mat>{faded, faded * 0.97f, faded * 0.9f}, rgb32);  // warm indoor light
  const float w = static_cast<float>(grey.cols), h = static_cast<float>(grey.rows);
  cv::RNG rng(look.seed);
  auto stray = [&] { return static_cast<float>(rng.uniform(-1.0, 1.0) * look.stray * w); };
  const cv::Point2f from[] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  const cv::Point2f to[] = {{0.05f * w + stray(), 0.04f * h + stray()},
                            {0.95f * w + stray(), 0.05f * h + stray()},
                            {0.96f * w + stray(), 0.95f * h + stray()},
                            {0.04f * w + stray(), 0.96f * h + stray()}};
  const cv::Mat sheet_to_photo = cv::getPerspectiveTransform(from, to);
  // The scan's own turn comes first: the straight page is turned as the
  // scanner turned it, then photographed.
  cv::Mat turn = cv::Mat::eye(3, 3, CV_64F);
  cv::getRotationMatrix2D(cv::Point2f(w / 2, h / 2), page.skew_deg, 1.0).copyTo(turn(cv::Rect(0, 0, 3, 2)));
  Photo ph;
  ph.to_photo = sheet_to_photo * turn;
  cv::Mat shot(grey.size(), CV_32FC3, cv::Scalar(88, 78, 66));
  cv::warpPerspective(rgb32, shot, sheet_to_photo, shot.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  // Light falling off from one corner towards the opposite one.
  const double dx = rng.uniform(0.6, 1.0), dy = 1.0 - dx + 0.3;
  for (int y = 0; y < shot.rows; ++y) {
    auto* row = shot.ptr<cv::Vec3f>(y);
    for (int x = 0; x < shot.cols; ++x) {
      const double t = (dx * x / w + dy * y / h) / (dx + dy);
      row[x] *= static_cast<float>(1.0 - (1.0 - look.shade) * t * t);
    }
  }
  cv::GaussianBlur(shot, shot, cv::Size(0, 0), look.blur);
  cv::Mat noise(shot.size(), CV_32FC3);
  rng.fill(noise, cv::RNG::NORMAL, 0, 5);
  shot += noise;
  cv::Mat bgr8, rgb8;
  shot.convertTo(rgb8, CV_8UC3);
  cv::cvtColor(rgb8, bgr8, cv::COLOR_RGB2BGR);
  std::vector<uchar> jpg;
  cv::imencode(".jpg", bgr8, jpg, {cv::IMWRITE_JPEG_QUALITY, look.quality});
  cv::cvtColor(cv::imdecode(jpg, cv::IMREAD_COLOR), ph.rgb, cv::COLOR_BGR2RGB);
  return ph;
}

inline cv::Point2d to_photo(const Photo& ph, cv::Point2d p) {
  std::vector<cv::Point2d> v{p}, out;
  cv::perspectiveTransform(v, out, ph.to_photo);
  return out[0];
}

inline cv::Point2d to_straight(const Photo& ph, cv::Point2d p) {
  std::vector<cv::Point2d> v{p}, out;
  cv::perspectiveTransform(v, out, ph.to_photo.inv());
  return out[0];
}

// The rows [y0, y1) of the straight page, taken from a picture of the photo.
inline cv::Mat straight_band(const Photo& ph, const cv::Mat& img, int y0, int y1) {
  cv::Mat shift = cv::Mat::eye(3, 3, CV_64F);
  shift.at<double>(1, 2) = -y0;
  cv::Mat out;
  cv::warpPerspective(img, out, shift * ph.to_photo.inv(), cv::Size(img.cols, y1 - y0), cv::INTER_CUBIC,
                      cv::BORDER_REPLICATE);
  return out;
}

// A lower-case replacement a little narrower than `word`, so the words after
// it keep their place.
inline std::optional<std::string> replacement_for(const std::string& word) {
  static const std::vector<std::string> pool = {"поставка", "покупка", "договор", "условие", "порядок",
                                                 "сторона", "оплата", "работа", "вопрос", "место"};
  const size_t n = orvanta::text::length(word);
  for (const auto& r : pool)
    if (orvanta::text::length(r) + 1 == n || orvanta::text::length(r) + 2 == n)
      if (r != word) return r;
  return std::nullopt;
}

// A word made of lower-case letters only.
inline bool lower_word(const std::string& w) {
  const std::u32string u = orvanta::text::to_u32(w);
  if (u.size() < 5) return false;
  for (char32_t c : u)
    if (!(c >= U'а' && c <= U'я') && c != U'ё') return false;
  return true;
}

struct Retype {
  std::string line, word, with;
  double neighbours_x = 0, fresh_x = 0;  // x-heights, straight pixels
  double baseline_off = 0;               // the new word's baseline below its neighbours', pixels
  double markup_pt = 0;                  // the size the markup gave the line
  bool markup_bold = false;              // and whether it took the line for bold
  double paper_step = 0;                 // the paper around the new word against the paper there before, levels
  // The ink's grey levels on the repainted photo: the darkest (the twentieth
  // of the ink pixels that is darkest) and the median, of the new word and
  // of its two neighbours.
  double new_darkest = 0, new_median = 0, neighbours_darkest = 0, neighbours_median = 0;
  bool ok = false;
  std::string why;  // when not ok
};

// Marks up the rows of the photo around corpus line `li`, replaces its word
// `wi` (which has a neighbour on each side) by a lower-case word and measures
// the letters of the repainted photo on the straight page.
inline Retype retype(const CorpusPage& page, const Photo& ph, size_t li, size_t wi, const std::string& tag = "",
                     const std::string& lang = "rus") {
  Retype r;
  const CorpusLine& cl = page.lines.at(li);
  r.line = cl.text;
  const auto words = orvanta::text::split_ws(cl.text);
  if (wi == 0 || wi + 1 >= words.size()) {
    r.why = "no neighbour";
    return r;
  }
  r.word = words[wi];
  const auto with = replacement_for(r.word);
  if (!with) {
    r.why = "no replacement";
    return r;
  }
  r.with = *with;
  // The area: the photo's rows of the line and a line's height around it.
  const double W = ph.rgb.cols, H = ph.rgb.rows;
  double top = H, bottom = 0;
  for (const cv::Point2d c : {cv::Point2d(cl.box.x, cl.box.y), cv::Point2d(cl.box.br().x, cl.box.y),
                              cv::Point2d(cl.box.x, cl.box.br().y), cv::Point2d(cl.box.br().x, cl.box.br().y)}) {
    const cv::Point2d p = to_photo(ph, c);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  const double pad = 1.5 * cl.box.height;
  const std::array<double, 4> area{0.0, std::max(0.0, top - pad) / H, 1.0,
                                   (std::min(H, bottom + pad) - std::max(0.0, top - pad)) / H};
  fixtures::TempDir tmp;
  const fs::path src = tmp.path / "photo.png";
  fixtures::save_rgb(src, ph.rgb);
  auto [meta, img] = orvanta::inkpatch::build_boxes(src, 0, lang, area);
  // The box of the line: the one holding the word and its neighbours, nearest
  // to the line's middle.
  const cv::Point2d mid = to_photo(ph, cv::Point2d(cl.box.x + cl.box.width / 2.0, cl.box.y + cl.box.height / 2.0));
  const orvanta::inkpatch::LineBox* box = nullptr;
  double best = 1e18;
  for (const auto& b : meta.boxes) {
    const auto bw = orvanta::text::split_ws(b.text);
    const auto at = std::find(bw.begin(), bw.end(), r.word);
    if (at == bw.end() || at == bw.begin() || at + 1 == bw.end()) continue;
    const double d = std::abs((b.y + b.h / 2) * H - mid.y);
    if (d < best) best = d, box = &b;
  }
  if (!box || box->wds.size() != orvanta::text::split_ws(box->text).size()) {
    r.why = "line not read";
    return r;
  }
  r.markup_pt = box->pt;
  r.markup_bold = box->b;
  const auto bw = orvanta::text::split_ws(box->text);
  const size_t k = static_cast<size_t>(std::find(bw.begin(), bw.end(), r.word) - bw.begin());
  // The neighbours are measured where recognition put them: a neighbour it
  // misread (the last letter of a word read as a word of its own) spans a
  // scrap of the line, whose band is no word's x-height. A neighbour counts
  // when it reads as the corpus's word but for a third of its letters.
  auto read_as = [](const std::string& seen, const std::string& truth) {
    const std::u32string t = orvanta::text::to_u32(truth);
    return 3 * orvanta::testing::edit_distance(orvanta::text::to_u32(seen), t) <= t.size();
  };
  if (!read_as(bw[k - 1], words[wi - 1]) || !read_as(bw[k + 1], words[wi + 1])) {
    r.why = "neighbours misread";
    return r;
  }
  std::string text = box->text;
  const size_t at = text.find(" " + r.word + " ");
  text.replace(at + 1, r.word.size(), r.with);
  Json wds = Json::array();
  for (const auto& [a, b] : box->wds) wds.push_back(Json::array({a, b}));
  const Json edit{{"x", box->x},    {"y", box->y},       {"w", box->w},   {"h", box->h},
                  {"orig", box->text}, {"wds", wds},     {"maxw", box->mw}, {"text", text},
                  {"obold", box->b}, {"family", box->ff}};
  cv::Mat after = img.clone();
  orvanta::inkpatch::_patch_page(after, {edit});

  // The words' spans on the straight page, from their spans on the photo.
  const double y_mid = (box->y + box->h / 2) * H;
  auto straight_x = [&](double fx) { return to_straight(ph, cv::Point2d(fx * W, y_mid)).x; };
  const int y0 = cl.box.y - cl.box.height, y1 = cl.box.br().y + cl.box.height;
  const cv::Mat band = straight_band(ph, after, y0, y1);
  const cv::Rect rows(0, cl.box.y - cl.box.height / 3 - y0, band.cols, cl.box.height * 5 / 3);
  // Paper and ink of a spot: the light changes along the line.
  auto levels = [&](const cv::Rect& r2) {
    cv::Mat g;
    cv::cvtColor(band(r2), g, cv::COLOR_RGB2GRAY);
    std::vector<uchar> v(g.begin<uchar>(), g.end<uchar>());
    std::sort(v.begin(), v.end());
    return std::pair<double, double>{v[v.size() / 50], v[v.size() * 3 / 4]};
  };
  // The letters' band of the word in the columns [xa, xb). The ink level is
  // a share of the spot's pixels, so the spot is first narrowed to the
  // columns that hold ink, as a neighbour's span is its word's: a new word
  // narrower than the place between its neighbours left blank paper in the
  // spot, which put the ink level nearer the paper and counted the soft
  // edges of the strokes as letters (its band came out a pixel taller).
  auto letters = [&](double xa, double xb) {
    cv::Rect r2(static_cast<int>(xa), rows.y, static_cast<int>(xb - xa), rows.height);
    const auto [ink_l, paper_l] = levels(r2);
    int first = r2.br().x, end = r2.x;
    for (int x = r2.x; x < r2.br().x; ++x)
      for (int y = r2.y; y < r2.br().y; ++y) {
        const auto& p = band.at<cv::Vec3b>(y, x);
        if ((paper_l - (p[0] + p[1] + p[2]) / 3.0) / (paper_l - ink_l) >= 0.5) {
          first = std::min(first, x), end = std::max(end, x + 1);
          break;
        }
      }
    if (end - first >= 8) r2 = cv::Rect(first, r2.y, end - first, r2.height);
    const auto [ink_w, paper_w] = levels(r2);
    auto l = real_scan::letters_band(band, r2, paper_w, ink_w);
    l.top += y0, l.bottom += y0;
    return l;
  };
  const double prev_a = straight_x(box->wds[k - 1].first), prev_b = straight_x(box->wds[k - 1].second);
  const double next_a = straight_x(box->wds[k + 1].first), next_b = straight_x(box->wds[k + 1].second);
  const auto before_word = letters(prev_a, prev_b);
  const auto after_word = letters(next_a, next_b);
  const auto fresh = letters(prev_b + 6, next_a - 8);
  // The paper where the word was, before and after: the median of the pixels
  // lighter than halfway from the ink to the paper, on the photo itself.
  const cv::Rect spot(static_cast<int>(box->wds[k - 1].second * W) + 6, static_cast<int>(box->y * H),
                      static_cast<int>((box->wds[k + 1].first - box->wds[k - 1].second) * W) - 14,
                      static_cast<int>(box->h * H));
  auto paper_of = [&](const cv::Mat& pic) {
    cv::Mat g;
    cv::cvtColor(pic(spot & cv::Rect(0, 0, pic.cols, pic.rows)), g, cv::COLOR_RGB2GRAY);
    std::vector<uchar> v(g.begin<uchar>(), g.end<uchar>());
    std::sort(v.begin(), v.end());
    const double halfway = (v[v.size() / 50] + v[v.size() * 3 / 4]) / 2.0;
    const auto light = std::find_if(v.begin(), v.end(), [&](uchar p) { return p >= halfway; });
    return static_cast<double>(*(light + (v.end() - light) / 2));
  };
  r.paper_step = paper_of(after) - paper_of(img);
  // Ink pixels are those darker than halfway from the neighbours' darkest
  // fiftieth to their paper; the same level sorts the new word's pixels.
  auto greys = [&](std::initializer_list<std::pair<double, double>> spans) {
    std::vector<uchar> v;
    for (const auto& [a, b] : spans) {
      const cv::Rect cut = cv::Rect(static_cast<int>(a * W), static_cast<int>(box->y * H),
                                    static_cast<int>((b - a) * W), static_cast<int>(box->h * H)) &
                           cv::Rect(0, 0, after.cols, after.rows);
      cv::Mat g;
      cv::cvtColor(after(cut), g, cv::COLOR_RGB2GRAY);
      v.insert(v.end(), g.begin<uchar>(), g.end<uchar>());
    }
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto nb = greys({box->wds[k - 1], box->wds[k + 1]});
  const auto fr = greys({{box->wds[k - 1].second + 6 / W, box->wds[k + 1].first - 8 / W}});
  const double ink_below = (nb[nb.size() / 50] + nb[nb.size() * 3 / 4]) / 2.0;
  auto tone = [&](const std::vector<uchar>& v, double& darkest, double& median) {
    const auto end = std::lower_bound(v.begin(), v.end(), static_cast<uchar>(std::ceil(ink_below)));
    if (end == v.begin()) return;
    darkest = v[static_cast<size_t>(end - v.begin()) / 20];
    median = v[static_cast<size_t>(end - v.begin()) / 2];
  };
  tone(nb, r.neighbours_darkest, r.neighbours_median);
  tone(fr, r.new_darkest, r.new_median);
  r.neighbours_x = (before_word.height() + after_word.height()) / 2;
  r.fresh_x = fresh.height();
  r.baseline_off = fresh.bottom - (before_word.bottom + after_word.bottom) / 2;
  r.ok = true;
  // For a reviewer: the line before and after, in $INKPATCH_CROPS.
  const cv::Mat before_band = straight_band(ph, img, y0, y1);
  real_scan::save_crop(page.name + " " + tag + " " + r.word + "-" + r.with, before_band, band,
                       cv::Rect(0, 0, band.cols, band.rows));
  return r;
}

// The corpus lines worth retyping on: running text, with a lower-case word
// that has a replacement and lower-case neighbours, one word per line.
inline std::vector<std::pair<size_t, size_t>> candidates(const CorpusPage& page, size_t at_most) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t li = 0; li < page.lines.size() && out.size() < at_most; ++li) {
    if (page.lines[li].kind != "body") continue;
    const auto words = orvanta::text::split_ws(page.lines[li].text);
    for (size_t wi = 1; wi + 1 < words.size(); ++wi) {
      if (!lower_word(words[wi]) || !lower_word(words[wi - 1]) || !lower_word(words[wi + 1])) continue;
      if (!replacement_for(words[wi])) continue;
      if (std::count(words.begin(), words.end(), words[wi]) != 1) continue;
      out.emplace_back(li, wi);
      break;
    }
  }
  return out;
}

}  // namespace photo_page
