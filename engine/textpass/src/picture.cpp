/*
 * Reads a picture file into memory once, then takes two things from those bytes: the decoded
 * pixels and the facts its header states. The leading bytes decide the format, and the format
 * decides which small reader supplies the resolution and, for JPEG and PNG, the stored colour
 * mode. Those readers never throw on a damaged header; they return defaults, so the picture still
 * opens with dpi 0 and a mode judged from its pixels. The remaining functions convert decoded
 * pixels to 8-bit RGB or encode them as JPEG.
 */
#include "picture.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "orvanta/layout/picture_file.hpp"

namespace orvanta::textpass {

namespace {

struct JpegHeader {
  int components = 0;
  bool progressive = false;
  double dpi = 0;
  bool ok = false;
};

// mgr must stay the first member: libjpeg hands back only a pointer to it, and jpeg_fail casts
// that pointer to the whole struct to reach jump.
struct JpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires error_exit not to return, and its default handler ends the process; the jump
// lands in read_jpeg_header instead.
void jpeg_fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}

JpegHeader read_jpeg_header(const Bytes& data) {
  JpegHeader out;
  jpeg_decompress_struct cinfo;
  JpegErr err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_quiet;
  // Set before the first libjpeg call that can fail. A failure arrives here with ok still false,
  // which tells open_picture to ignore the header.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return out;
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from data without copying, so data has to outlive cinfo.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  out.components = cinfo.num_components;
  out.progressive = cinfo.progressive_mode;
  if (cinfo.saw_JFIF_marker) {
    // Unit 1 is dots per inch, unit 2 dots per centimetre: 118 per cm gives 118 * 2.54 = 299.72.
    // Any other unit states only an aspect ratio, so dpi stays 0.
    if (cinfo.density_unit == 1) out.dpi = cinfo.X_density;
    else if (cinfo.density_unit == 2) out.dpi = cinfo.X_density * 2.54;
  }
  out.ok = true;
  jpeg_destroy_decompress(&cinfo);
  return out;
}

struct PngHeader {
  std::string mode;
  double dpi = 0;
};

struct PngSource {
  const Bytes* data;
  size_t pos;
};

void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return; it jumps to the setjmp in read_png_header, so the copy below never
  // runs past the end of the data.
  if (src->pos + n > src->data->size()) png_error(png, "short file");
  std::memcpy(out, src->data->data() + src->pos, n);
  src->pos += n;
}

PngHeader read_png_header(const Bytes& data) {
  PngHeader out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  PngSource src{&data, 0};
  // When info is null the test stops before setjmp, and the cleanup must then not be given its
  // address. Errors raised while reading also land here, before out has been filled.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return out;
  }
  png_set_read_fn(png, &src, png_read_mem);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  switch (type) {
    case PNG_COLOR_TYPE_PALETTE: out.mode = "P"; break;
    // Grey of 2, 4 or 8 bits all counts as "L"; only 1 and 16 bits have modes of their own.
    case PNG_COLOR_TYPE_GRAY: out.mode = depth == 16 ? "I;16" : depth == 1 ? "1" : "L"; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: out.mode = "LA"; break;
    case PNG_COLOR_TYPE_RGB: out.mode = "RGB"; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: out.mode = "RGBA"; break;
    default: break;
  }
  png_uint_32 rx = 0, ry = 0;
  int unit = 0;
  // Dots per metre times 0.0254 gives dots per inch: 3780 becomes 96.012. A pHYs chunk without a
  // real unit leaves dpi at 0.
  if (png_get_pHYs(png, info, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) out.dpi = rx * 0.0254;
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

// Little-endian read without a bounds check: the caller guarantees at + 4 bytes. The uint8_t casts
// keep a byte above 127 from being sign-extended into the higher bits.
std::uint32_t le32(const Bytes& b, size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// XResolution of the first image of a TIFF, in dots per inch; 0 when absent.
double tiff_dpi(const Bytes& b) {
  if (b.size() < 8) return 0;
  const bool little = b[0] == 'I';
  auto u16 = [&](size_t at) -> std::uint32_t {
    if (at + 2 > b.size()) throw std::out_of_range("tiff");
    const unsigned x = std::uint8_t(b[at]), y = std::uint8_t(b[at + 1]);
    return little ? (x | (y << 8)) : ((x << 8) | y);
  };
  // Built from two u16 reads, so the byte order is settled in one place; only the order of the
  // halves differs here.
  auto u32 = [&](size_t at) -> std::uint32_t {
    if (at + 4 > b.size()) throw std::out_of_range("tiff");
    return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
  };
  try {
    const size_t ifd = u32(4);
    const std::uint32_t n = u16(ifd);
    double xres = 0;
    int unit = 2;
    for (std::uint32_t i = 0; i < n; ++i) {
      // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, value count,
      // then at byte 8 the value or its offset.
      const size_t e = ifd + 2 + 12 * i;
      const std::uint32_t tag = u16(e), type = u16(e + 2);
      // XResolution is a rational, too big for the entry, so byte 8 holds the offset of numerator
      // and denominator. A zero denominator leaves xres at 0.
      if (tag == 282 && type == 5) {
        const size_t at = u32(e + 8);
        const std::uint32_t num = u32(at), den = u32(at + 4);
        if (den) xres = double(num) / den;
      } else if (tag == 296) {
        unit = int(u16(e + 8));
      }
    }
    // Unit 3 is centimetres, and 2, also the default when the tag is absent, is inches. Any other
    // unit gives no absolute resolution.
    if (unit == 3) return xres * 2.54;
    return unit == 2 ? xres : 0;
  } catch (const std::out_of_range&) {
    return 0;
  }
}

std::string sniff_format(const Bytes& b) {
  auto starts = [&](std::string_view m) { return b.size() >= m.size() && std::string_view(b).substr(0, m.size()) == m; };
  if (starts("\xFF\xD8\xFF")) return "JPEG";
  if (starts("\x89PNG\r\n\x1A\n")) return "PNG";
  // The explicit length 4 matters: the signatures contain a NUL byte, where a plain C string would
  // end.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "TIFF";
  if (starts("BM")) return "BMP";
  if (starts("GIF8")) return "GIF";
  // Bytes 4 to 7 hold the RIFF size, so the WEBP name is looked for at byte 8.
  if (b.size() >= 12 && starts("RIFF") && std::string_view(b).substr(8, 4) == "WEBP") return "WEBP";
  return "";
}

}  // namespace

Bytes read_file_bytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("Не удалось открыть файл «" + path.string() + "»");
  Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (f.bad()) throw std::runtime_error("Не удалось прочитать файл «" + path.string() + "»");
  return bytes;
}

PictureFile open_picture(const std::filesystem::path& path) {
  const Bytes data = read_file_bytes(path);
  PictureFile pic;
  pic.format = sniff_format(data);
  const std::string name = path.filename().string();
  if (data.empty()) throw std::runtime_error("Файл пуст: «" + name + "»");
  DecodedPicture decoded =
      decode_picture(data, whole_decode_pixels(settings().MAX_RENDER_MPX), true, name);
  if (decoded.image.empty()) throw std::runtime_error("Файл «" + name + "» не является изображением");
  pic.image = decoded.image;
  pic.reduced_by = decoded.reduced_by;
  pic.stored_size = cv::Size(static_cast<int>(decoded.info.width), static_cast<int>(decoded.info.height));
  pic.orientation = decoded.info.orientation;
  // A fallback from the decoded pixels, replaced below when the JPEG or PNG header could be read.
  // The two may differ: a palette PNG is "P" whatever its pixels became.
  pic.mode = picture_mode(pic.image);
  if (pic.format == "JPEG") {
    const auto h = read_jpeg_header(data);
    if (h.ok) {
      pic.progressive = h.progressive;
      pic.dpi = h.dpi;
      pic.mode = h.components == 1 ? "L" : h.components == 3 ? "RGB" : h.components == 4 ? "CMYK" : pic.mode;
    }
  } else if (pic.format == "PNG") {
    const auto h = read_png_header(data);
    if (!h.mode.empty()) pic.mode = h.mode;
    pic.dpi = h.dpi;
  } else if (pic.format == "BMP" && data.size() >= 42) {
    // The signed field at byte 38 counts pixels per metre; 2835 / 39.3701 is about 72 dpi. Size 42
    // is just enough for its four bytes.
    pic.dpi = static_cast<std::int32_t>(le32(data, 38)) / 39.3701;
    if (pic.dpi < 0) pic.dpi = 0;
  } else if (pic.format == "TIFF") {
    pic.dpi = tiff_dpi(data);
  }
  return pic;
}

std::string picture_mode(const cv::Mat& image) {
  if (image.depth() == CV_8U) {
    switch (image.channels()) {
      case 1: return "L";
      case 3: return "RGB";
      case 4: return "RGBA";
      default: break;
    }
  }
  if (image.depth() == CV_16U && image.channels() == 1) return "I;16";
  return "other";
}

cv::Mat to_rgb(const cv::Mat& image) {
  cv::Mat src = image;
  if (src.depth() != CV_8U) {
    // 65535 / 257 is exactly 255, so 16-bit white stays white. Floating-point pixels are taken as
    // running from 0 to 1.
    const double scale = src.depth() == CV_16U ? 1.0 / 257.0 : src.depth() == CV_32F || src.depth() == CV_64F ? 255.0 : 1.0;
    src.convertTo(src, CV_8U, scale);
  }
  cv::Mat out;
  switch (src.channels()) {
    case 1: cv::cvtColor(src, out, cv::COLOR_GRAY2RGB); break;
    // Cloned so that the result never shares pixels with the caller's image, as the converting
    // cases do not either.
    case 3: out = src.clone(); break;
    case 4: cv::cvtColor(src, out, cv::COLOR_RGBA2RGB); break;
    default: throw std::invalid_argument("изображение с " + std::to_string(src.channels()) + " каналами");
  }
  return out;
}

Bytes encode_jpeg(const cv::Mat& image, int quality) {
  cv::Mat bgr;
  // OpenCV's encoder expects BGR order, while pictures here are RGB; without the swap red and blue
  // would trade places.
  if (image.channels() == 3) cv::cvtColor(image, bgr, cv::COLOR_RGB2BGR);
  else bgr = image;
  std::vector<std::uint8_t> buf;
  const std::vector<int> params = {cv::IMWRITE_JPEG_QUALITY, quality, cv::IMWRITE_JPEG_OPTIMIZE, 1};
  if (!cv::imencode(".jpg", bgr, buf, params)) throw std::runtime_error("не удалось закодировать страницу в JPEG");
  return Bytes(buf.begin(), buf.end());
}

}  // namespace orvanta::textpass
