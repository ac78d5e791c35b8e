// Test fixtures written byte by byte: a PDF from its numbered objects, a
// PNG streamed row by row (so a picture far larger than a test's memory costs
// only its compressed bytes), and an Exif orientation added to a JPEG or PNG.
// Header-only, for the tests of every library.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvanta::testing {

// A PDF file whose object i + 1 is objs[i] (the catalogue is object 1), with
// its cross-reference table and trailer.
inline std::string pdf_of_objects(const std::vector<std::string>& objs, const std::string& header = "%PDF-1.4\n") {
  std::string out = header;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objs.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
    out += buf;
  }
  out += "trailer\n<< /Size " + std::to_string(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

namespace detail {
inline void png_append(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
inline void png_no_flush(png_structp) {}
}  // namespace detail

// An 8-bit PNG of the libpng colour type, written row by row: row(y, buffer)
// fills each row (every pass of an interlaced picture asks for all rows). A
// palette picture gets white and red as its colours 0 and 1.
inline std::string streamed_png(int w, int h, int colour_type, bool interlaced,
                                const std::function<void(int, std::vector<unsigned char>&)>& row) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, detail::png_append, detail::png_no_flush);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colour_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[2] = {{255, 255, 255}, {200, 0, 0}};
    png_set_PLTE(png, info, palette, 2);
  }
  // Run-length coding: quick, and uniform rows shrink to almost nothing.
  png_set_compression_strategy(png, 3);
  png_write_info(png, info);
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  std::vector<unsigned char> buf(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < h; ++y) {
      row(y, buf);
      png_write_row(png, buf.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A JPEG or PNG file with an Exif orientation (1..8) added: a big-endian
// TIFF structure whose one directory holds the orientation, in an APP1
// segment after the JPEG's JFIF segment, or in an eXIf chunk after the PNG's
// header. Other bytes come back as they are.
inline std::string with_exif_orientation(std::string file, int orientation) {
  const std::string tiff = std::string("MM\0*\0\0\0\x08", 8) + std::string("\0\x01", 2) +  // one entry
                           std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) +
                           std::string("\0\0", 2) + std::string("\0\0\0\0", 4);  // no next directory
  const auto be32 = [](size_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  if (file.compare(0, 2, "\xFF\xD8") == 0) {
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const size_t len = exif.size() + 2;
    size_t at = 2;
    if (file.size() > 5 && std::uint8_t(file[2]) == 0xFF && std::uint8_t(file[3]) == 0xE0)
      at += 2 + ((size_t(std::uint8_t(file[4])) << 8) | std::uint8_t(file[5]));
    file.insert(at, std::string("\xFF\xE1", 2) + char(len >> 8) + char(len & 0xFF) + exif);
  } else if (file.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) {
    const std::string body = "eXIf" + tiff;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    file.insert(33, be32(tiff.size()) + body + be32(crc));  // after the 8-byte magic and the 25-byte IHDR
  }
  return file;
}

}  // namespace orvanta::testing
