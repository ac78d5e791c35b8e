// Saving to a new PDF through the real inkpatch: unedited pages copied as
// they are, the edited page painted, the source untouched, and every refusal.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTextEdit>

#include "inkpatch_binding.hpp"
#include "canvas/edit_canvas.hpp"
#include "inkpatch_fixtures.hpp"
#include "window_support.hpp"

using namespace editor_test;

namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(300000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

// A window on scan.pdf whose page 1 is marked up by the real inkpatch.
struct Doc {
  fixtures::TempDir dir;
  std::filesystem::path pdf = dir.path / "scan.pdf";
  std::string bytes;
  explicit Doc(const std::vector<std::string>& second = {"Beta second page"})
      : bytes(fixtures::make_text_pdf({{"Alpha first page"}, second, {"Gamma third page"}})) {
    fixtures::write_text(pdf, bytes);
  }
  void open(TestWindow& w) {
    w.src = q(pdf);
    auto [meta, img] = _inkpatch().build_boxes(pdf, 1, "eng", std::nullopt);
    PageState st;
    st.meta = from_markup(meta);
    st.base = img;
    st.picking = false;
    w.pages[1] = std::move(st);
    w.cur = 1;
  }
};

bool saved(TestWindow& w) { return !w._applyw && !w.progress->isVisible(); }

}  // namespace

TEST(SaveToPdf, EditedPageIsPaintedTheRestCopied) {
  Doc doc;
  TestWindow w;
  doc.open(w);
  ASSERT_FALSE(w._boxes().empty());
  w._ensure_edit(0).text = "Привет мир";
  w._after_change();
  w._on_save();
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Собираем PDF…"));
  EXPECT_FALSE(w.save_btn->isEnabled());
  ASSERT_TRUE(wait_until([&] { return saved(w); }));
  ASSERT_TRUE(w.boxes.empty()) << w.boxes.front().text.toStdString();

  const auto out = doc.dir.path / "scan (правка).pdf";
  EXPECT_EQ(w._saved_path, q(out));
  EXPECT_EQ(w.save_banner_lbl->text(), QString::fromUtf8("✓  Сохранено: scan (правка).pdf"));
  EXPECT_EQ(w.save_banner_lbl->toolTip(), q(out));
  EXPECT_FALSE(w.save_banner->isHidden());
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Готово: правки сохранены в PDF."));
  EXPECT_TRUE(w.save_btn->isEnabled());
  EXPECT_EQ(w._saved_snapshot, w._snapshot());  // closing now asks nothing
  EXPECT_EQ(fixtures::read_text(doc.pdf), doc.bytes);  // the source is untouched

  EXPECT_TRUE(run("pdftotext", {"-f", "1", "-l", "1", q(out), "-"}).contains("Alpha first page"));
  EXPECT_TRUE(run("pdftotext", {"-f", "3", "-l", "3", q(out), "-"}).contains("Gamma third page"));
  const QStringList images = run("pdfimages", {"-list", q(out)}).split('\n', Qt::SkipEmptyParts).mid(2);
  ASSERT_EQ(images.size(), 1) << run("pdfimages", {"-list", q(out)}).toStdString();
  EXPECT_EQ(images[0].simplified().section(' ', 0, 0), "2");  // the only image sits on page 2

  run("pdftoppm", {"-f", "2", "-l", "2", "-r", "200", "-png", "-singlefile", q(out), q(doc.dir.path / "p2")});
  const QString read = run("tesseract", {q(doc.dir.path / "p2.png"), "stdout", "-l", "rus"});
  EXPECT_TRUE(read.contains(QString::fromUtf8("Привет"))) << read.toStdString();

  // The banner's buttons open the file and its folder.
  w._open_path(w._saved_path);
  w._show_in_folder(w._saved_path);
  ASSERT_EQ(w.opened.size(), 2u);
  EXPECT_EQ(w.opened[0], QUrl::fromLocalFile(q(out)));
  EXPECT_EQ(w.opened[1], QUrl::fromLocalFile(q(doc.dir.path)));
  w._open_path("");
  w._show_in_folder("");
  EXPECT_EQ(w.opened.size(), 2u);
}

TEST(SaveToPdf, Refusals) {
  {  // No edits at all: no dialog.
    Doc doc;
    TestWindow w;
    doc.open(w);
    w._on_save();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, QString::fromUtf8("Правок пока нет."));
    EXPECT_TRUE(w.captions.empty());
  }
  {  // Edits only on a page that was never marked up.
    Doc doc;
    TestWindow w;
    w.src = q(doc.pdf);
    w.pages[0].edits[0].text = "x";
    w._on_save();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, QString::fromUtf8("Правок пока нет."));
  }
  {  // The source itself, written another way.
    Doc doc;
    TestWindow w;
    doc.open(w);
    w._ensure_edit(0).text = "Правка";
    w.choose = [&](const QString&) { return q(doc.dir.path / "." / "scan.pdf"); };
    w._on_save();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, QString::fromUtf8("Нельзя сохранять поверх исходного файла — выберите другое имя."));
    EXPECT_FALSE(w._applyw);
    EXPECT_EQ(fixtures::read_text(doc.pdf), doc.bytes);
  }
  {  // A typed name gets ".pdf"; an existing file under that name is asked about.
    Doc doc;
    TestWindow w;
    doc.open(w);
    w._ensure_edit(0).text = "Правка";
    fixtures::write_text(doc.dir.path / "out.pdf", "keep me");
    w.choose = [&](const QString&) { return q(doc.dir.path / "out"); };
    w.answer = QMessageBox::No;
    w._on_save();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].text, QString::fromUtf8("Файл «out.pdf» уже существует. Заменить его?"));
    EXPECT_EQ(fixtures::read_text(doc.dir.path / "out.pdf"), "keep me");
    EXPECT_FALSE(w._applyw);
    w.choose = [&](const QString&) { return QString(); };  // cancelled: nothing at all
    const QString status = w.status_lbl->text();
    w._on_save();
    EXPECT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.status_lbl->text(), status);
  }
  {  // A folder that cannot be made: the failure is shown, nothing is marked saved.
    Doc doc;
    TestWindow w;
    doc.open(w);
    w._ensure_edit(0).text = "Правка";
    fixtures::write_text(doc.dir.path / "plain-file", "");
    w.choose = [&](const QString&) { return q(doc.dir.path / "plain-file" / "out.PDF"); };
    w._on_save();
    ASSERT_TRUE(wait_until([&] { return saved(w); }));
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_EQ(w.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(w.boxes[0].text.startsWith(QString::fromUtf8("Не удалось сохранить PDF:\n")));
    EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Не удалось сохранить PDF."));
    EXPECT_TRUE(w._saved_path.isEmpty());
    EXPECT_TRUE(w.save_banner->isHidden());
  }
  {  // A payload that cannot be built stops before any dialog.
    Doc doc;
    TestWindow w;
    doc.open(w);
    w._ensure_edit(0).text = std::string(orvanta::inkpatch::MAX_TEXT_LEN + 1, 'x');
    w._on_save();
    ASSERT_EQ(w.boxes.size(), 1u);
    EXPECT_TRUE(w.boxes[0].text.startsWith(QString::fromUtf8("Не удалось подготовить правки: ")));
    EXPECT_TRUE(w.captions.empty());
  }
}

TEST(SaveToPdf, DefaultNames) {
  for (const auto& [name, want] : std::vector<std::pair<std::string, QString>>{
           {"scan.tif", QString::fromUtf8("scan (правка).pdf")},
           {"report.final.pdf", QString::fromUtf8("report.final (правка).pdf")}}) {
    fixtures::TempDir dir;
    TestWindow w;
    w.src = q(dir.path / name);
    w.pages[0] = marked_page(1);
    w._ensure_edit(0).text = "x";
    QString proposal;
    w.choose = [&](const QString& p) {
      proposal = p;
      return QString();
    };
    w._on_save();
    EXPECT_EQ(QFileInfo(proposal).fileName(), want);
    EXPECT_EQ(QFileInfo(proposal).dir().path(), q(dir.path));
    EXPECT_EQ(w.captions.at(0), QString::fromUtf8("Сохранить в PDF"));
  }
}

TEST(SaveToPdf, CloseAsksOnlyWhenTheEditsDifferFromTheSavedOnes) {
  Doc doc({"Beta second page", "Delta other words"});
  TestWindow w;
  doc.open(w);
  ASSERT_EQ(w._boxes().size(), 2u);
  w.resize(1220, 840);
  w.show();
  w._after_page_ready();
  const auto asked = [&] {
    const size_t n = w.boxes.size();
    w.answer = QMessageBox::No;  // a question keeps the window open
    w.close();
    const bool q = w.boxes.size() > n;
    if (!q) w.show();
    return q;
  };
  const auto click = [&](int i) {
    QTest::mouseClick(w.canvas, Qt::LeftButton, {}, w.canvas->box_rect(i).center().toPoint());
  };

  // One line retyped and laid out as a block, one word of it made bold.
  w._ensure_edit(0).text = "Привет\nмир";
  w._after_change();
  click(0);
  ASSERT_TRUE(w._field);
  w.select_in_field(0, 6);
  w._on_bold(true);
  w._close_field(true);
  EXPECT_TRUE(asked());

  // Undone and redone, then saved: the preview lays the block out again on
  // its way, which is no edit.
  w._undo();
  w._redo();
  ASSERT_TRUE(wait_until([&] { return !w._preview_dirty && !(w._patchw && w._patchw->isRunning()); }));
  w._on_save();
  ASSERT_TRUE(wait_until([&] { return saved(w); }));
  ASSERT_FALSE(w._saved_path.isEmpty());
  ASSERT_TRUE(wait_until([&] { return !w._preview_dirty && !(w._patchw && w._patchw->isRunning()); }));

  // Looking at the lines (the field opens, the panel shows their styles)
  // changes nothing: closing asks nothing.
  click(0);
  ASSERT_TRUE(w._field);
  w.select_in_field(2, 8);
  w._sync_panel();
  w._close_field(true);
  click(1);
  ASSERT_TRUE(w._field);
  EXPECT_FALSE(asked()) << w.boxes.back().text.toStdString();

  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Готово: правки сохранены в PDF."));

  // A change after the save is asked about again, and the status no longer
  // says the edits are saved.
  w.answer = QMessageBox::Yes;
  click(0);
  ASSERT_TRUE(w._field);
  w._field->setPlainText(QString::fromUtf8("Привет\nвсем"));
  w._close_field(true);
  EXPECT_EQ(w.status_lbl->text(), QString::fromUtf8("Правки изменились после сохранения — сохраните PDF ещё раз."));
  w.answer = QMessageBox::No;
  EXPECT_TRUE(asked());
  w.answer = QMessageBox::Yes;
}
