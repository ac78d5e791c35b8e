// Free paper right of a line, moving a line's tail, clean paper donors and
// synthetic paper grain.
#include <cmath>
#include <random>

#include "engine.hpp"

namespace orvanta::inkpatch {

int _free_right_px(const cv::Mat& arr, int y1, int y2, int x2, int limit, double paper_l, double ink_l) {
  if (limit <= 0) return 0;
  const int w = arr.cols;
  const int x_end = std::min(w, x2 + limit);
  y1 = std::max(0, y1);
  y2 = std::min(arr.rows, y2);
  if (x_end <= x2 || y2 <= y1 || x2 < 0) return 0;
  const double thr = (paper_l + ink_l) / 2.0;
  const int need = std::max(2, (y2 - y1) / 8);
  for (int x = x2; x < x_end; ++x) {
    int count = 0;
    for (int y = y1; y < y2; ++y) {
      double g;
      if (arr.channels() == 3) {
        const auto& p = arr.at<cv::Vec3b>(y, x);
        g = (p[0] + p[1] + p[2]) / 3.0;
      } else {
        g = arr.at<uchar>(y, x);
      }
      if (g < thr) ++count;
    }
    if (count >= need) return std::max(0, x - x2 - 2);
  }
  return x_end - x2;
}

bool _shift_tail_right(cv::Mat& img, int x_from, int x_to, int y1, int y2, int dx) {
  if (dx <= 0 || x_to <= x_from || y2 <= y1) return false;
  if (x_to + dx > img.cols) return false;
  const cv::Mat strip = img(cv::Range(y1, y2), cv::Range(x_from, x_to)).clone();
  strip.copyTo(img(cv::Range(y1, y2), cv::Range(x_from + dx, x_to + dx)));
  return true;
}

cv::Mat _ring_light(const cv::Mat& arr, const Box& box, int pad, double paper_l) {
  cv::Mat out(0, 3, CV_32F);
  for (const cv::Mat& band : _paper_bands(arr, box, pad)) {
    const cv::Mat l = _light_of(band, paper_l);
    if (l.rows > 0) out.push_back(l);
  }
  return out;
}

namespace {

// The per-channel medians of the pixels of `m` (CV_8UC3 or CV_32FC3).
cv::Scalar channel_medians(const cv::Mat& m) {
  cv::Mat f;
  m.convertTo(f, CV_32FC3);
  std::array<std::vector<double>, 3> ch;
  for (int y = 0; y < f.rows; ++y)
    for (int x = 0; x < f.cols; ++x)
      for (int c = 0; c < 3; ++c) ch[size_t(c)].push_back(f.at<cv::Vec3f>(y, x)[c]);
  return {median_of(ch[0]), median_of(ch[1]), median_of(ch[2])};
}

}  // namespace

std::optional<Tone> _gap_paper(const cv::Mat& arr, const Box& box, int pad, double ink_l) {
  const auto bands = _paper_bands(arr, box, pad);
  std::vector<cv::Vec3b> px;
  std::vector<double> light;
  for (const cv::Mat& band : {bands[0], bands[1]})
    for (int y = 0; y < band.rows; ++y)
      for (int x = 0; x < band.cols; ++x) {
        const cv::Vec3b p = band.at<cv::Vec3b>(y, x);
        px.push_back(p);
        light.push_back((p[0] + p[1] + p[2]) / 3.0);
      }
  if (px.size() < 30) return std::nullopt;
  // Paper is what is lighter than halfway from the ink to the light paper of
  // the gaps themselves, not to the line's paper: in the shade of a photo
  // the line's paper tone would leave only the brightest grain.
  const double halfway = (ink_l + percentile_of(light, 90.0)) / 2.0;
  std::array<std::vector<double>, 3> ch;
  for (size_t k = 0; k < px.size(); ++k)
    if (light[k] >= halfway)
      for (int c = 0; c < 3; ++c) ch[size_t(c)].push_back(px[k][c]);
  if (ch[0].size() < 30) return std::nullopt;
  return Tone{median_of(ch[0]), median_of(ch[1]), median_of(ch[2])};
}

std::optional<cv::Mat> _paper_donor(const cv::Mat& arr, const Box& box, int pad_x, int pad_y, double paper_l,
                                    double ink_l) {
  const int H = arr.rows, W = arr.cols;
  const int px1 = std::max(0, box[0] - pad_x), py1 = std::max(0, box[1] - pad_y);
  const int px2 = std::min(W, box[2] + pad_x), py2 = std::min(H, box[3] + pad_y);
  const int h = py2 - py1, w = px2 - px1;
  if (h < 2 || w < 2) return std::nullopt;
  const int step = std::max(2, h / 3);
  const int last = static_cast<int>(h * 3.2);
  cv::Mat best;
  double best_mass = 0;
  for (int dy = step; dy <= last; dy += step) {
    for (int oy : {py1 - dy, py1 + dy}) {
      if (oy < 0 || oy + h > H) continue;
      const cv::Mat cand = arr(cv::Range(oy, oy + h), cv::Range(px1, px2));
      cv::Mat gray(h, w, CV_64F);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto& p = cand.at<cv::Vec3b>(y, x);
          gray.at<double>(y, x) = (p[0] + p[1] + p[2]) / 3.0;
        }
      const double mass = _ink_mass(gray, paper_l, ink_l);
      if (best.empty() || mass < best_mass) best = cand, best_mass = mass;
    }
  }
  if (best.empty()) return std::nullopt;
  if (best_mass > 0.01 * h * w) return std::nullopt;
  cv::Mat donor;
  best.convertTo(donor, CV_32FC3);
  // The donor is brought to the light of the paper right above and below the
  // erased place. On a photographed sheet the light changes along the line:
  // paper picked by the line's own paper tone would keep only the brightest
  // pixels where the sheet is in shade, and the patch would show as a light box.
  std::optional<cv::Scalar> target;
  if (const auto gap = _gap_paper(arr, box, std::max(pad_x, pad_y), ink_l))
    target = cv::Scalar((*gap)[0], (*gap)[1], (*gap)[2]);
  if (!target) {
    const cv::Mat light = _ring_light(arr, box, std::max(pad_x, pad_y), paper_l);
    if (light.rows > 0) target = cv::mean(light.reshape(3, light.rows));
  }
  if (target) {
    const cv::Scalar lm = *target;
    const cv::Scalar dm = channel_medians(donor);
    for (int y = 0; y < donor.rows; ++y)
      for (int x = 0; x < donor.cols; ++x) {
        auto& p = donor.at<cv::Vec3f>(y, x);
        for (int c = 0; c < 3; ++c) p[c] += static_cast<float>(lm[c] - dm[c]);
      }
  }
  cv::Mat out(donor.size(), CV_8UC3);
  for (int y = 0; y < donor.rows; ++y)
    for (int x = 0; x < donor.cols; ++x) {
      const auto& p = donor.at<cv::Vec3f>(y, x);
      for (int c = 0; c < 3; ++c) out.at<cv::Vec3b>(y, x)[c] = static_cast<uchar>(std::clamp(p[c], 0.0f, 255.0f));
    }
  return out;
}

namespace {
// Grain needs no reproducible sequence; one generator per thread keeps the
// editor's preview and saving threads from sharing state.
std::mt19937_64& grain_source() {
  thread_local std::mt19937_64 gen(std::random_device{}());
  return gen;
}
}  // namespace

cv::Mat _paper_noise(int w, int h, const Tone& color, double sigma) {
  cv::Mat out(std::max(h, 0), std::max(w, 0), CV_8UC3);
  std::normal_distribution<double> dist(0.0, std::min(sigma, 12.0));
  const bool grain = sigma > 0.5;
  auto& gen = grain_source();
  for (int y = 0; y < out.rows; ++y)
    for (int x = 0; x < out.cols; ++x) {
      const double n = grain ? dist(gen) : 0.0;
      auto& p = out.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) {
        const float v = static_cast<float>(static_cast<float>(color[size_t(c)]) + n);
        p[c] = static_cast<uchar>(std::clamp(v, 0.0f, 255.0f));
      }
    }
  return out;
}

}  // namespace orvanta::inkpatch
