// The editor's worker threads. Each is created without a parent, reports once
// through `done` (queued to the GUI thread) and never touches window state;
// the window keeps it referenced until it has finished.
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "orvanta/inkpatch/inkpatch.hpp"

namespace orvanta::retoucher {

// Which preview a result belongs to: the page and the text of the payloads
// of its other edits.
struct PreviewKey {
  int page = 0;
  std::string key;
};

namespace detail {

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
Q_DECLARE_METATYPE(orvanta::retoucher::PreviewKey)
Q_DECLARE_METATYPE(std::optional<QString>)
