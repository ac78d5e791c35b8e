// Reading the edit spec file.
#include <gtest/gtest.h>

#include "fixtures.hpp"

using namespace fixtures;

namespace {
// Text is written in binary mode, so malformed bytes reach the parser unchanged; the folder is
// removed on return, after the result is built.
SaveSpec load(const std::string& text) {
  TempDir tmp;
  write_text(tmp.path / "e.json", text);
  return _load_spec(tmp.path / "e.json");
}
// An empty result means nothing was thrown, so comparing with "" below tests only that loading
// failed, whatever the message.
std::string load_error(const std::string& text) {
  try {
    load(text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
}  // namespace

TEST(LoadSpec, PageKeysAndEntries) {
  const auto spec = load(R"({"x": 1, "pages": {" 2 ": {"rot": 90.9, "edits": [{"t": "a"}], "z": 1},
      "-1": {"edits": [{}]}, "abc": {"edits": [{}]}, "1.5": {"edits": [{}]}, "": {"edits": [{}]},
      "3": [], "4": {"rot": "270", "edits": {}}, "5": {"rot": null, "edits": "text"},
      "6": {"rot": true}, "01": {"rot": 180}, "1": {"rot": 0, "edits": [{"a": 1}, {"b": 2}]}}})");
  // Eleven keys give six pages: 2, -1, 4, 5, 6 and 1. "abc", "1.5" and "" are not whole numbers,
  // "3" holds no object, and "01" and "1" share page 1.
  EXPECT_EQ(spec.size(), 6u);
  ASSERT_TRUE(spec.count(2));
  // The fraction is cut, not rounded: 90.9 gives 90.
  EXPECT_EQ(spec.at(2).rot, 90);
  EXPECT_EQ(spec.at(2).edits.size(), 1u);
  EXPECT_EQ(spec.at(2).edits[0]["t"], "a");
  EXPECT_TRUE(spec.count(-1));
  EXPECT_EQ(spec.at(4).rot, 270);
  EXPECT_TRUE(spec.at(4).edits.empty());
  EXPECT_EQ(spec.at(5).rot, 0);
  EXPECT_TRUE(spec.at(5).edits.empty());
  EXPECT_EQ(spec.at(6).rot, 1);
  EXPECT_EQ(spec.at(1).rot, 0);  // "1" comes after "01" in the file and wins
  EXPECT_EQ(spec.at(1).edits.size(), 2u);
  EXPECT_TRUE(load(R"({"pages": {}})").empty());
}

TEST(LoadSpec, StructureErrors) {
  EXPECT_EQ(load_error("[1, 2]"), "правки: ожидается объект JSON");
  EXPECT_EQ(load_error(R"({"pages": []})"), "правки: нет раздела pages");
  EXPECT_EQ(load_error(R"({"page": {}})"), "правки: нет раздела pages");
  EXPECT_NE(load_error(R"({"pages": {"0": {"rot": "abc"}}})"), "");
  EXPECT_NE(load_error(R"({"pages": {"0": {"rot": [1]}}})"), "");
  // 1e999 is beyond the range of a double.
  EXPECT_NE(load_error(R"({"pages": {"0": {"rot": 1e999}}})"), "");
  EXPECT_NE(load_error("{\"pages\": "), "");
  // A leading UTF-8 byte order mark is expected to be refused, even before valid JSON.
  EXPECT_NE(load_error("\xEF\xBB\xBF{\"pages\": {}}"), "");
  EXPECT_NE(load_error("{\"pages\": {\"0\": {\"edits\": [\"\xff\"]}}}"), "");
  EXPECT_THROW(_load_spec("/nonexistent/edits.json"), std::exception);
  // 200000 nested arrays must end in an ordinary exception, not exhaust the stack.
  const std::string deep = "{\"pages\": {\"0\": {\"edits\": [" + std::string(200000, '[') + std::string(200000, ']') + "]}}}";
  EXPECT_EQ(load_error(deep), "правки: слишком глубокая вложенность JSON");
}
