#include "orvanta/layout/picture_file.hpp"

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "jpeg_errors.hpp"
#include "orvanta/layout/source_file.hpp"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace orvanta {

namespace {

constexpr double WHOLE_LIMIT = 100e6;
constexpr long long MAX_SIDE = 1 << 20;
constexpr double MAX_PIXELS = 4294967296.0;

bool starts(std::string_view b, std::string_view magic) { return b.substr(0, magic.size()) == magic; }

std::uint32_t le(std::string_view b, size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + size_t(i)]);
  return v;
}

// ------------------------------------------------------------------ headers

// What an Exif block ("Exif\0\0" and the TIFF structure after it) records
// in its first directory into `info`: the orientation (1 when it records
// none or one out of range, or the block does not read) and whether it
// names the camera's maker.
void read_exif(std::string_view block, PictureInfo& info) {
  ExifData* ed = exif_data_new();
  if (!ed) return;
  // Read as stored: no entries added or mended.
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(ed, reinterpret_cast<const unsigned char*>(block.data()), static_cast<unsigned int>(block.size()));
  if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
      e && e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
    const int v = exif_get_short(e->data, exif_data_get_byte_order(ed));
    if (v >= 1 && v <= 8) info.orientation = v;
  }
  if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
      e && e->format == EXIF_FORMAT_ASCII && e->data && e->size > 0) {
    const std::string_view maker(reinterpret_cast<const char*>(e->data), e->size);
    info.camera = std::any_of(maker.begin(), maker.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  }
  exif_data_unref(ed);
}

constexpr std::string_view EXIF_HEADER{"Exif\0\0", 6};

std::optional<PictureInfo> jpeg_info(std::string_view b) {
  jpeg_decompress_struct cinfo;
  detail::JpegErrors err;
  detail::use_jpeg_errors(cinfo, err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  PictureInfo info{"JPEG", cinfo.image_width, cinfo.image_height, 1};
  // The first APP1 segment that holds Exif data (another may hold XMP).
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    const std::string_view data(reinterpret_cast<const char*>(m->data), m->data_length);
    if (m->marker == JPEG_APP0 + 1 && data.substr(0, EXIF_HEADER.size()) == EXIF_HEADER) {
      read_exif(data, info);
      break;
    }
  }
  jpeg_destroy_decompress(&cinfo);
  return info;
}

struct PngSource {
  std::string_view data;
  size_t pos = 0;
};

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > src->data.size() - src->pos) png_error(png, "short file");
  std::memcpy(out, src->data.data() + src->pos, n);
  src->pos += n;
}
// A checksum that does not match is the one complaint of libpng's that means
// damage; its other warnings come from healthy files too (an sRGB profile it
// knows to be off, say).
struct PngComplaints {
  bool bad_checksum = false;
};
void png_warned(png_structp png, png_const_charp message) {
  if (message && std::strstr(message, "CRC")) static_cast<PngComplaints*>(png_get_error_ptr(png))->bad_checksum = true;
}
void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng's own limits on rows and columns would refuse a large picture
// before its header is read: they are lifted, the budget here decides. A
// chunk whose checksum does not match is read all the same (and noted): its
// data is most often whole.
png_structp new_png_reader(PngComplaints* complaints) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, complaints, png_fail, png_warned);
  if (png) {
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_crc_action(png, PNG_CRC_WARN_USE, PNG_CRC_WARN_USE);
  }
  return png;
}

// The first chunk of every PNG is its header, at a fixed place.
std::optional<PictureInfo> png_info(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  const auto be = [&](size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
  };
  PictureInfo info{"PNG", be(16), be(20), 1};
  // An eXIf chunk holds the TIFF structure of an Exif block; only one
  // before the picture data counts.
  for (size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t len = be(at);
    if (len > b.size() - at - 12) break;
    const std::string_view type = b.substr(at + 4, 4);
    if (type == "IDAT" || type == "IEND") break;
    if (type == "eXIf") {
      read_exif(std::string(EXIF_HEADER) + std::string(b.substr(at + 8, len)), info);
      break;
    }
    at += 12 + len;
  }
  return info;
}

struct TiffSource {
  std::string_view data;
  toff_t pos = 0;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (s->pos >= s->data.size() || n <= 0) return 0;
  const size_t k = std::min<size_t>(size_t(n), s->data.size() - size_t(s->pos));
  std::memcpy(buf, s->data.data() + s->pos, k);
  s->pos += k;
  return tmsize_t(k);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  const toff_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->data.size() : 0;
  s->pos = base + off;
  return s->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Tiff {
  TiffSource src;
  TIFF* tif = nullptr;
  explicit Tiff(std::string_view b) : src{b} {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return;
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_quiet, nullptr);
    tif = TIFFClientOpenExt("picture", "rm", &src, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                            nullptr, nullptr, opts);
    TIFFOpenOptionsFree(opts);
  }
  ~Tiff() {
    if (tif) TIFFClose(tif);
  }
  Tiff(const Tiff&) = delete;
  Tiff& operator=(const Tiff&) = delete;
};

std::optional<PictureInfo> tiff_info(std::string_view b) {
  Tiff t(b);
  if (!t.tif) return std::nullopt;
  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(t.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.tif, TIFFTAG_IMAGELENGTH, &h))
    return std::nullopt;
  return PictureInfo{"TIFF", w, h, std::max<int>(1, TIFFNumberOfDirectories(t.tif))};
}

std::optional<PictureInfo> bmp_info(std::string_view b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t header = le(b, 14, 4);
  if (header == 12) return PictureInfo{"BMP", le(b, 18, 2), le(b, 20, 2), 1};
  const auto w = static_cast<std::int32_t>(le(b, 18, 4));
  const auto h = static_cast<std::int32_t>(le(b, 22, 4));
  return PictureInfo{"BMP", std::llabs(w), std::llabs(h), 1};
}

std::optional<PictureInfo> webp_info(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8X") return PictureInfo{"WEBP", le(b, 24, 3) + 1LL, le(b, 27, 3) + 1LL, 1};
  if (chunk == "VP8L") {
    const std::uint32_t bits = le(b, 21, 4);
    return PictureInfo{"WEBP", (bits & 0x3fff) + 1LL, ((bits >> 14) & 0x3fff) + 1LL, 1};
  }
  if (chunk == "VP8 ") return PictureInfo{"WEBP", le(b, 26, 2) & 0x3fff, le(b, 28, 2) & 0x3fff, 1};
  return std::nullopt;
}

// "P1".."P6": magic, then width and height as text, comments allowed.
std::optional<PictureInfo> pnm_info(std::string_view b) {
  size_t i = 2;
  long long v[2] = {0, 0};
  for (long long& out : v) {
    while (i < b.size()) {
      if (b[i] == '#') {
        while (i < b.size() && b[i] != '\n') ++i;
      } else if (std::isspace(static_cast<unsigned char>(b[i]))) {
        ++i;
      } else {
        break;
      }
    }
    if (i >= b.size() || !std::isdigit(static_cast<unsigned char>(b[i]))) return std::nullopt;
    while (i < b.size() && std::isdigit(static_cast<unsigned char>(b[i])) && out < (1LL << 40))
      out = out * 10 + (b[i++] - '0');
  }
  return PictureInfo{"PNM", v[0], v[1], 1};
}

// ---------------------------------------------------------- reduced reading

// Averages k x k blocks of the area's part of the stored rows, handed in one
// by one from the top, into the rows of the reduced picture (8-bit, `ch`
// channels). What no row reaches (a file that ends early) stays white.
class BlockAverage {
 public:
  BlockAverage(PictureArea area, int ch, int k)
      : a_(area), ch_(ch), k_(k), out_(int((area.height + k - 1) / k), int((area.width + k - 1) / k), CV_8UC(ch), cv::Scalar::all(255)),
        sum_(size_t(out_.cols) * size_t(ch), 0) {}

  // Row y of the stored picture, of its whole width.
  void add(long long y, const unsigned char* row) {
    if (y < a_.y || y >= a_.y + a_.height) return;
    row += size_t(a_.x) * size_t(ch_);
    const size_t block = size_t(k_) * size_t(ch_);
    const size_t len = size_t(a_.width) * size_t(ch_);
    std::uint32_t* out = sum_.data();
    for (size_t start = 0; start < len; start += block, out += ch_) {
      const size_t end = std::min(len, start + block);
      for (size_t i = start; i < end; i += size_t(ch_))
        for (int c = 0; c < ch_; ++c) out[c] += row[i + size_t(c)];
    }
    if (++rows_ == k_) flush();
  }
  // Whether no row from `y` on belongs to the area.
  bool past(long long y) const { return y >= a_.y + a_.height; }
  cv::Mat finish() {
    if (rows_) flush();
    return out_;
  }

 private:
  void flush() {
    if (y_ < out_.rows) {
      auto* d = out_.ptr<unsigned char>(y_);
      for (int x = 0; x < out_.cols; ++x) {
        const int cols = int(std::min<long long>(k_, a_.width - (long long)x * k_));
        const std::uint32_t n = std::uint32_t(cols) * std::uint32_t(rows_);
        for (int c = 0; c < ch_; ++c) {
          const size_t at = size_t(x) * size_t(ch_) + size_t(c);
          d[at] = static_cast<unsigned char>((sum_[at] + n / 2) / n);
        }
      }
    }
    ++y_;
    rows_ = 0;
    std::fill(sum_.begin(), sum_.end(), 0u);
  }

  PictureArea a_;
  int ch_, k_;
  cv::Mat out_;
  std::vector<std::uint32_t> sum_;
  int rows_ = 0;
  int y_ = 0;
};

// What a row reader made of its part of a picture.
struct RowRead {
  cv::Mat image;         // empty: broken beyond reading
  bool damaged = false;  // the file is broken or ends early: the rest is white
};

// The area (all of the picture when empty) of a non-interlaced PNG at 1/k,
// expanded to 8-bit grey, grey with alpha (as RGBA), RGB or RGBA; nothing for
// an interlaced one (its rows come whole only after the last pass). A file
// that breaks off gives the rows it holds.
std::optional<RowRead> png_rows(std::string_view b, PictureArea area, int k) {
  PngComplaints complaints;
  png_structp png = new_png_reader(&complaints);
  if (!png) return RowRead{};
  png_infop info = png_create_info_struct(png);
  PngSource src{b};
  // What the rows fill lives outside this frame: a jump back to the setjmp
  // below leaves it as the last row left it.
  struct Reading {
    std::vector<unsigned char> row;
    std::optional<BlockAverage> avg;
  };
  const auto reading = std::make_unique<Reading>();
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!reading->avg) return RowRead{};
    return RowRead{reading->avg->finish(), true};
  }
  png_set_read_fn(png, &src, png_read_mem);
  png_read_info(png, info);
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  const int type = png_get_color_type(png, info);
  png_set_strip_16(png);
  png_set_packing(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA || (type == PNG_COLOR_TYPE_GRAY && png_get_valid(png, info, PNG_INFO_tRNS)))
    png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const int ch = png_get_channels(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const PictureArea part = area.width > 0 && area.height > 0 ? area : PictureArea{0, 0, w, h};
  reading->row.resize(png_get_rowbytes(png, info));
  reading->avg.emplace(part, ch, k);
  for (png_uint_32 y = 0; y < h && !reading->avg->past(y); ++y) {
    png_read_row(png, reading->row.data(), nullptr);
    reading->avg->add(y, reading->row.data());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return RowRead{reading->avg->finish(), complaints.bad_checksum};
}

// The area (all when empty) of a TIFF's first picture at 1/k through
// libtiff's RGBA reader, a band of k rows at a time, as grey (one sample,
// grey photometric) or RGB; an empty picture for a file it cannot read,
// nothing for one stored in another orientation than top-left. A file that
// breaks off gives the bands it holds.
std::optional<RowRead> tiff_rows(std::string_view b, PictureArea area, int k) {
  Tiff t(b);
  if (!t.tif) return RowRead{};
  std::uint16_t orientation = ORIENTATION_TOPLEFT, spp = 1, photometric = PHOTOMETRIC_RGB;
  TIFFGetFieldDefaulted(t.tif, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(t.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t.tif, TIFFTAG_PHOTOMETRIC, &photometric);
  char emsg[1024] = "";
  if (orientation != ORIENTATION_TOPLEFT) return std::nullopt;
  if (!TIFFRGBAImageOK(t.tif, emsg)) return RowRead{};
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, t.tif, 0, emsg)) return RowRead{};
  img.req_orientation = ORIENTATION_TOPLEFT;
  const bool grey = spp == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  const int ch = grey ? 1 : 3;
  const std::uint32_t w = img.width, h = img.height;
  if (area.width <= 0 || area.height <= 0) area = {0, 0, w, h};
  std::vector<std::uint32_t> band(size_t(w) * size_t(k));
  std::vector<unsigned char> row(size_t(w) * size_t(ch));
  BlockAverage avg(area, ch, k);
  bool ok = true;
  for (std::uint32_t y = std::uint32_t(area.y); y < h && ok && !avg.past(y); y += std::uint32_t(k)) {
    const std::uint32_t n = std::min<std::uint32_t>(std::uint32_t(k), h - y);
    img.row_offset = int(y);
    img.col_offset = 0;
    ok = TIFFRGBAImageGet(&img, band.data(), w, n) != 0;
    for (std::uint32_t r = 0; r < n && ok; ++r) {
      const std::uint32_t* src = band.data() + size_t(r) * w;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = src[x];
        if (grey) {
          row[x] = static_cast<unsigned char>(TIFFGetR(p));
        } else {
          row[size_t(x) * 3] = static_cast<unsigned char>(TIFFGetR(p));
          row[size_t(x) * 3 + 1] = static_cast<unsigned char>(TIFFGetG(p));
          row[size_t(x) * 3 + 2] = static_cast<unsigned char>(TIFFGetB(p));
        }
      }
      avg.add(y + r, row.data());
    }
  }
  TIFFRGBAImageEnd(&img);
  return RowRead{avg.finish(), !ok};
}

// Ink: a pixel this far from the paper's grey. Block averages pale thin
// strokes, so the bar is low; a photo differs from its commonest grey nearly
// everywhere and so holds ink all over.
constexpr int INK_CONTRAST = 40;

// The pixels of a picture (RGB, RGBA or grey) that stand out from its paper,
// the picture's commonest grey, as 255.
cv::Mat ink_mask(const cv::Mat& picture) {
  cv::Mat grey;
  if (picture.channels() == 1) grey = picture;
  else cv::cvtColor(picture, grey, picture.channels() == 4 ? cv::COLOR_RGBA2GRAY : cv::COLOR_RGB2GRAY);
  int hist[256] = {};
  for (int y = 0; y < grey.rows; ++y) {
    const unsigned char* r = grey.ptr<unsigned char>(y);
    for (int x = 0; x < grey.cols; ++x) ++hist[r[x]];
  }
  const int paper = int(std::max_element(hist, hist + 256) - hist);
  cv::Mat ink;
  cv::absdiff(grey, cv::Scalar(paper), ink);
  cv::threshold(ink, ink, INK_CONTRAST, 255, cv::THRESH_BINARY);
  return ink;
}

// The box of a reduced picture that holds its ink, with a margin; empty for
// a picture without any.
PictureArea ink_box(const cv::Mat& ink) {
  const cv::Rect r = cv::boundingRect(ink);
  if (r.empty()) return {};
  const int margin = std::max(2, std::max(ink.cols, ink.rows) / 100);
  const int x0 = std::max(0, r.x - margin), y0 = std::max(0, r.y - margin);
  const int x1 = std::min(ink.cols, r.x + r.width + margin), y1 = std::min(ink.rows, r.y + r.height + margin);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The median height of the marks of an ink mask; 0 without any.
int median_mark_height(const cv::Mat& ink) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
  std::vector<int> heights;
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) >= 2) heights.push_back(stats.at<int>(i, cv::CC_STAT_HEIGHT));
  if (heights.empty()) return 0;
  std::nth_element(heights.begin(), heights.begin() + long(heights.size() / 2), heights.end());
  return heights[heights.size() / 2];
}

// The smallest whole reduction that brings w x h pixels within the budget.
int reduction_for(long long w, long long h, double max_pixels) {
  int k = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(w) * double(h) / std::max(1.0, max_pixels)))));
  while (double((w + k - 1) / k) * double((h + k - 1) / k) > max_pixels) ++k;
  return k;
}

// A JPEG through the decoder's own scaling (a half, a quarter or an eighth).
cv::Mat jpeg_reduced(std::string_view b, int k) {
  const int flag = k <= 2 ? cv::IMREAD_REDUCED_COLOR_2 : k <= 4 ? cv::IMREAD_REDUCED_COLOR_4 : cv::IMREAD_REDUCED_COLOR_8;
  const cv::Mat raw(1, static_cast<int>(b.size()), CV_8UC1, const_cast<char*>(b.data()));
  cv::Mat out = cv::imdecode(raw, flag | cv::IMREAD_IGNORE_ORIENTATION);
  if (!out.empty()) cv::cvtColor(out, out, cv::COLOR_BGR2RGB);
  return out;
}

// OpenCV order to the program's (RGB, RGBA), in place.
void to_rgb_order(cv::Mat& m) {
  if (m.empty()) return;
  if (m.channels() == 3) cv::cvtColor(m, m, cv::COLOR_BGR2RGB);
  else if (m.channels() == 4) cv::cvtColor(m, m, cv::COLOR_BGRA2RGBA);
}

// A row reader's picture (grey, RGB, RGBA) as 8-bit RGB, unless the file's
// own form is asked for.
void to_program_form(cv::Mat& m, bool unchanged) {
  if (unchanged) return;
  if (m.channels() == 1) cv::cvtColor(m, m, cv::COLOR_GRAY2RGB);
  else if (m.channels() == 4) cv::cvtColor(m, m, cv::COLOR_RGBA2RGB);
}

}  // namespace

std::optional<PictureInfo> probe_picture(std::string_view b) {
  if (starts(b, "\xFF\xD8\xFF")) return jpeg_info(b);
  if (starts(b, "\x89PNG\r\n\x1A\n")) return png_info(b);
  if (starts(b, std::string_view("II*\0", 4)) || starts(b, std::string_view("MM\0*", 4))) return tiff_info(b);
  if (starts(b, "BM")) return bmp_info(b);
  if (b.size() >= 16 && starts(b, "RIFF") && b.substr(8, 4) == "WEBP") return webp_info(b);
  if (b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' && std::isspace(static_cast<unsigned char>(b[2])))
    return pnm_info(b);
  return std::nullopt;
}

bool picture_damaged(std::string_view b) {
  if (looks_like_jpeg(b)) return !jpeg_decodes_completely(b);
  if (!starts(b, "\x89PNG\r\n\x1A\n")) return false;
  // Each chunk: length, type, data, and a checksum over type and data.
  for (size_t at = 8; at + 12 <= b.size();) {
    const std::uint32_t len = (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
                              (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
    if (len > b.size() - at - 12) return true;
    const auto* p = reinterpret_cast<const Bytef*>(b.data() + at + 4);
    const std::uint32_t want = (std::uint32_t(std::uint8_t(b[at + 8 + len])) << 24) |
                               (std::uint32_t(std::uint8_t(b[at + 9 + len])) << 16) |
                               (std::uint32_t(std::uint8_t(b[at + 10 + len])) << 8) |
                               std::uint32_t(std::uint8_t(b[at + 11 + len]));
    if (crc32(0, p, uInt(len + 4)) != want) return true;
    if (b.substr(at + 4, 4) == "IEND") return false;
    at += 12 + len;
  }
  return true;  // no end chunk
}

int typical_mark_height(const cv::Mat& picture) {
  if (picture.empty()) return 0;
  return median_mark_height(ink_mask(picture));
}

double whole_decode_pixels(double max_mpx) { return max_mpx > 0 ? 4.0 * max_mpx * 1e6 : WHOLE_LIMIT; }

std::string too_large_picture_message(const std::string& name, const PictureInfo& info) {
  return "Изображение «" + name + "» слишком велико для распознавания: " + std::to_string(info.width) + " × " +
         std::to_string(info.height) + " точек";
}

namespace {

// The picture as the file stores it (the orientation not applied): the whole
// of decode_picture but the turn.
DecodedPicture decode_stored(std::string_view bytes, double max_pixels, bool unchanged, const std::string& name) {
  DecodedPicture out;
  const auto info = probe_picture(bytes);
  if (info) out.info = *info;
  if (info) out.area = {0, 0, info->width, info->height};
  if (!info || !(info->pixels() > max_pixels)) {
    if (bytes.empty()) return out;
    const bool damaged = info && picture_damaged(bytes);
    // A PNG known to be damaged goes straight to the row reader below: the
    // image library would refuse it whole, and say so on standard error.
    if (!(damaged && info->format == "PNG")) {
      const cv::Mat raw(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
      out.image = cv::imdecode(raw, unchanged ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
      // A decode that fails leaves an empty picture that may still claim
      // the channels it was to have.
      if (out.image.empty()) out.image = cv::Mat();
      to_rgb_order(out.image);
    }
    if (!info) {
      out.info = PictureInfo{"", out.image.cols, out.image.rows, 1};
      out.area = {0, 0, out.image.cols, out.image.rows};
      return out;
    }
    out.damaged = damaged;
    // A PNG that breaks off or fails a checksum is read as far as its rows go.
    if (out.image.empty() && info->format == "PNG") {
      if (auto rows = png_rows(bytes, {}, 1); rows && !rows->image.empty()) {
        out.image = std::move(rows->image);
        out.damaged = damaged || rows->damaged;
        to_program_form(out.image, unchanged);
      }
    }
    return out;
  }
  // Even read reduced, a picture beyond these takes minutes to decode: no
  // scan or photo comes near them.
  const bool absurd = info->width > MAX_SIDE || info->height > MAX_SIDE || info->pixels() > MAX_PIXELS;
  int k = std::max(2, reduction_for(info->width, info->height, max_pixels));
  const bool png = info->format == "PNG", tiff = info->format == "TIFF";
  std::optional<RowRead> read;  // nothing: the format cannot be read reduced
  if (!absurd && png) {
    read = png_rows(bytes, {}, k);
  } else if (!absurd && tiff) {
    read = tiff_rows(bytes, {}, k);
  } else if (!absurd && info->format == "JPEG" && (k <= 8 || info->pixels() / 64 <= WHOLE_LIMIT)) {
    // The decoder scales by halves only; the page steps resample the rest.
    k = k <= 2 ? 2 : k <= 4 ? 4 : 8;
    read = RowRead{jpeg_reduced(bytes, k), false};
  }
  if (!read) throw PictureTooLarge(too_large_picture_message(name, *info));
  // Where the reduction leaves the marks too small to read and the ink takes
  // up a part of the picture (a page of text in a corner of a huge canvas),
  // that part alone is read again, as finely as the budget allows for it:
  // the blank rest holds nothing to read. Large lettering read reduced is
  // left as it is.
  if ((png || tiff) && !read->image.empty()) {
    const cv::Mat ink = ink_mask(read->image);
    const PictureArea box = ink_box(ink);
    const bool small_marks =
        box.width > 0 && median_mark_height(ink(cv::Rect(int(box.x), int(box.y), int(box.width), int(box.height)))) <
                             SMALL_MARK_PX;
    if (small_marks) {
      PictureArea stored{box.x * k, box.y * k, 0, 0};
      stored.width = std::min(box.width * k, info->width - stored.x);
      stored.height = std::min(box.height * k, info->height - stored.y);
      const int finer = reduction_for(stored.width, stored.height, max_pixels);
      if (finer < k) {
        auto again = png ? png_rows(bytes, stored, finer) : tiff_rows(bytes, stored, finer);
        if (again && !again->image.empty()) {
          read = std::move(again);
          k = finer;
          out.area = stored;
        }
      }
    }
  }
  out.image = std::move(read->image);
  if (out.image.empty()) return out;  // a broken file
  out.damaged = read->damaged || picture_damaged(bytes);
  to_program_form(out.image, unchanged);
  out.reduced_by = k;
  return out;
}

}  // namespace

DecodedPicture decode_picture(std::string_view bytes, double max_pixels, bool unchanged, const std::string& name) {
  DecodedPicture out = decode_stored(bytes, max_pixels, unchanged, name);
  const int o = out.info.orientation;
  if (o <= 1 || o > 8) return out;
  // The same turns as the image library's own, so that a picture reads
  // alike whichever way it was decoded: a transposition first for the
  // orientations that swap the sides, then a mirror.
  const bool swaps = o >= 5;
  const long long W = out.info.width, H = out.info.height;  // stored
  if (!out.image.empty()) {
    cv::Mat m = out.image;
    if (swaps) cv::transpose(m, m);
    switch (o) {
      case 2: case 6: cv::flip(m, m, 1); break;
      case 3: case 7: cv::flip(m, m, -1); break;
      case 4: case 8: cv::flip(m, m, 0); break;
      default: break;
    }
    out.image = m;
  }
  // The area read, in the upright picture: the point (x, y) of the stored
  // one goes to (y, x) on a transposition, and a mirror takes x to W - 1 - x.
  PictureArea a = out.area;
  if (swaps) a = {a.y, a.x, a.height, a.width};
  const long long UW = swaps ? H : W, UH = swaps ? W : H;
  const bool mirror_x = o == 2 || o == 3 || o == 6 || o == 7;
  const bool mirror_y = o == 3 || o == 4 || o == 7 || o == 8;
  if (mirror_x) a.x = UW - a.x - a.width;
  if (mirror_y) a.y = UH - a.y - a.height;
  out.area = a;
  out.info.width = UW;
  out.info.height = UH;
  return out;
}

}  // namespace orvanta
