/*
 * Runs one JobWorker on a two-page job with the test worker program and checks what its Qt signals
 * deliver. Both spies are attached before start(), so an early signal is not missed. finished_ok
 * carries the pages first and the preview path second; result_info() is read after wait() has
 * returned.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fstream>

#include "event_wait.hpp"
#include "job_worker.hpp"

using namespace orvanta;
using namespace orvanta::shell;

TEST(JobWorker, SignalsReachTheGuiThread) {
  QTemporaryDir dir;
  qputenv("LOCALAPPDATA", dir.path().toUtf8());
  const std::string src = (dir.path() + "/doc.pdf").toStdString();
  // A PDF header line followed by the JSON script; the temporary stream closes the file here,
  // before the job opens it.
  std::ofstream(src) << "%PDF-1.4\n" << R"({"pages": 2})";
  job::set_pdf_page_counter([](const std::string&) { return 2; });
  job::JobOptions opt;
  opt.worker_cmd = std::vector<std::string>{JOB_TEST_WORKER, (dir.path() + "/job").toStdString()};
  opt.poll_sec = 0.05;
  opt.use_logger = false;
  JobWorker w(QString::fromStdString(src), "rus", "tesseract", dir.path() + "/job", "gentle", std::nullopt, nullptr, opt);
  QSignalSpy ok(&w, &JobWorker::finished_ok);
  QSignalSpy prog(&w, &JobWorker::progress);
  w.start();
  ASSERT_TRUE(ok.wait(tests::EVENT_WAIT_MS));
  w.wait();
  EXPECT_GE(prog.count(), 1);
  const auto pages = ok.at(0).at(0).value<std::vector<LayoutPage>>();
  EXPECT_EQ(pages.size(), 2u);
  EXPECT_TRUE(ok.at(0).at(1).toString().endsWith("preview.pdf"));
  ASSERT_TRUE(w.result_info().has_value());
  EXPECT_EQ(w.result_info()->state, "done");
}
