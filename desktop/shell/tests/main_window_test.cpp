// The main window driven through whole runs by the fault-injecting test
// worker: progress, stall banner, cancel, saving in every format.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QStandardPaths>
#include <QFileInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>

#include "main_window.hpp"
#include "orvanta/job/orvanta_log.hpp"
#include "orvanta/layout/helpers.hpp"
#include "orvanta/testing/raw_files.hpp"
#include "event_wait.hpp"
#include "theme.hpp"

using namespace orvanta;
using namespace orvanta::shell;
using orvanta::shell::tests::EVENT_WAIT_MS;

namespace {

// The stall limit is read once per process, before any job starts.
const bool kStallEnv = (setenv("ORVANTA_STALL_SEC", "1", 1), true);

// A page of Russian text, drawn as the viewer would show a recognised scan.
struct TextDoc : ViewerDoc {
  // Page count the viewer reports. A test can set it to 0 to act as a PDF in which no page was
  // found.
  int pages = 1;
  int page_count() override { return pages; }
  QSizeF page_size(int) override { return {595, 842}; }
  QImage render(int index, int dpi) override {
    // Sizes are in points, 72 to the inch: at 144 dpi s is 2 and the image is 1190 × 1684 pixels.
    // The painter is scaled by the same factor, so all coordinates below stay in points at any
    // resolution.
    const double s = dpi / 72.0;
    QImage img(int(595 * s), int(842 * s), QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(s, s);
    QFont f("DejaVu Sans");
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(60, 60, 475, 30), Qt::AlignHCenter,
               QString::fromUtf8("ДОГОВОР ПОСТАВКИ № %1").arg(index + 1));
    f.setBold(false);
    f.setPixelSize(11);
    p.setFont(f);
    for (int i = 0; i < 24; ++i)
      p.drawText(QPointF(60, 120 + i * 22),
                 QString::fromUtf8("Поставщик обязуется передать Покупателю товар в количестве и сроки, п. %1.").arg(i + 1));
    return img;
  }
  std::vector<PageWord> words(int) override { return {PageWord{60, 60, 200, 80, "ДОГОВОР", 0, 0, 0}}; }
  void close() override {}
};

// Writes an input file made of a PDF header line and a JSON text that steers the run. The page
// counter set in SetUp skips the first line and reads "pages" from the rest. The stream is a
// temporary, so the file is complete and closed when the constructor returns. Two scripts with the
// same name in one folder overwrite each other, hence the name argument.
struct Script {
  QString path;
  explicit Script(const QString& dir, const std::string& json, const QString& name = "doc.pdf")
      : path(dir + "/" + name) {
    std::ofstream(path.toStdString()) << "%PDF-1.4\n" << json;
  }
};

// Answers every modal question the way the test says and records it.
class TestWindow : public MainWindow {
 public:
  using MainWindow::MainWindow;
  QStringList boxes;                       // "title|text|informative"
  std::map<QString, QString> answers;      // box title -> button text to press
  // Runs in place of a dialog's event loop and returns its result code. While it is unset, each
  // dialog counts as rejected.
  std::function<int(QDialog&)> dialog_answer;
  QString open_path;
  QString save_path, save_filter;
  QList<QUrl> opened;
  QStringList started;
  void drag_enter(QDragEnterEvent* e) { dragEnterEvent(e); }
  void drop(QDropEvent* e) { dropEvent(e); }

 protected:
  // Records the box instead of showing it, so nothing blocks the test. A title without an entry in
  // answers returns with no button pressed. Button texts are compared whole, with the mnemonic
  // sign: "&Да" matches, "Да" would press nothing.
  void _exec_box(QMessageBox& box) override {
    boxes << box.windowTitle() + "|" + box.text() + "|" + box.informativeText();
    const auto it = answers.find(box.windowTitle());
    if (it == answers.end()) return;
    for (auto* b : box.buttons())
      if (b->text() == it->second) b->click();
  }
  int _exec_dialog(QDialog& d) override { return dialog_answer ? dialog_answer(d) : QDialog::Rejected; }
  QString _get_open_file_name() override { return open_path; }
  // Gives back both things a save dialog yields, the path and the chosen filter. The filter has to
  // be written even when the typed name has a suffix, because the caller weighs one against the
  // other.
  QString _get_save_file_name(const QString&, QString* filter) override {
    *filter = save_filter;
    return save_path;
  }
  // Records the address and reports success, so no outside program is opened by a test.
  bool _open_url(const QUrl& url) override {
    opened << url;
    return true;
  }
  bool _start_detached(const QString& program, const QStringList& args) override {
    started << program + " " + args.join(' ');
    return true;
  }
};

// Builds an engine that needs no recognition libraries or document writers. Its writers leave a
// short mark and the page count, such as "DOCX 2", which lets a test tell from the file which
// writer ran and on how many pages. docx_calls is kept as a raw pointer, so the counter has to
// outlive each copy of the engine.
WindowEngine fake_engine(int* docx_calls = nullptr) {
  WindowEngine e;
  e.configure_tesseract = [] {};
  e.available_languages = [] { return std::vector<std::string>{"eng", "osd", "rus"}; };
  e.neural_available = [] { return false; };
  e.layout_to_docx = [docx_calls](const std::vector<LayoutPage>& pages, const std::string& path) {
    if (docx_calls) ++*docx_calls;
    std::ofstream(path) << "DOCX " << pages.size();
  };
  // Throws as a build without this writer does, which drives the window into its "not available in
  // this build" box.
  e.layout_to_odt = [](const std::vector<LayoutPage>&, const std::string&) {
    throw NotInBuild("в этой сборке программы нет записи в OpenDocument (ODT)");
  };
  e.layout_tables_to_xlsx = [](const std::vector<LayoutPage>& pages, const std::string& path) {
    std::ofstream(path) << "XLSX " << pages.size();
    // An empty count means no table was found; the window then shows a box instead of the save
    // banner.
    return TablesSaved{};
  };
  e.layout_to_preview_text = [](const std::vector<LayoutPage>& pages) { return layout_to_preview_text(pages); };
  return e;
}

// A file that cannot be opened gives the same empty string as an empty file. Callers that need to
// tell the two apart check for existence first.
QString read_all(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

// Calls the window's handlers directly with the two events Qt would send, enter first, since a
// widget gets a drop after accepting the enter. The enter is expected to be accepted in every
// case, even for a web address or during a run; whether the files are taken is decided in the
// drop, and the caller checks that.
void drop(TestWindow& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  target.drag_enter(&enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent ev(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  target.drop(&ev);
}

// The window in the program's own look for the length of a test.
struct ProgramLook {
  // The style sheet belongs to the whole application, so the destructor has to clear it or later
  // tests in the same process would inherit the look. Declare it before the window, so that the
  // window is destroyed first.
  ProgramLook() { qApp->setStyleSheet(theme::STYLESHEET()); }
  ~ProgramLook() { qApp->setStyleSheet({}); }
};

// Where grabs for review go.
QString screenshots_dir() {
  // Without ORVANTA_BIN_DIR the folder is placed next to the one that holds the test program.
  // mkpath also succeeds when the folder exists already, so each caller may ask again.
  const QString shots =
      qEnvironmentVariable("ORVANTA_BIN_DIR", QCoreApplication::applicationDirPath()) + "/../screenshots";
  QDir().mkpath(shots);
  return shots;
}

// Gives each test a temporary folder of its own, which also serves as LOCALAPPDATA, and a window
// wired to the test worker. The viewer opener and the page counter are global to the process.
// SetUp installs both anew each time, because some tests replace the opener with a lambda that
// refers to their own local variables.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    qputenv("LOCALAPPDATA", dir.path().toUtf8());
    set_viewer_opener([](const QString&) {
      auto d = std::make_unique<TextDoc>();
      return d;
    });
    // Reads the page count from a Script file. The parser is told not to throw, so junk or an
    // empty file yields a value that is no object and counts as 0 pages. {"pages": 3} gives 3, and
    // an object without "pages" gives 1.
    job::set_pdf_page_counter([](const std::string& path) {
      std::ifstream in(path);
      std::string head;
      std::getline(in, head);  // "%PDF-1.4"
      const auto j = nlohmann::json::parse(in, nullptr, false);
      return j.is_object() ? j.value("pages", 1) : 0;
    });
  }
  std::unique_ptr<TestWindow> make_window(WindowEngine e = fake_engine()) {
    auto w = std::make_unique<TestWindow>(std::move(e));
    // Called with the options of a run before it starts. It swaps in the test worker with the job
    // folder as its argument, and polls every 0.05 s so that short runs end quickly.
    w->job_options_hook = [](job::JobOptions& opt, const QString& job_dir) {
      opt.worker_cmd = std::vector<std::string>{JOB_TEST_WORKER, job_dir.toStdString()};
      opt.poll_sec = 0.05;
      opt.use_logger = false;
    };
    w->resize(1100, 760);
    w->show();
    return w;
  }
  // Waits until the window says it is idle and its worker thread, if there is one, has stopped;
  // either sign alone would let a test go on while the other half is still finishing. qWaitFor
  // keeps the event loop turning, which the worker's signals need in order to arrive. Returns
  // false when the time runs out.
  static bool wait_idle(MainWindow& w, int ms = EVENT_WAIT_MS) {
    return QTest::qWaitFor([&] { return !w.busy() && !(w.worker && w.worker->isRunning()); }, ms);
  }
  // Windows are local to the test bodies, so they are destroyed before this folder is removed.
  QTemporaryDir dir;
};

// Builds the window directly, because make_window would resize it to 1100 × 760.
TEST_F(MainWindowTest, OpensAtItsFirstSize) {
  TestWindow w(fake_engine());
  EXPECT_EQ(w.size(), QSize(1000, 720));
}

// On screen, in the program's look, the toolbar fits the first size: with
// the face that stands in for the design's one, and with the widest face a
// Linux machine falls back to. A file name has room to be read.
TEST_F(MainWindowTest, ToolbarFitsTheFirstSizeOnScreen) {
  const QString sheet = theme::STYLESHEET();
  // Cuts the sheet from its first font-family on; the text up to and including the next semicolon
  // is the declaration that the second look replaces. With "font-family: A, B; color: c" that is
  // "font-family: A, B;".
  const QString faces = sheet.mid(sheet.indexOf("font-family:"));
  const QString widest = "font-family: \"DejaVu Sans\";";
  for (const QString& look : {sheet, QString(sheet).replace(faces.left(faces.indexOf(';') + 1), widest)}) {
    SCOPED_TRACE(look.left(look.indexOf(';')).toStdString());
    qApp->setStyleSheet(look);
    TestWindow w(fake_engine());
    w.show();
    // The toolbar can widen the window only once it is laid out on screen, so the size is read
    // after exposure and after pending events have run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1000, 720));
    if (look == sheet) {
      const Script doc(dir.path(), R"({"pages": 1})", "scan.pdf");
      w._load_path(doc.path);
      QApplication::processEvents();
      EXPECT_EQ(w.file_label->text(), "scan.pdf");
    }
  }
  qApp->setStyleSheet({});
}

TEST_F(MainWindowTest, WholeRunShowsProgressAndEndsWithTheResult) {
  const ProgramLook look;
  auto w = make_window();
  // Chosen from the engine's list of eng, osd and rus: Russian comes first, English is added, and
  // osd is left out. The engine is Tesseract, as fake_engine reports no neural one.
  EXPECT_EQ(w->lang, "rus+eng");
  EXPECT_EQ(w->engine, "tesseract");
  EXPECT_FALSE(w->run_btn->isEnabled());
  const Script doc(dir.path(), R"({"pages": 3})");
  w->_load_path(doc.path);
  EXPECT_TRUE(w->run_btn->isEnabled());
  EXPECT_FALSE(w->save_btn->isEnabled());
  EXPECT_FALSE(w->pages_row->isHidden());
  EXPECT_EQ(w->pages_info->text(), QString::fromUtf8("весь документ — 3 страницы"));

  QStringList statuses;
  // Status messages replace one another, so they are collected from the signal; by the end of the
  // run "Открываю документ…" is no longer on show. The connection has to be made before on_run().
  QObject::connect(w->statusBar(), &QStatusBar::messageChanged, [&](const QString& t) { statuses << t; });
  // Keeps the highest value the bar reached, because the value left after the run need not be the
  // last page. Three pages must bring it to 3.
  int max_seen = 0;
  QObject::connect(w->progress_bar, &QProgressBar::valueChanged, [&](int v) { max_seen = std::max(max_seen, v); });
  w->on_run();
  // on_run() only starts the job, so these checks see the window in its running state. No event
  // has been handled yet, and the result cannot have arrived.
  EXPECT_TRUE(w->busy());
  EXPECT_FALSE(w->progress_row->isHidden());
  EXPECT_FALSE(w->open_btn->isEnabled());
  ASSERT_TRUE(wait_idle(*w));
  EXPECT_TRUE(statuses.contains(QString::fromUtf8("Открываю документ…")));
  EXPECT_EQ(max_seen, 3);
  ASSERT_TRUE(w->result.has_value());
  EXPECT_EQ(w->result->size(), 3u);
  EXPECT_TRUE(w->progress_row->isHidden());
  EXPECT_TRUE(w->save_btn->isEnabled());
  EXPECT_TRUE(w->open_btn->isEnabled());
  EXPECT_EQ(w->status_banner->text(),
            QString::fromUtf8("✓ Документ распознан — 3 страницы. Нажмите «Сохранить как…», чтобы выгрузить в "
                              "Word, Excel, текст или PDF."));
  EXPECT_EQ(w->status_banner->property("kind").toString(), "success");
  // The preview has to lie in the window's own temporary folder, so that it goes away together
  // with the rest of the run.
  EXPECT_TRUE(w->preview_pdf_path().startsWith(w->tmpdir()));
  EXPECT_TRUE(QFileInfo::exists(w->preview_pdf_path()));
  EXPECT_TRUE(QFileInfo::exists(w->tmpdir() + "/job1"));

  // The screenshot of the window with its recognised document, for review,
  // in the program's own look.
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(screenshots_dir() + "/main_window.png"));

  // A second run replaces the first job directory.
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  // The counter goes up with each run and names the folder, so job2 is a new folder and does not
  // reuse job1. The old one goes only because a new run has taken its place.
  EXPECT_EQ(w->job_seq(), 2);
  EXPECT_FALSE(QFileInfo::exists(w->tmpdir() + "/job1"));
  EXPECT_TRUE(QFileInfo::exists(w->tmpdir() + "/job2"));
}

// Saves one two-page result under several names. The suffix typed by the user wins if it is one
// the program can write; otherwise the suffix of the chosen filter is appended.
TEST_F(MainWindowTest, SavesEachFormatByFilterAndByTypedSuffix) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 2})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  ASSERT_TRUE(w->result.has_value());
  const QString out = dir.path() + "/out";
  QDir().mkpath(out);

  struct Case {
    const char* typed;
    const char* filter;
    const char* written;  // nullptr: nothing written
    const char* starts;   // start of the written file
  };
  // ".doc" is no format of the program, so "a.doc" becomes "a.doc.docx". ".txt" is one, so
  // "notes.txt" is written as text although the Word filter was chosen. Suffixes are compared
  // without regard to case, and "REPORT.DOCX" keeps its spelling.
  const Case cases[] = {
      {"a.doc", "Word (*.docx)", "a.doc.docx", "DOCX 2"},
      {"REPORT.DOCX", "Word (*.docx)", "REPORT.DOCX", "DOCX 2"},
      {"notes.txt", "Word (*.docx)", "notes.txt", "=== Страница 1 ==="},
      {"plain", "Текст (*.txt)", "plain.txt", "=== Страница 1 ==="},
      {"report", "Excel (*.xlsx)", "report.xlsx", "XLSX 2"},
      {"scan", "PDF с текстовым слоем (*.pdf)", "scan.pdf", "%PDF-1.4 test"},
      {"letter", "OpenDocument (*.odt)", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w->boxes.clear();
    w->save_path = out + "/" + QString::fromUtf8(c.typed);
    w->save_filter = QString::fromUtf8(c.filter);
    w->on_save_as();
    // The ODT writer throws NotInBuild. The window has to turn that into exactly one box and leave
    // no file under the name with the suffix added.
    if (!c.written) {
      EXPECT_FALSE(QFileInfo::exists(out + "/letter.odt"));
      ASSERT_EQ(w->boxes.size(), 1);
      EXPECT_TRUE(w->boxes[0].contains(QString::fromUtf8("недоступен в этой сборке")));
      continue;
    }
    const QString path = out + "/" + QString::fromUtf8(c.written);
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(read_all(path).startsWith(QString::fromUtf8(c.starts))) << read_all(path).toStdString();
  }
  // Text is UTF-8 without a byte-order mark.
  EXPECT_FALSE(read_all(out + "/notes.txt").startsWith(QChar(0xFEFF)));
  // An Excel workbook without tables says so instead of the banner.
  w->save_path = out + "/t2";
  w->save_filter = "Excel (*.xlsx)";
  w->boxes.clear();
  // Hidden by hand, as the saves above have shown it; if it is still hidden afterwards, this save
  // did not bring it up.
  w->save_banner->hide();
  w->on_save_as();
  ASSERT_EQ(w->boxes.size(), 1);
  EXPECT_TRUE(w->boxes[0].startsWith(QString::fromUtf8("Таблицы|Таблиц в документе не найдено.")));
  EXPECT_TRUE(w->save_banner->isHidden());
  // The last banner names the file and offers to open it.
  w->save_path = out + "/final.docx";
  w->save_filter = "Word (*.docx)";
  w->on_save_as();
  EXPECT_EQ(w->save_banner_label->text(), QString::fromUtf8("✓  Сохранено: final.docx"));
  // The button goes through _open_url, which records the address instead of opening it.
  w->save_open_btn->click();
  ASSERT_FALSE(w->opened.isEmpty());
  EXPECT_EQ(w->opened.last().toLocalFile(), out + "/final.docx");
}

TEST_F(MainWindowTest, WorkbookWithCutCellsSaysSo) {
  WindowEngine e = fake_engine();
  // Reports two tables saved and three cells cut. The banner must show the first number and the
  // box the second.
  e.layout_tables_to_xlsx = [](const std::vector<LayoutPage>&, const std::string& path) {
    std::ofstream(path) << "XLSX";
    return TablesSaved{2, 3};
  };
  auto w = make_window(e);
  const Script doc(dir.path(), R"({"pages": 1})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  w->save_filter = "Excel (*.xlsx)";
  w->save_path = dir.path() + "/t.xlsx";
  w->boxes.clear();
  w->on_save_as();
  // Saved (the banner counts the tables), and the user learns that cells were cut.
  EXPECT_TRUE(w->save_banner_label->text().contains(QString::fromUtf8("Таблиц сохранено: 2")));
  ASSERT_EQ(w->boxes.size(), 1);
  EXPECT_TRUE(w->boxes[0].contains(QString::fromUtf8("32 767"))) << w->boxes[0].toStdString();
  EXPECT_TRUE(w->boxes[0].contains(QString::fromUtf8("таких ячеек: 3"))) << w->boxes[0].toStdString();
}

// What the worker says about the file is shown while the run goes on and
// stays on screen when it has ended.
TEST_F(MainWindowTest, WorkerNoticeIsShownAndStaysAfterTheRun) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 2, "notice": "Файл повреждён: PDF пришлось восстанавливать."})");
  w->_load_path(doc.path);
  // Collected from the signal, because later messages of the run replace the notice in the status
  // bar. The banner is where it has to remain.
  QStringList statuses;
  QObject::connect(w->statusBar(), &QStatusBar::messageChanged, [&](const QString& t) { statuses << t; });
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  EXPECT_TRUE(statuses.contains(QString::fromUtf8("Файл повреждён: PDF пришлось восстанавливать.")));
  EXPECT_EQ(w->status_banner->text(), QString::fromUtf8("✓ Документ распознан, но обратите внимание: Файл "
                                                        "повреждён: PDF пришлось восстанавливать."));
  // The result is complete and can be saved, yet the banner turns from "success" to "warning"
  // because the notice is part of it.
  EXPECT_EQ(w->status_banner->property("kind").toString(), "warning");
  EXPECT_TRUE(w->save_btn->isEnabled());
}

TEST_F(MainWindowTest, WriterFailureAndOverwriteOfAnUnconfirmedName) {
  int calls = 0;
  WindowEngine e = fake_engine(&calls);
  // The writer below captures this flag by reference, so changing it later alters the engine the
  // window already holds. The flag and docx are declared before the window and so outlive it.
  bool fail = true;
  // Copied before the member is replaced; the new writer passes the call on to this copy, while
  // calling the member itself would recurse.
  auto docx = e.layout_to_docx;
  e.layout_to_docx = [&](const std::vector<LayoutPage>& p, const std::string& path) {
    if (fail) throw std::runtime_error("диск переполнен");
    docx(p, path);
  };
  auto w = make_window(e);
  const Script doc(dir.path(), R"({"pages": 1})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  w->save_filter = "Word (*.docx)";
  w->save_path = dir.path() + "/x";
  w->on_save_as();  // must not throw out of the slot
  ASSERT_EQ(w->boxes.size(), 1);
  EXPECT_TRUE(w->boxes[0].contains(QString::fromUtf8("диск переполнен")));
  // A failed save must cost the user nothing: the result stays and can be saved again.
  EXPECT_TRUE(w->result.has_value());
  EXPECT_TRUE(w->save_btn->isEnabled());

  // "b" + ".docx" names a file the dialog never confirmed: ask first.
  fail = false;
  std::ofstream((dir.path() + "/b.docx").toStdString()) << "old";
  w->save_path = dir.path() + "/b";
  w->boxes.clear();
  w->answers[QString::fromUtf8("Сохранить как…")] = QString::fromUtf8("&Нет");
  w->on_save_as();
  ASSERT_EQ(w->boxes.size(), 1);
  // "Нет" has to leave the old bytes alone. The same save with "Да" then writes "DOCX 1", which
  // shows that the answer alone made the difference.
  EXPECT_EQ(read_all(dir.path() + "/b.docx"), "old");
  w->answers[QString::fromUtf8("Сохранить как…")] = QString::fromUtf8("&Да");
  w->on_save_as();
  EXPECT_EQ(read_all(dir.path() + "/b.docx"), "DOCX 1");
}

// A save that fails half-way (here: a file size limit, as a full disk would)
// leaves the file it was to replace as it was, and no temporary file beside it.
TEST_F(MainWindowTest, AFailedSaveKeepsTheOldFile) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 2})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  const std::pair<const char*, const char*> formats[] = {{"old.txt", "Текст (*.txt)"},
                                                         {"old.pdf", "PDF с текстовым слоем (*.pdf)"}};
  // Much longer than the 8 bytes allowed below and unlike anything the writers produce, so a
  // shortened, emptied or half-written file fails the comparison.
  const QByteArray old_bytes(4096, 'o');
  for (const auto& [name, filter] : formats) {
    SCOPED_TRACE(name);
    // Each format gets a folder of its own, so the old file is the one entry expected there and a
    // leftover temporary file shows up in the count.
    const QString out = dir.path() + "/keep-" + QString::fromUtf8(name);
    QDir().mkpath(out);
    const QString path = out + "/" + QString::fromUtf8(name);
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old_bytes);
    }
    w->boxes.clear();
    w->save_path = path;
    w->save_filter = QString::fromUtf8(filter);
    {
      // Writes past 8 bytes fail with EFBIG instead of raising SIGXFSZ.
      struct Limit {
        // The limit holds for the whole process. Only the soft value is lowered, because a process
        // may raise that again up to its hard limit. The old values are read first so that the
        // destructor can put them back.
        rlimit saved{};
        sighandler_t handler;
        Limit() : handler(::signal(SIGXFSZ, SIG_IGN)) {
          getrlimit(RLIMIT_FSIZE, &saved);
          rlimit small = saved;
          small.rlim_cur = 8;
          setrlimit(RLIMIT_FSIZE, &small);
        }
        // Runs at the end of the inner block, before the checks. Anything written to a file after
        // that, a test log included, is no longer held to 8 bytes.
        ~Limit() {
          setrlimit(RLIMIT_FSIZE, &saved);
          ::signal(SIGXFSZ, handler);
        }
      } limit;
      w->on_save_as();
    }
    ASSERT_EQ(w->boxes.size(), 1);
    EXPECT_TRUE(w->boxes[0].startsWith(QString::fromUtf8("Сохранение|Не удалось сохранить файл"))) << w->boxes[0].toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old_bytes);
    // Hidden files are counted as well, since a temporary file may have a name that starts with a
    // dot.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 1) << QDir(out).entryList(QDir::Files | QDir::Hidden).join(", ").toStdString();
    // Without the limit the same save replaces the file.
    w->boxes.clear();
    // Repeats the save with the same path and filter, which proves that the limit alone made the
    // first attempt fail.
    w->on_save_as();
    EXPECT_TRUE(w->boxes.isEmpty());
    EXPECT_NE(read_all(path).toUtf8(), old_bytes);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }
}

// A save into a folder that is not there, or where a file stands instead,
// is told in Russian with the folder's own reason, not the writer's English.
TEST_F(MainWindowTest, ASaveThatCannotBeWrittenSaysWhyInRussian) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 1})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  {
    // Opening for writing creates an empty file. It stands where the second case expects a folder,
    // so "blocker/out.txt" can never be created.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // Messages are compared whole, in the recorded form "title|text|informative"; the bar at the end
  // means that the informative text is empty.
  const std::pair<QString, const char*> cases[] = {
      {dir.path() + "/missing/out.txt", "Сохранение|Не удалось сохранить файл «out.txt»: папка не найдена.|"},
      {dir.path() + "/blocker/out.txt", "Сохранение|Не удалось сохранить файл «out.txt»: путь ведёт не в папку.|"},
  };
  for (const auto& [path, message] : cases) {
    w->boxes.clear();
    w->save_path = path;
    w->save_filter = QString::fromUtf8("Текст (*.txt)");
    w->on_save_as();
    ASSERT_EQ(w->boxes.size(), 1);
    EXPECT_EQ(w->boxes[0].toStdString(), message);
  }
  // Here the folder exists and is no obstacle, so the writer's own message is all there is. It is
  // English, so the user gets a general reason in Russian that points to the log.
  EXPECT_EQ(_save_failure_reason(dir.path() + "/x.docx", "Error creating output xlsx file"),
            QString::fromUtf8("ошибка записи (подробности — в журнале программы)"));
}

// Whether every character of `text` is drawn with a real glyph of some font,
// none with the empty box of a missing one.
bool every_glyph_drawn(const QString& text, const QFont& font) {
  // glyphRuns() returns nothing until a line has been laid out. Qt may take characters from
  // several fonts and gives a run for each, so all runs are searched. Glyph 0 is by convention the
  // missing-character box of a font.
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 glyph : run.glyphIndexes())
      if (glyph == 0) return false;
  return true;
}

// What a user of the window sees: Qt's own buttons in Russian, page-range
// spin boxes whose arrows step, and banner signs drawn as signs. Grabs of the
// page-range row and the running banners are saved for review.
TEST_F(MainWindowTest, RussianButtonsWorkingArrowsAndDrawnSigns) {
  const ProgramLook look;
  auto w = make_window();

  // Qt's standard buttons, as the window's questions and dialogs show them.
  const std::pair<QDialogButtonBox::StandardButton, const char*> buttons[] = {
      {QDialogButtonBox::Cancel, "Отмена"}, {QDialogButtonBox::Yes, "&Да"},    {QDialogButtonBox::No, "&Нет"},
      {QDialogButtonBox::Save, "Сохранить"}, {QDialogButtonBox::Close, "Закрыть"}, {QDialogButtonBox::Open, "Открыть"}};
  for (const auto& [which, text] : buttons) {
    QDialogButtonBox box(which);
    EXPECT_EQ(box.button(which)->text(), QString::fromUtf8(text));
  }
  const Script big(dir.path(), R"({"pages": 200})");
  w->_load_path(big.path);
  // The question about a large document comes up at 200 pages; this answer leads on to the
  // page-range dialog. The handler notes its buttons and rejects it, so no run starts.
  w->answers[QString::fromUtf8("Большой документ")] = QString::fromUtf8("Выбрать страницы…");
  QStringList range_buttons;
  w->dialog_answer = [&](QDialog& d) {
    for (auto* b : d.findChild<QDialogButtonBox*>()->buttons()) range_buttons << b->text();
    return int(QDialog::Rejected);
  };
  w->on_run();
  EXPECT_EQ(range_buttons, (QStringList{"OK", QString::fromUtf8("Отмена")}));

  // The page-range row: each arrow of each spin box steps its value.
  w->pages_range_btn->click();
  // The clicks below build on one another: the last page goes 20, 21, 20 and the first 10, 11, 10.
  // The two values stay apart, so the rule that one box pulls the other along does not disturb the
  // result.
  w->_apply_page_range(std::make_pair(10, 20));
  QApplication::processEvents();
  ASSERT_FALSE(w->page_from->isHidden());
  struct Arrow {
    QSpinBox* box;
    QStyle::SubControl part;
    int expected;
  };
  for (const Arrow& a : {Arrow{w->page_to, QStyle::SC_SpinBoxUp, 21}, Arrow{w->page_to, QStyle::SC_SpinBoxDown, 20},
                         Arrow{w->page_from, QStyle::SC_SpinBoxUp, 11}, Arrow{w->page_from, QStyle::SC_SpinBoxDown, 10}}) {
    // Asks the style where it draws the arrow, with both arrows present and enabled, and then
    // clicks that spot with the mouse. Calling stepUp() would pass even if the style sheet had
    // left the arrows too small to hit or had moved them.
    QStyleOptionSpinBox opt;
    opt.initFrom(a.box);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxEditField;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect r = a.box->style()->subControlRect(QStyle::CC_SpinBox, &opt, a.part, a.box);
    ASSERT_GE(r.width(), 12) << "an arrow a user can hit";
    ASSERT_GE(r.height(), 8);
    QTest::mouseClick(a.box, Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(a.box->value(), a.expected) << (a.part == QStyle::SC_SpinBoxUp ? "up" : "down");
  }
  EXPECT_TRUE(w->pages_row->grab().save(screenshots_dir() + "/pages_row.png"));

  // A hung page and a paused run: the banners' signs are real glyphs.
  const Script doc(dir.path(), R"({"pages": 2, "hang": [0]})", "hang.pdf");
  w->_load_path(doc.path);
  w->on_run();
  // The first page hangs and the stall limit is one second, so the banner comes up without further
  // help. Pausing then gives the status banner its own sign, and both can be checked in one run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->stall_banner->isHidden(); }, 20000));
  w->on_pause_toggle();
  QApplication::processEvents();
  for (QLabel* label : {w->stall_label, w->status_banner}) {
    SCOPED_TRACE(label->text().toStdString());
    ASSERT_TRUE(label->text().startsWith(QString::fromUtf8("⏳")) || label->text().startsWith(QString::fromUtf8("⏸")));
    EXPECT_TRUE(every_glyph_drawn(label->text(), label->font()));
  }
  // U+E000 is a private-use character, for which an ordinary font has no glyph. Without this line
  // a check that accepts everything would go unnoticed.
  EXPECT_FALSE(every_glyph_drawn(QString(QChar(0xE000)), w->status_banner->font())) << "the check can fail";
  EXPECT_TRUE(w->grab().save(screenshots_dir() + "/running_banners.png"));
  // The hung page would keep the run from ending by itself, so it is cancelled before the window
  // goes away.
  w->cancel_btn->click();
  ASSERT_TRUE(wait_idle(*w));
}

TEST_F(MainWindowTest, StallBannerThenCancelLeavesNoProcess) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 2, "hang": [0]})");
  w->_load_path(doc.path);
  w->on_run();
  // The page with index 0 hangs, and the window counts pages from 1. The stall has lasted only
  // about a second here, yet the text says 1 minute, the least it shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->stall_banner->isHidden(); }, EVENT_WAIT_MS));
  EXPECT_TRUE(w->stall_label->text().startsWith(QString::fromUtf8("⏳ Страница 1 обрабатывается уже 1 мин")))
      << w->stall_label->text().toStdString();

  // A file dropped or opened during the run does not replace the document.
  const Script other(dir.path(), R"({"pages": 1})", "other.pdf");
  // Tries all the ways to bring in a file: the button of the welcome page, the open action, and a
  // drop. open_path is what the file dialog would return, so the first two would load other.pdf if
  // they were not refused.
  w->open_path = other.path;
  w->welcome->open_btn->click();
  w->on_open();
  drop(*w, {QUrl::fromLocalFile(other.path)});
  EXPECT_EQ(w->current_path, doc.path);

  // Pause and resume change the button and the status.
  w->on_pause_toggle();
  EXPECT_EQ(w->pause_btn->text(), QString::fromUtf8("Продолжить"));
  w->on_pause_toggle();
  EXPECT_EQ(w->pause_btn->text(), QString::fromUtf8("Пауза"));
  EXPECT_EQ(w->status_banner->text(), QString::fromUtf8("Распознавание продолжается…"));

  const QString pgid_file = w->tmpdir() + "/job1/pgid.txt";
  // The file may exist for a moment before its content is written, so the wait asks for both.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pgid_file) && !read_all(pgid_file).isEmpty(); }, EVENT_WAIT_MS));
  const pid_t pgid = read_all(pgid_file).trimmed().toInt();
  // Guards the kill() below, which gets the negated number: 0 would address the test's own process
  // group, and 1 would become -1, every process the user may signal. Text that is no number gives
  // 0 and stops here.
  ASSERT_GT(pgid, 1);
  w->cancel_btn->click();
  // Checked before any event is handled: both buttons go off within the click itself, so a second
  // cancel or a pause cannot follow.
  EXPECT_FALSE(w->pause_btn->isEnabled());
  EXPECT_FALSE(w->cancel_btn->isEnabled());
  ASSERT_TRUE(wait_idle(*w));
  EXPECT_EQ(w->status_banner->text(), QString::fromUtf8("Распознавание отменено. Можно запустить заново."));
  EXPECT_TRUE(w->stall_banner->isHidden());
  EXPECT_FALSE(w->save_btn->isEnabled());
  // Signal 0 delivers nothing and only asks whether the group still exists. It fails with ESRCH
  // once the last process of the group is gone; another error, such as a missing permission, would
  // mean that something is still there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ::kill(-pgid, 0) != 0; }, EVENT_WAIT_MS));
  EXPECT_EQ(errno, ESRCH);
}

// Closing ends the worker and removes every temporary file of the run, the
// folders of the worker's children (a Tesseract run's page picture) too:
// after a cancel, and when the window is closed during a run.
TEST_F(MainWindowTest, ClosingDuringARunEndsTheWorkerAndRemovesTheFolder) {
  const QString system_tmp = dir.path() + "/system-tmp";
  ASSERT_TRUE(QDir().mkpath(system_tmp));
  // A null array means the variable was not set at all, which is different from set but empty. The
  // end of the test restores either state.
  const QByteArray was = qgetenv("TMPDIR");
  // Has to be set before the window is made, because the window creates its temporary folder at
  // once. From here on, whatever the run leaves behind shows up in listing().
  qputenv("TMPDIR", system_tmp.toUtf8());
  auto listing = [&] { return QDir(system_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); };
  auto w = make_window();
  const QString tmp = w->tmpdir();
  EXPECT_EQ(listing(), QStringList{QFileInfo(tmp).fileName()});
  const Script doc(dir.path(), R"({"pages": 1, "hang": [0], "scratch": [0]})");
  w->_load_path(doc.path);
  // Waits until the worker of the given job has written its process group number, and returns it.
  // It uses EXPECT because ASSERT returns without a value and cannot stand in a lambda that
  // returns one.
  auto hung = [&](int job) {
    const QString pgid_file = tmp + "/job" + QString::number(job) + "/pgid.txt";
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(pgid_file) && !read_all(pgid_file).isEmpty(); },
                                EVENT_WAIT_MS));
    return static_cast<pid_t>(read_all(pgid_file).trimmed().toInt());
  };
  // The file holds the path of a folder made by a child of the worker, outside the job folder.
  // Removing the job folder alone would therefore not remove it.
  auto scratch = [&](int job) { return read_all(tmp + "/job" + QString::number(job) + "/scratch.txt").trimmed(); };

  w->on_run();
  const pid_t first = hung(1);
  // The folder must be there first, otherwise its absence after the cancel would prove nothing.
  ASSERT_TRUE(QFileInfo::exists(scratch(1)));
  w->cancel_btn->click();
  ASSERT_TRUE(wait_idle(*w));
  EXPECT_FALSE(QFileInfo::exists(scratch(1))) << scratch(1).toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(-first, 0) != 0; }, EVENT_WAIT_MS));
  // The work log, where an error box sends the user, says it in Russian.
  const QString log = read_all(QString::fromStdString(job::log_path("gui").string()));
  EXPECT_TRUE(log.contains(QString::fromUtf8("] распознавание: doc.pdf (1 страница, 0,0 МБ), весь документ, режим «")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QString::fromUtf8("] распознавание отменено пользователем\n"))) << log.toStdString();

  w->on_run();
  const pid_t second = hung(2);
  // Kept in a variable, because the file that holds this path disappears with the window's folder
  // when the window closes.
  const QString made = scratch(2);
  ASSERT_TRUE(QFileInfo::exists(made));
  EXPECT_TRUE(w->close());
  // No waiting here: by the time close() returns, the run has been ended and its folders are gone.
  // Only the end of the process group is waited for.
  EXPECT_FALSE(QFileInfo::exists(tmp));
  EXPECT_FALSE(QFileInfo::exists(made));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(-second, 0) != 0; }, EVENT_WAIT_MS));
  EXPECT_TRUE(QTest::qWaitFor([&] { return listing().isEmpty(); }, EVENT_WAIT_MS)) << listing().join(", ").toStdString();
  if (was.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", was);
}

// Follows the question about a large document through its answers: cancel, pick pages, and no
// question at all once a range is chosen.
TEST_F(MainWindowTest, BigDocumentQuestionAndRanges) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 200})");
  w->_load_path(doc.path);
  // "Отмена" starts nothing.
  w->answers[QString::fromUtf8("Большой документ")] = QString::fromUtf8("Отмена");
  w->on_run();
  // The counter rises with each job, so 0 shows that nothing was started.
  EXPECT_EQ(w->job_seq(), 0);
  ASSERT_EQ(w->boxes.size(), 1);
  EXPECT_EQ(w->boxes[0], QString::fromUtf8("Большой документ|Документ: 200 страниц (0 МБ).|Распознавание всего "
                                           "документа займёт примерно ~67 мин при текущей скорости.\nМожно "
                                           "распознать только нужные страницы."));
  // Picking pages: the dialog starts at 1 … 30; 50 … 10 is taken as 10 … 50.
  w->answers[QString::fromUtf8("Большой документ")] = QString::fromUtf8("Выбрать страницы…");
  w->dialog_answer = [](QDialog& d) {
    auto* from = d.findChild<QSpinBox*>("rangeFrom");
    auto* to = d.findChild<QSpinBox*>("rangeTo");
    EXPECT_EQ(from->value(), 1);
    EXPECT_EQ(to->value(), 30);
    // Entered the wrong way round on purpose. The range is put in order as 10 to 50, which is 50 −
    // 10 + 1 = 41 pages.
    from->setValue(50);
    to->setValue(10);
    return int(QDialog::Accepted);
  };
  w->on_run();
  // Forty-one pages take longer than the short scripts of the other tests, hence the longer limit.
  ASSERT_TRUE(wait_idle(*w, 60000));
  ASSERT_TRUE(w->last_range().has_value());
  EXPECT_EQ(*w->last_range(), std::make_pair(10, 50));
  EXPECT_TRUE(w->status_banner->text().startsWith(QString::fromUtf8("✓ Документ распознан — страницы 10–50 из 200 (41 страница).")))
      << w->status_banner->text().toStdString();
  // With a range chosen, no question is asked.
  w->boxes.clear();
  // A range of a single page has its own wording, "страница 7" instead of "страницы 7–7".
  w->_apply_page_range(std::make_pair(7, 7));
  EXPECT_EQ(w->pages_info->text(), QString::fromUtf8("страница 7 из 200 — 1 страница"));
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  EXPECT_TRUE(w->boxes.isEmpty());
  EXPECT_TRUE(w->status_banner->text().startsWith(QString::fromUtf8("✓ Документ распознан — страница 7 из 200.")));
}

TEST_F(MainWindowTest, PageRangeRow) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 40})");
  w->_load_path(doc.path);
  // Both ends count: 2 to 5 is four pages.
  w->_apply_page_range(std::make_pair(2, 5));
  EXPECT_EQ(w->pages_info->text(), QString::fromUtf8("страницы 2–5 из 40 — 4 страницы"));
  // The range is 2 to 5 here, so a first page of 9 lies beyond its end and the last page follows
  // to 9. Setting the last page to 3 then takes the first one from 9 to 3. The range is never left
  // reversed.
  w->page_from->setValue(9);  // pulls the last page up
  EXPECT_EQ(w->page_to->value(), 9);
  w->page_to->setValue(3);  // and the first page down
  EXPECT_EQ(w->page_from->value(), 3);
  // A range that covers all 40 pages is the same as none, so the run is treated as one of the
  // whole document.
  w->_apply_page_range(std::make_pair(1, 40));
  EXPECT_FALSE(w->_selected_range().has_value());
  w->pages_all_btn->click();
  EXPECT_EQ(w->pages_info->text(), QString::fromUtf8("весь документ — 40 страниц"));
  const Script one(dir.path(), R"({"pages": 1})", "one.pdf");
  w->_load_path(one.path);
  EXPECT_TRUE(w->pages_row->isHidden());
}

TEST_F(MainWindowTest, FailedRunKeepsTheEarlierResult) {
  auto w = make_window();
  const Script doc(dir.path(), R"({"pages": 1})");
  w->_load_path(doc.path);
  w->on_run();
  ASSERT_TRUE(wait_idle(*w));
  const QString preview = w->preview_pdf_path();
  // Called directly, as the worker would report a failure, while the window still holds the result
  // of the first run. That result and its preview have to stay usable.
  w->on_failed(QString::fromUtf8("сбой"));
  EXPECT_TRUE(w->save_btn->isEnabled());
  EXPECT_EQ(w->preview_pdf_path(), preview);
  ASSERT_FALSE(w->boxes.isEmpty());
  EXPECT_TRUE(w->boxes.last().startsWith(QString::fromUtf8("Ошибка распознавания|сбой\n\nЖурнал работы: ")));
  // A later result without its own preview refuses the PDF of the earlier one.
  w->on_recognized(QVariant::fromValue(*w->result), QVariant());
  // on_recognized() was just given an empty preview. The PDF of the first run still exists, but it
  // does not belong to this result and must not be saved as if it did.
  w->boxes.clear();
  w->save_path = dir.path() + "/stale.pdf";
  w->save_filter = "PDF с текстовым слоем (*.pdf)";
  w->on_save_as();
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/stale.pdf"));
  ASSERT_FALSE(w->boxes.isEmpty());
  EXPECT_EQ(w->boxes.last(), QString::fromUtf8("PDF|Просмотр документа ещё не готов.|"));
}

TEST(MainWindowText, PluralsEstimatesStallsAndSaveTargets) {
  // Russian picks the form by the last digit, except for 11 to 14: 21 and 22 follow 1 and 2, while
  // 11 and 112 take the form of 5.
  const std::pair<long, const char*> plurals[] = {{1, "страница"},  {2, "страницы"},  {5, "страниц"},
                                                  {11, "страниц"},  {21, "страница"}, {22, "страницы"},
                                                  {112, "страниц"}};
  for (const auto& [n, word] : plurals) EXPECT_EQ(_plural_pages(n), QString::fromUtf8(word)) << n;
  // Short times stay in seconds, longer ones become whole minutes: 60 and 80 are shown as they
  // are, 900 / 60 is 15, and 400 / 60 = 6.67 is rounded to 7.
  EXPECT_EQ(_eta_text(900), QString::fromUtf8("~15 мин"));
  EXPECT_EQ(_eta_text(80), QString::fromUtf8("~80 с"));
  EXPECT_EQ(_eta_text(400), QString::fromUtf8("~7 мин"));
  EXPECT_EQ(_eta_text(60), QString::fromUtf8("~60 с"));
  EXPECT_EQ(_eta_text(150), QString::fromUtf8("~2 мин"));  // 2.5 to the even neighbour

  // Typed path, chosen filter, resulting path and resulting suffix. A filter that names no known
  // format falls back to ".docx", and a typed suffix keeps its case in the path while the returned
  // one is in lower case.
  const std::tuple<const char*, const char*, const char*, const char*> targets[] = {
      {"/d/a.doc", "Word (*.docx)", "/d/a.doc.docx", ".docx"},
      {"/d/notes.txt", "Word (*.docx)", "/d/notes.txt", ".txt"},
      {"/d/report", "Excel (*.xlsx)", "/d/report.xlsx", ".xlsx"},
      {"/d/REPORT.DOCX", "Word (*.docx)", "/d/REPORT.DOCX", ".docx"},
      {"/d/x", "OpenDocument (*.odt)", "/d/x.odt", ".odt"},
      {"/d/x", "PDF с текстовым слоем (*.pdf)", "/d/x.pdf", ".pdf"},
      {"/d/x", "что-то", "/d/x.docx", ".docx"},
  };
  for (const auto& [typed, filter, path, suffix] : targets) {
    const auto [p, s] = _save_target(QString::fromUtf8(typed), QString::fromUtf8(filter));
    EXPECT_EQ(p, QString::fromUtf8(path));
    EXPECT_EQ(s, QString::fromUtf8(suffix));
  }
}

TEST_F(MainWindowTest, StallMinutesRoundAndDefaultsPick) {
  WindowEngine e = fake_engine();
  // With no language found, the window still needs one to start with and takes "rus".
  e.available_languages = [] { return std::vector<std::string>{}; };
  auto w = make_window(e);
  EXPECT_EQ(w->lang, "rus");
  // The slot is called directly with a page number and seconds. 300 / 60 is 5, and 75 / 60 = 1.25
  // is shown as 1.
  w->on_stalled(3, 300);
  EXPECT_TRUE(w->stall_label->text().contains(QString::fromUtf8("Страница 3 обрабатывается уже 5 мин")));
  w->on_stalled(3, 75);
  EXPECT_TRUE(w->stall_label->text().contains(QString::fromUtf8("уже 1 мин")));
  EXPECT_FALSE(w->stall_banner->isHidden());
  // A notice means that the worker has moved on, so the stall banner goes away and the notice
  // takes the status banner as a warning.
  w->on_notice(QString::fromUtf8("Повтор в щадящем режиме"), "");
  EXPECT_TRUE(w->stall_banner->isHidden());
  EXPECT_EQ(w->status_banner->property("kind").toString(), "warning");
}

TEST_F(MainWindowTest, ImageSourceBecomesAPreviewPdf) {
  auto w = make_window();
  // Wider than the preview allows: the longer side is brought down to 2400 pixels, which halves
  // both sides to 2400 × 600.
  QImage img(4800, 1200, QImage::Format_RGB888);
  img.fill(Qt::white);
  const QString png = dir.path() + "/wide.png";
  ASSERT_TRUE(img.save(png));
  QString opened;
  // Records which file the window hands to the viewer. For a picture that must be a PDF made in
  // the window's temporary folder and not the picture itself.
  set_viewer_opener([&](const QString& path) {
    opened = path;
    return std::make_unique<TextDoc>();
  });
  w->_load_path(png);
  EXPECT_TRUE(w->pages_row->isHidden());
  ASSERT_FALSE(opened.isEmpty());
  EXPECT_TRUE(opened.startsWith(w->tmpdir()));
  QFile f(opened);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  EXPECT_TRUE(pdf.startsWith("%PDF"));
  // 2400 × 600 px at 150 dpi: 1152 × 288 pt.
  EXPECT_TRUE(pdf.contains("/Width 2400\n/Height 600"));
  EXPECT_TRUE(pdf.contains("/MediaBox [0 0 1152.000000 288.000000]")) << pdf.mid(pdf.indexOf("/MediaBox"), 40).toStdString();
  // A picture beyond what the image library decodes whole (108 million
  // pixels) is read reduced and shown as well, at the same preview size.
  {
    // The inner block frees this image, about 108 MB, before the window reads the file. The longer
    // side shrinks by 5, from 12000 to 2400, and the other from 9000 to 1800.
    QImage huge(12000, 9000, QImage::Format_Grayscale8);
    huge.fill(Qt::white);
    ASSERT_TRUE(huge.save(dir.path() + "/huge.png"));
  }
  // Cleared so that the path of the first picture cannot pass for the second one.
  opened.clear();
  w->_load_path(dir.path() + "/huge.png");
  ASSERT_FALSE(opened.isEmpty());
  EXPECT_EQ(w->stack->currentWidget(), w->pdf_view);
  QFile hf(opened);
  ASSERT_TRUE(hf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(hf.readAll().contains("/Width 2400\n/Height 1800"));

  // A photo whose pixels are stored turned, with an Exif orientation that
  // says so, is shown upright, as recognition reads it: whole, and read
  // reduced.
  const auto turned_shown = [&](const QString& name, const QImage& stored, const char* format) -> QByteArray {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_TRUE(stored.save(&buf, format));
    // Orientation 6 means that the stored picture has to be turned a quarter clockwise to stand
    // upright, so width and height change places.
    const std::string file = orvanta::testing::with_exif_orientation(bytes.toStdString(), 6);
    QFile out(dir.path() + "/" + name);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file.data(), qint64(file.size()));
    // Closed before loading, so that all bytes are in the file when the window opens it.
    out.close();
    opened.clear();
    w->_load_path(out.fileName());
    QFile shown(opened);
    EXPECT_TRUE(shown.open(QIODevice::ReadOnly));
    return shown.readAll();
  };
  // Stored as 600 × 300 and shown as 300 × 600. It is under the size limit, so it is turned but
  // not scaled. The large one below becomes 9000 × 12000 upright and then 1800 × 2400.
  QImage side(600, 300, QImage::Format_RGB888);
  side.fill(Qt::white);
  EXPECT_TRUE(turned_shown("side.jpg", side, "JPEG").contains("/Width 300\n/Height 600"));
  QImage huge_side(12000, 9000, QImage::Format_Grayscale8);
  huge_side.fill(Qt::white);
  EXPECT_TRUE(turned_shown("huge-side.png", huge_side, "PNG").contains("/Width 1800\n/Height 2400"));
}

// A file that cannot be read is said so when it is opened, with its name;
// recognition and the editor stay off for it, and a good file brings them
// back.
TEST_F(MainWindowTest, AFileThatCannotBeReadIsSaidSoAtOnce) {
  auto w = make_window();
  // The test's PDFs are scripts: the viewer finds as many pages as the
  // script says, none in a PDF cut short.
  set_viewer_opener([](const QString& path) {
    std::ifstream in(path.toStdString());
    std::string head;
    std::getline(in, head);
    const auto j = nlohmann::json::parse(in, nullptr, false);
    auto d = std::make_unique<TextDoc>();
    // A file without readable JSON counts as having no pages, the same as one whose script says 0.
    d->pages = j.is_object() ? j.value("pages", 1) : 0;
    return d;
  });
  const Script good(dir.path(), R"({"pages": 2})", "good.pdf");
  const Script cut(dir.path(), R"({"pages": 0})", "cut.pdf");
  const QString empty = dir.path() + "/x.pdf";
  std::ofstream(empty.toStdString()).flush();
  // The name says picture and the content is text, so the suffix alone must not be enough to
  // accept a file.
  const QString text = dir.path() + "/note.png";
  std::ofstream(text.toStdString()) << "Это текст, а не картинка.\n";
  const QString docx = dir.path() + "/x.docx";
  std::ofstream(docx.toStdString()) << "junk";
  struct Case {
    QString path;
    const char* reason;  // empty: the file opens
  };
  // The order matters. The good file comes after bad ones twice, to show that the error banner and
  // the disabled buttons do not stick. All cases share one window.
  const Case cases[] = {
      {cut.path, "файл повреждён — в нём не найдено ни одной страницы"},
      {good.path, ""},
      {empty, "файл пуст"},
      {text, "это не PDF и не изображение, или файл повреждён"},
      {good.path, ""},
      {docx, "это не PDF и не изображение, или файл повреждён"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    w->_load_path(c.path);
    EXPECT_EQ(w->current_path, c.path);
    // An empty reason marks a file that opens.
    const bool opens = *c.reason == 0;
    EXPECT_EQ(w->run_btn->isEnabled(), opens);
    EXPECT_EQ(w->edit_btn->isEnabled(), opens);
    if (opens) {
      EXPECT_EQ(w->stack->currentWidget(), w->pdf_view);
      EXPECT_TRUE(w->status_banner->isHidden());
      EXPECT_EQ(w->statusBar()->currentMessage(),
                QString::fromUtf8("Файл загружен. Нажмите «Распознать», чтобы извлечь текст."));
    } else {
      const QString said = QString::fromUtf8("Не удалось открыть «%1»: %2. Выберите другой файл.")
                               .arg(QFileInfo(c.path).fileName(), QString::fromUtf8(c.reason));
      EXPECT_EQ(w->stack->currentWidget(), w->welcome);
      EXPECT_FALSE(w->status_banner->isHidden());
      EXPECT_EQ(w->status_banner->text(), said);
      EXPECT_EQ(w->status_banner->property("kind").toString(), "error");
      EXPECT_EQ(w->statusBar()->currentMessage(), said);
      // Neither button's road starts anything for it.
      w->on_run();
      // The run is asked for directly, past the disabled button, and still no job may start. The
      // counter stays at 0 through all cases, as good files are only loaded here.
      EXPECT_EQ(w->job_seq(), 0);
      EXPECT_FALSE(w->busy());
    }
  }
}

}  // namespace

namespace {

TEST_F(MainWindowTest, DropsAndProposedSavePaths) {
  auto w = make_window();
  const Script a(dir.path(), R"({"pages": 2})", "a.pdf");
  const Script b(dir.path(), R"({"pages": 1})", "b.pdf");
  // A web address names no local file, so the drop changes nothing although the enter event was
  // accepted.
  drop(*w, {QUrl("https://example.org/x.pdf")});
  EXPECT_TRUE(w->current_path.isEmpty());
  // When several files are dropped, the first one is taken. The proposed save path is that file's
  // own, with the suffix exchanged: a.pdf gives a.docx in the same folder.
  drop(*w, {QUrl::fromLocalFile(a.path), QUrl::fromLocalFile(b.path)});
  EXPECT_EQ(w->current_path, a.path);
  EXPECT_EQ(w->_default_save_path(".docx"), dir.path() + "/a.docx");
  // The page editor opens on the current file, modal and maximised, with the
  // window's language.
  set_editor_dir(qEnvironmentVariable("ORVANTA_BIN_DIR").toStdString());
  QString title, klass, lang;
  bool modal = false, maximised = false;
  // The editor is examined inside the handler, because the dialog need not exist any more after
  // the click. The handler writes to local variables of this test and is removed once they have
  // been checked.
  w->dialog_answer = [&](QDialog& d) {
    title = d.windowTitle();
    klass = QString::fromUtf8(d.metaObject()->className());
    lang = d.property("lang").toString();
    modal = d.isModal();
    maximised = d.windowState() & Qt::WindowMaximized;
    return int(QDialog::Rejected);
  };
  w->edit_btn->click();
  EXPECT_TRUE(w->boxes.empty()) << w->boxes.value(0).toStdString();
  EXPECT_EQ(title, QString::fromUtf8("Редактор исходного документа — a.pdf"));
  // The class is compared by its meta-object name, so this test needs no header of the editor.
  EXPECT_EQ(klass, "orvanta::retoucher::EditorWindow");
  EXPECT_EQ(lang, w->lang);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(maximised);
  w->dialog_answer = nullptr;
  // A capture in the shots folder is proposed in the Documents folder.
  QDir().mkpath(w->_shots_dir());
  // The file name has a space and Cyrillic letters, which must come through unchanged into the
  // proposed name.
  const QString shot = w->_shots_dir() + QString::fromUtf8("/Область экрана 2024-05-01 10-00-00.png");
  QImage img(40, 20, QImage::Format_RGB888);
  img.fill(Qt::white);
  ASSERT_TRUE(img.save(shot));
  w->_start_captured(shot, QString::fromUtf8("Область экрана вырезана"));
  EXPECT_EQ(w->status_banner->text(), QString::fromUtf8("Область экрана вырезана. Нажмите «Распознать»."));
  // A capture is loaded like any other file, but recognition waits for the user.
  EXPECT_FALSE(w->busy());
  EXPECT_EQ(w->_default_save_path(".docx"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                QString::fromUtf8("/Область экрана 2024-05-01 10-00-00.docx"));
}

}  // namespace
