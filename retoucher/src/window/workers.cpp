// The thread bodies of the page and thumbnail workers.
#include "window/workers.hpp"

#include "inkpatch_binding.hpp"

namespace orvanta::retoucher::detail {

namespace {
std::filesystem::path fs_path(const QString& s) { return std::filesystem::path(s.toStdString()); }
}  // namespace

PageWorker::PageWorker(QString src, int page, QString lang, QString mode, int rot,
                       std::optional<std::array<double, 4>> area)
    : _src(std::move(src)), _page(page), _lang(std::move(lang)), _mode(std::move(mode)), _rot(rot),
      _area(area) {}

// Every path ends in one signal, done or failed, and no exception leaves the thread, where it
// would end the program.
void PageWorker::run() {
  try {
    const auto& pe = _inkpatch();
    const auto path = fs_path(_src);
    if (_mode == QLatin1String("preview")) {
      // Here the turn comes from the call itself and is handed back for the window to use.
      auto [img, turn] = pe.render_preview(path, _page);
      emit done(_page, QStringLiteral("preview"), PagePayload{turn, std::nullopt}, img);
    } else if (_mode == QLatin1String("render")) {
      const auto r = pe.render_page(path, _page, false);
      // The render is turned by the angle given to the constructor, and the same angle is reported
      // back.
      emit done(_page, QStringLiteral("render"), PagePayload{_rot, std::nullopt}, pe.rotate(r.image, _rot));
    } else {
      auto [meta, img] = pe.build_boxes(path, _page, _lang.toStdString(), _area);
      // Only this branch fills the markup, converted from inkpatch's form to the editor's.
      emit done(_page, QStringLiteral("boxes"), PagePayload{meta.rot, from_markup(meta)}, img);
    }
  } catch (const std::exception& e) {
    emit failed(_page, QString::fromUtf8(e.what()));
  } catch (...) {
    emit failed(_page, QString::fromUtf8("неизвестная ошибка"));
  }
}

ThumbWorker::ThumbWorker(QString src, std::vector<int> pages, int height)
    : _src(std::move(src)), _pages(std::move(pages)), _h(height) {}

void ThumbWorker::run() {
  try {
    // Pictures are sent one by one as they are ready, so the rail fills up during the pass; _stop
    // is atomic because another thread sets it.
    _inkpatch().render_thumbnails(fs_path(_src), _pages, _h, _stop,
                                  [this](int p, const cv::Mat& img) { emit ready(p, img); });
  } catch (...) {
    // A thumbnail pass that fails leaves the cards it has not filled as they are.
  }
}

}  // namespace orvanta::retoucher::detail
