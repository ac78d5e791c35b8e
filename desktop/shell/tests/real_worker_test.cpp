// The program's worker role with the real engine: a 3-page scanned PDF of
// Russian text through `orvanta --worker <job_dir>`.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

#include "orvanta/job/job_dir.hpp"
#include "orvanta/layout/page_file.hpp"

namespace {

const char* const TEXT[] = {"Поставщик обязуется передать покупателю товар",
                            "в количестве и ассортименте спецификации,",
                            "а покупатель обязуется принять и оплатить его."};

// Each page is a picture of text: the PDF has no text layer.
void write_scan(const QString& path, int pages = 3) {
  QPdfWriter w(path);
  w.setResolution(200);
  w.setPageSize(QPageSize(QPageSize::A4));
  w.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter pdf(&w);
  for (int page = 0; page < pages; ++page) {
    if (page) w.newPage();
    QImage img(1654, 2339, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f("Liberation Serif");
    f.setPixelSize(44);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QPointF(160, 300), QString::fromUtf8("Раздел %1").arg(page + 1));
    for (int i = 0; i < 3; ++i) p.drawText(QPointF(160, 420 + 80 * i), QString::fromUtf8(TEXT[i]));
    p.end();
    pdf.drawImage(QRect(0, 0, w.width(), w.height()), img);
  }
}

}  // namespace

TEST(RealWorker, ThreePageScanBecomesResultAndSearchablePreview) {
  QTemporaryDir dir;
  const QString scan = dir.path() + "/scan.pdf";
  write_scan(scan);
  const std::filesystem::path job = (dir.path() + "/job").toStdString();
  std::filesystem::create_directories(job);
  orvanta::job::JobSpec spec;
  spec.src = scan.toStdString();
  spec.lang = "rus";
  orvanta::job::write_job_spec(job, spec);

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LOCALAPPDATA", dir.path() + "/home");
  p.setProcessEnvironment(env);
  p.start(ORVANTA_EXE, {"--worker", QString::fromStdString(job.string())});
  ASSERT_TRUE(p.waitForFinished(600000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  const auto status = orvanta::job::read_json_object(job / "status.json");
  EXPECT_EQ(status.value("state", ""), "done");
  const auto pages = orvanta::load_pages(job / "result.pkl");
  ASSERT_EQ(pages.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[size_t(i)].page_number, i + 1);

  QProcess text;
  text.start("pdftotext", {QString::fromStdString((job / "preview.pdf").string()), "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QString::fromUtf8("Раздел 3"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QString::fromUtf8("покупатель обязуется"))) << out.toStdString();
}

// The program's self-test with a scanned PDF: recognition in a real worker,
// then a DOCX beside the PDF that LibreOffice opens with the page's text. One
// page proves the road (the worker test above reads three); the time-outs
// leave room for a fully loaded machine.
TEST(SelfTest, ScannedPdfIsRecognisedAndWrittenAsDocx) {
  QTemporaryDir dir;
  const QString scan = dir.path() + "/scan.pdf";
  write_scan(scan, 1);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LOCALAPPDATA", dir.path() + "/home");
  env.insert("ORVANTA_SELFTEST", "1");
  env.insert("ORVANTA_SELFTEST_PDF", scan);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.start(ORVANTA_EXE, {});
  ASSERT_TRUE(p.waitForFinished(900000));
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains("ORVANTA_SELFTEST recog: state=done pages=1")) << out.toStdString();
  EXPECT_TRUE(out.trimmed().endsWith("ORVANTA_SELFTEST ok: Orvanta")) << out.toStdString();

  const QString docx = dir.path() + "/scan_selftest.docx";
  ASSERT_TRUE(QFileInfo::exists(docx));
  QProcess conv;
  conv.start("soffice", {"-env:UserInstallation=file://" + dir.path() + "/lo", "--headless", "--norestore",
                         "--convert-to", "pdf", "--outdir", dir.path() + "/conv", docx});
  ASSERT_TRUE(conv.waitForFinished(300000));
  QProcess text;
  text.start("pdftotext", {dir.path() + "/conv/scan_selftest.pdf", "-"});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(words.contains(QString::fromUtf8("покупатель обязуется"))) << words.toStdString();
  EXPECT_TRUE(words.contains(QString::fromUtf8("Раздел 1"))) << words.toStdString();
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
