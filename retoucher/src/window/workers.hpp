// The editor's worker threads. Each is created without a parent, reports once
// through `done` (queued to the GUI thread) and never touches window state;
// the window keeps it referenced until it has finished.
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "model/records.hpp"
#include "orvanta/inkpatch/inkpatch.hpp"

namespace orvanta::retoucher {

// What a page job hands back besides the image: the page turn ("preview",
// "render") or the markup ("boxes").
struct PagePayload {
  int turn = 0;
  std::optional<BoxesMeta> markup;
};

// Which preview a result belongs to: the page and the text of the payloads
// of its other edits.
struct PreviewKey {
  int page = 0;
  std::string key;
};

namespace detail {

// Prepares one page through inkpatch: "preview" (rendered and turned upright,
// no OCR), "render" (rendered and turned by the known turn) or "boxes" (any
// other mode: the line markup, of an area when one is given).
class PageWorker : public QThread {
  Q_OBJECT
 public:
  PageWorker(QString src, int page, QString lang, QString mode = QStringLiteral("boxes"), int rot = 0,
             std::optional<std::array<double, 4>> area = std::nullopt);
  int page() const { return _page; }
  const QString& mode() const { return _mode; }

 signals:
  void done(int page, const QString& mode, const orvanta::retoucher::PagePayload& payload, const cv::Mat& img);
  void failed(int page, const QString& message);

 protected:
  void run() override;

 private:
  QString _src;
  int _page;
  QString _lang;
  QString _mode;
  int _rot;
  std::optional<std::array<double, 4>> _area;
};

// Renders small pictures of the listed pages in one pass over the document;
// `stop` ends it before the next page. Failures end it silently.
class ThumbWorker : public QThread {
  Q_OBJECT
 public:
  ThumbWorker(QString src, std::vector<int> pages, int height);
  void stop() { _stop = true; }
  const std::vector<int>& pages() const { return _pages; }

 signals:
  void ready(int page, const cv::Mat& img);

 protected:
  void run() override;

 private:
  QString _src;
  std::vector<int> _pages;
  int _h;
  std::atomic<bool> _stop{false};
};

// Paints the page's edits into copies of a page image for the live preview:
// `others` (none: `base` is the cached composite, painted already) and then
// the selected edit. Neither image it was given is written.
class PatchWorker : public QThread {
  Q_OBJECT
 public:
  PatchWorker(PreviewKey key, cv::Mat base, std::optional<std::vector<inkpatch::PatchPayload>> others,
              std::vector<inkpatch::PatchPayload> sel);

 signals:
  // composite: the page with the other edits, only when they were painted
  // here; final: composite plus the selected edit. An error (even an empty
  // text) comes with empty images.
  void done(const orvanta::retoucher::PreviewKey& key, const cv::Mat& composite, const cv::Mat& final_image,
            const std::optional<QString>& err);

 protected:
  void run() override;

 private:
  PreviewKey _key;
  cv::Mat _base;
  std::optional<std::vector<inkpatch::PatchPayload>> _others;
  std::vector<inkpatch::PatchPayload> _sel;
};

// Writes the edited PDF with inkpatch's apply_edits.
class ApplyWorker : public QThread {
  Q_OBJECT
 public:
  ApplyWorker(QString src, inkpatch::SaveSpec spec, QString out);

 signals:
  void done(const QString& out_path, const std::optional<QString>& err);

 protected:
  void run() override;

 private:
  QString _src;
  inkpatch::SaveSpec _spec;
  QString _out;
};

}  // namespace detail
}  // namespace orvanta::retoucher

Q_DECLARE_METATYPE(cv::Mat)
Q_DECLARE_METATYPE(orvanta::retoucher::PagePayload)
Q_DECLARE_METATYPE(orvanta::retoucher::PreviewKey)
Q_DECLARE_METATYPE(std::optional<QString>)
