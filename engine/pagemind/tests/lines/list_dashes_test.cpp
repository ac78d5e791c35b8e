#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "lines/list_dashes.hpp"

namespace orvanta::pagemind {
namespace {

// A photographed list whose last dash Tesseract read and whose first ones it
// did not: the items with a dash of ink before their first word take the
// list's dash. A line with a dash far from where the list's read dash stands,
// a line with a dash and a speck of its own beside it, a line with nothing
// before it and a clause number stay as they are.
TEST(ListDashes, AnItemWhoseDashWasLeftUnreadTakesTheListsDash) {
  cv::Mat ink(900, 2400, CV_8UC1, cv::Scalar(0));
  const int h = 42;
  auto line_at = [&](int left, int top, const std::string& text) {
    TessLine ln;
    ln.bbox = {left, top, left + 1500, top + h};
    ln.text = text;
    ln.h = h;
    // The word's letters, so the line stands on ink.
    cv::rectangle(ink, cv::Rect(left, top + 5, 1500, h - 12), cv::Scalar(255), cv::FILLED);
    return ln;
  };
  auto dash_at = [&](int left, int top) { cv::rectangle(ink, cv::Rect(left, top + 22, 24, 4), cv::Scalar(255), cv::FILLED); };
  std::vector<TessLine> lines;
  lines.push_back(line_at(605, 100, "Передать квартиру Нанимателю"));  // dash unread
  dash_at(546, 100);
  lines.push_back(line_at(604, 160, "трёх дней с момента подписания"));  // its next line
  lines.push_back(line_at(606, 220, "Осуществлять посещение квартиры"));  // dash unread
  dash_at(549, 220);
  lines.push_back(line_at(900, 280, "Посторонний текст"));  // a dash far from the list's
  dash_at(800, 280);
  lines.push_back(line_at(606, 340, "Использовать квартиру"));  // a dash and a speck
  dash_at(546, 340);
  cv::rectangle(ink, cv::Rect(580, 345, 8, 8), cv::Scalar(255), cv::FILLED);
  lines.push_back(line_at(398, 400, "2.2. Наниматель обязуется:"));
  lines.push_back(line_at(546, 460, "– Своевременно вносить плату"));  // read with its dash
  _restore_list_dashes(lines, ink);
  const std::vector<std::pair<std::string, int>> expected = {
      {"– Передать квартиру Нанимателю", 546}, {"трёх дней с момента подписания", 604},
      {"– Осуществлять посещение квартиры", 549}, {"Посторонний текст", 900},
      {"Использовать квартиру", 606}, {"2.2. Наниматель обязуется:", 398},
      {"– Своевременно вносить плату", 546}};
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text, expected[i].first);
    EXPECT_EQ(lines[i].bbox[0], expected[i].second) << lines[i].text;
  }

  // With no dash of the list read, no line takes one.
  std::vector<TessLine> unread(lines.begin(), lines.begin() + 1);
  unread[0].text = "Передать квартиру Нанимателю", unread[0].bbox[0] = 605;
  _restore_list_dashes(unread, ink);
  EXPECT_EQ(unread[0].text, "Передать квартиру Нанимателю");
}

}  // namespace
}  // namespace orvanta::pagemind
