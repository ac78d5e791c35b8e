// Page images to pixmaps: every accepted layout shows the source's pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <opencv2/imgproc.hpp>

#include "image_convert.hpp"

using orvanta::retoucher::_pil_to_pixmap;

namespace {

cv::Mat noise(int w, int h, int type) {
  cv::Mat m(h, w, type);
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
  return m;
}

// The RGB value the pixmap should show for each source pixel.
cv::Vec3b expected(const cv::Mat& src, int y, int x) {
  switch (src.channels()) {
    case 1: {
      const uchar g = src.at<uchar>(y, x);
      return {g, g, g};
    }
    case 4: {
      const auto p = src.at<cv::Vec4b>(y, x);
      return {p[0], p[1], p[2]};
    }
    default:
      return src.at<cv::Vec3b>(y, x);
  }
}

}  // namespace

TEST(ImageConvert, SamePixelsAsTheSource) {
  cv::theRNG().state = 12345;
  const cv::Mat big = noise(64, 40, CV_8UC3);
  struct Row {
    const char* name;
    cv::Mat img;
  };
  for (const Row& r : {Row{"grey", noise(33, 21, CV_8UC1)}, Row{"rgba, alpha dropped", noise(17, 9, CV_8UC4)},
                       Row{"rgb width 1001", noise(1001, 3, CV_8UC3)},
                       Row{"region of a larger image", big(cv::Rect(5, 7, 31, 19))}}) {
    const QImage q = _pil_to_pixmap(r.img).toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(q.width(), r.img.cols) << r.name;
    ASSERT_EQ(q.height(), r.img.rows) << r.name;
    int wrong = 0;
    for (int y = 0; y < q.height(); ++y) {
      const uchar* row = q.constScanLine(y);
      for (int x = 0; x < q.width(); ++x) {
        const cv::Vec3b want = expected(r.img, y, x);
        wrong += row[3 * x] != want[0] || row[3 * x + 1] != want[1] || row[3 * x + 2] != want[2];
      }
    }
    EXPECT_EQ(wrong, 0) << r.name;
  }
}

TEST(ImageConvert, RefusesWhatItCannotShow) {
  for (const cv::Mat& m : {cv::Mat(), cv::Mat(4, 4, CV_16UC3, cv::Scalar::all(1)),
                           cv::Mat(4, 4, CV_8UC2, cv::Scalar::all(1)),
                           cv::Mat(4, 4, CV_32FC3, cv::Scalar::all(0.5))})
    EXPECT_THROW(_pil_to_pixmap(m), std::invalid_argument) << m.type();
}
