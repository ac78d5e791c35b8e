// The live preview on a real marked-up page: the engine's own painting, the
// cache of the other edits, coalesced requests and dropped late results.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QSemaphore>

#include <cstdlib>

#include "inkpatch_binding.hpp"
#include "inkpatch_fixtures.hpp"
#include "window_support.hpp"

using namespace editor_test;

namespace {

struct RealPage {
  fixtures::TempDir dir;
  PageState st;
  RealPage() {
    const auto page = fixtures::make_scan_page({{"Договор поставки товаров номер сорок два", false},
                                                {"Покупатель обязуется принять товар", true},
                                                {"Оплата производится в течение десяти дней", false}},
                                               cv::Vec3b(0xee, 0xeb, 0xe3), cv::Vec3b(0x20, 0x28, 0x60));
    const auto png = dir.path / "scan.png";
    fixtures::save_rgb(png, page.rgb);
    auto [meta, img] = _inkpatch().build_boxes(png, 0, "rus", std::nullopt);
    st.meta = from_markup(meta);
    st.base = img;
    st.picking = false;
  }
};

bool idle(EditorWindow& w) { return !w._preview_dirty && !(w._patchw && w._patchw->isRunning()) && w.patch_lbl->text().isEmpty(); }

// The rows of the line's band, with a margin, as the engine may repaint them.
cv::Range band_of(const LineBox& b, int H) {
  const int pad = 12;
  return cv::Range(std::max(0, static_cast<int>(b.y * H) - pad), std::min(H, static_cast<int>((b.y + b.h) * H) + pad));
}

void save_crop(const cv::Mat& img, const cv::Range& rows, const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const QString dir = QString::fromUtf8(tmp ? tmp : "/tmp") + "/orvanta-screens";
  QDir().mkpath(dir);
  fixtures::save_rgb((dir + "/" + QString::fromStdString(name)).toStdString(), img.rowRange(rows));
}

}  // namespace

TEST(LivePreview, RetypedWordOnARealPage) {
  RealPage real;
  ASSERT_GE(real.st.meta->boxes.size(), 3u);
  TestWindow w;
  w.pages[0] = real.st;
  PageState& st = *w._st();
  const cv::Mat base_copy = st.base.clone();
  const LineBox line = st.meta->boxes[0];
  ASSERT_NE(line.text.find("сорок"), std::string::npos) << line.text;

  LineEdit& e = w._ensure_edit(0);
  e.text.replace(e.text.find("сорок"), std::string("сорок").size(), "тысяча");
  w._select(0);
  w._after_change();
  ASSERT_TRUE(wait_until([&] { return idle(w) && !st.shown.empty(); }));
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Файл не выбран."));  // no error line

  const int H = st.base.rows;
  const cv::Range band = band_of(line, H);
  cv::Mat diff;
  cv::absdiff(st.shown, st.base, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_RGB2GRAY);
  EXPECT_EQ(cv::countNonZero(grey.rowRange(0, band.start)), 0);
  EXPECT_EQ(cv::countNonZero(grey.rowRange(band.end, H)), 0);
  EXPECT_GT(cv::countNonZero(grey.rowRange(band)), 100);
  EXPECT_EQ(cv::norm(st.base, base_copy, cv::NORM_INF), 0.0);  // the clean image is never painted
  save_crop(st.base, band, "editor-preview-before.png");
  save_crop(st.shown, band, "editor-preview-after.png");

  // Typing in the selected line reuses the composite of the other edits.
  ASSERT_TRUE(w._others);
  const uchar* cached = w._others->second.data;
  const cv::Mat first_shown = st.shown;
  e.text += "!";
  w._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return idle(w) && st.shown.data != first_shown.data; }));
  EXPECT_EQ(w._others->second.data, cached);

  // Another line with an edit selected: the key changes and a new composite is made.
  w._ensure_edit(2).text = "Оплата производится сразу";
  w._select(2);
  w._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return idle(w) && w._others->second.data != cached; }));
}

TEST(LivePreview, CoalescedRequestsAndLateResults) {
  RealPage real;
  TestWindow w;
  w.pages[0] = real.st;
  w._ensure_edit(1).text = "Покупатель обязуется вернуть товар";
  for (int k = 0; k < 10; ++k) w._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return idle(w) && !w._st()->shown.empty(); }));
  EXPECT_EQ(w._workers.size(), 1u);

  // A result for a page the user has left is neither shown nor cached.
  TestWindow v;
  v.pages[0] = real.st;
  v.pages[1] = PageState{};
  v._ensure_edit(1).text = "Покупатель обязуется вернуть товар";
  // The request is started here rather than by its timer, and the page is left
  // before the event loop runs again: the worker's result is queued to this
  // thread, so however soon it ends, it can only arrive after the page change.
  v._preview_dirty = true;
  v._kick_preview();
  ASSERT_TRUE(v._patchw && (v._patchw->isRunning() || v._patchw->isFinished()));
  v.cur = 1;
  v._others.reset();
  v._schedule_preview();  // pending for page 1, which has no markup yet
  ASSERT_TRUE(wait_until([&] { return idle(v); }));  // idle: the late result has come in
  EXPECT_TRUE(v.pages[0].shown.empty());
  EXPECT_FALSE(v._others);
}

// The result is queued to the window before the painting thread ends. A
// request made meanwhile must still be painted once that result is in, even
// when the thread has not ended by then (held here inside its last signal).
TEST(LivePreview, RequestWhileTheLastResultIsOnItsWayIsPainted) {
  RealPage real;
  TestWindow v;
  v.pages[0] = real.st;
  v._ensure_edit(1).text = "Покупатель обязуется вернуть товар";
  v._preview_dirty = true;
  v._kick_preview();
  ASSERT_TRUE(v._patchw);
  QSemaphore hold;
  QObject::connect(v._patchw.data(), &detail::PatchWorker::done, [&hold] { hold.tryAcquire(1, 120000); });
  v._ensure_edit(1).text = "Покупатель обязуется продать товар";
  v._preview_dirty = true;  // its timer has fired while the first was painting
  const bool first_in = wait_until([&] { return !v._st()->shown.empty(); });
  const bool second_started = wait_until([&] { return v._workers.size() == 2u; }, 30000);
  hold.release();
  ASSERT_TRUE(first_in);
  EXPECT_TRUE(second_started);
  ASSERT_TRUE(wait_until([&] { return idle(v) && v._workers.size() == 2u; }));
}

TEST(LivePreview, FailuresAreReportedAndChangeNothing) {
  RealPage real;
  TestWindow w;
  w.pages[0] = real.st;
  LineEdit& e = w._ensure_edit(0);
  e.text = std::string(orvanta::inkpatch::MAX_TEXT_LEN + 1, 'a');
  w._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return idle(w); }));
  EXPECT_TRUE(w.status_lbl->text().startsWith(QString::fromUtf8("Ошибка правки:"))) << w.status_lbl->text().toStdString();
  EXPECT_TRUE(w._workers.empty());

  // The engine refuses the page image: reported, nothing shown or cached.
  e.text = "Короткий текст";
  cv::cvtColor(real.st.base, w._st()->base, cv::COLOR_RGB2GRAY);
  w._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return idle(w) && !w._workers.empty(); }));
  EXPECT_TRUE(w.status_lbl->text().startsWith(QString::fromUtf8("Не удалось нанести правку:")))
      << w.status_lbl->text().toStdString();
  EXPECT_TRUE(w._st()->shown.empty());
  EXPECT_FALSE(w._others);

  // A page without markup previews nothing and leaves nothing pending.
  TestWindow bare;
  bare.pages[0] = PageState{};
  bare._schedule_preview();
  ASSERT_TRUE(wait_until([&] { return !bare._preview_dirty; }));
  EXPECT_TRUE(bare._workers.empty());
}
