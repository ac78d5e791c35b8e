/*
 * Tests version comparison, signature verification and the application and engine update checks.
 * The fixture points the process-wide update source at a local HTTP server and a test key, so a
 * check runs its whole path from request to outcome. A test first places a reply on the server,
 * then calls the check and compares the kind, message and manifest it returns. The replies range
 * from well-signed manifests to forged, damaged and oversized ones.
 */
#include "orvanta/updater/updater.hpp"
#include "support.hpp"

namespace u = orvanta::updater;
using nlohmann::json;

namespace {

// The three texts tell how far a reply got: ERR_NET when no usable JSON object arrived, ERR_SIG
// when the signature did not match, ERR_BAD when fields were missing or the signed content made no
// sense. They are compared whole, so a change of wording in the updater must be repeated here.
const std::string ERR_NET =
    "Не удалось связаться с сервером обновлений.\nПроверьте подключение к интернету и попробуйте позже.";
const std::string ERR_SIG =
    "Ответ сервера не прошёл проверку подписи — обновление не принято.\n"
    "Возможно, соединение подменяет прокси или антивирус.";
const std::string ERR_BAD = "Сервер обновлений вернул неожиданный ответ. Попробуйте позже.";

class Checks : public updtest::UserFolderTest {
 protected:
  void SetUp() override {
    UserFolderTest::SetUp();
    // Set again before each test, because the source outlives the fixture and some tests replace
    // it with another key or address.
    u::set_update_source({server.base(), updtest::SigningKey::get().public_b64});
  }
  void serve_app(const std::string& manifest_text) {
    server.set("app_update.php", {200, updtest::signed_reply(manifest_text)});
  }
  void serve_engine(const std::string& manifest_text) {
    server.set("update.php", {200, updtest::signed_reply(manifest_text)});
  }
  updtest::LocalServer server;
};

TEST(Versions, TupleAndComparison) {
  using V = std::vector<std::string>;
  // Each part between dots keeps only its leading digits, and a part without any becomes 0, hence
  // "rc1.2" gives 0 and 2. Leading zeros go too, which is why 1.02 equals 1.2 below.
  EXPECT_EQ(u::_version_tuple(""), V({"0"}));
  EXPECT_EQ(u::_version_tuple("1.2.0b"), V({"1", "2", "0"}));
  EXPECT_EQ(u::_version_tuple("rc1.2"), V({"0", "2"}));
  EXPECT_EQ(u::_version_tuple("1..2"), V({"1", "0", "2"}));
  EXPECT_EQ(u::_version_tuple("1.2."), V({"1", "2", "0"}));
  EXPECT_EQ(u::_version_tuple("007.10"), V({"7", "10"}));

  struct Case {
    const char *a, *b;
    bool newer;
  };
  // Missing parts count as zero, so 1.2 and 1.2.0 are equal in both directions. Parts compare by
  // number, not as text: 1.10 is newer than 1.9. The last pair exceeds any 64-bit integer, so
  // parsing the parts into one would break it.
  const Case cases[] = {
      {"1.2", "1.2.0", false}, {"1.2.0", "1.2", false}, {"1.10", "1.9", true},   {"1.2.1", "1.2", true},
      {"2", "1.99.9", true},   {"1.02", "1.2", false},  {"", "", false},         {"1.4.2b", "1.4.2", false},
      {"99999999999999999999999.1", "99999999999999999999998.9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(u::_version_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST_F(Checks, SignatureOverExactBytes) {
  const std::string text = R"({"build": 45, "files": {}})";
  const std::string sig = updtest::SigningKey::get().sign_b64(text);
  EXPECT_TRUE(u::_verify_sig(text, sig));
  std::string wrapped = sig.substr(0, 40) + "\n" + sig.substr(40) + "\r\n";
  EXPECT_TRUE(u::_verify_sig(text, wrapped)) << "line breaks in the base64 are skipped";
  EXPECT_FALSE(u::_verify_sig(text + " ", sig));
  // A 64-byte signature ends in "==" in base64. Cutting two characters removes just that padding,
  // so all the data is still there and only the padding rule refuses it.
  EXPECT_FALSE(u::_verify_sig(text, sig.substr(0, sig.size() - 2))) << "bad padding";
  EXPECT_FALSE(u::_verify_sig(text, "не base64"));
  // Valid base64, but it decodes to three bytes instead of 64.
  EXPECT_FALSE(u::_verify_sig(text, "AAAA"));

  // The built-in key does not trust the test key's signatures.
  u::set_update_source({server.base(), u::PUBLIC_KEY_B64});
  EXPECT_FALSE(u::_verify_sig(text, sig));
  // A key that cannot be built refuses everything.
  u::set_update_source({server.base(), "short"});
  // Five characters leave a remainder of one, so the key text already fails to decode.
  EXPECT_FALSE(u::_verify_sig(text, sig));
}

TEST_F(Checks, ApplicationCheckOutcomes) {
  struct Case {
    std::string manifest;
    std::string current;
    std::string kind;
    bool critical;
  };
  // The critical flag goes by truthiness, so the non-empty string "false" counts as true. With
  // critical 0, a min_version of 1.4.1 above the current 1.4 still makes the update critical. The
  // min_version " 9" does not: its blank comes before the digit, so the part reads as 0.
  const Case cases[] = {
      {R"({"version": "1.5", "url": "x"})", "1.4", "update", false},
      {R"({"version": " 1.5 "})", "1.4", "update", false},
      {R"({"version": 1.10})", "1.0", "update", false},
      {R"({"version": "1.4"})", "1.4.0", "none", false},
      {R"({"version": "1.4.2b"})", "1.4.2", "none", false},
      {R"({"version": "1.5", "critical": "false"})", "1.4", "update", true},
      {R"({"version": "1.5", "critical": 0, "min_version": "1.4.1"})", "1.4", "update", true},
      {R"({"version": "1.5", "min_version": " 9"})", "1.4", "update", false},
      {R"({"version": true})", "1.4", "none", false},
  };
  for (const auto& c : cases) {
    serve_app(c.manifest);
    const auto out = u::check_app_version_ex(c.current);
    // ASSERT rather than EXPECT, since the lines below dereference the manifest, which an outcome
    // of another kind may lack.
    ASSERT_EQ(out.kind, c.kind) << c.manifest << " " << out.message;
    if (c.kind == "update") {
      EXPECT_EQ(out.manifest->at("_critical"), c.critical) << c.manifest;
      // The text must come back byte for byte as served, because the signature holds for those
      // bytes alone.
      EXPECT_EQ(out.manifest->at("_str"), c.manifest);
      EXPECT_EQ(out.manifest->at("_sig"), updtest::SigningKey::get().sign_b64(c.manifest));
    }
  }
  EXPECT_EQ(server.last_header("user-agent"), "Orvanta-Updater");

  // A version of blanks alone is refused just like an absent one.
  serve_app(R"({"version": "  "})");
  EXPECT_EQ(u::check_app_version_ex("1.0").message, ERR_BAD);
  serve_app(R"({"notes": "no version"})");
  EXPECT_EQ(u::check_app_version_ex("1.0").message, ERR_BAD);
}

TEST_F(Checks, EngineCheckComparesWithTheActiveBuild) {
  struct Case {
    std::string manifest;
    std::string kind;
  };
  // Builds 41 and 42 mark the border: the cases hold only while the active build is 41. An absent
  // build means no update, while null or a list is an error. The number 45.9 is accepted, but the
  // string "45.0" is not, as text has to spell a whole number.
  const Case cases[] = {
      {R"({"url": "x"})", "none"},     {R"({"build": 41})", "none"},     {R"({"build": 42})", "update"},
      {R"({"build": " 45 "})", "update"}, {R"({"build": 45.9})", "update"}, {R"({"build": "45.0"})", "error"},
      {R"({"build": null})", "error"},  {R"({"build": [45]})", "error"},
  };
  for (const auto& c : cases) {
    serve_engine(c.manifest);
    const auto out = u::check_engine_update_ex();
    EXPECT_EQ(out.kind, c.kind) << c.manifest;
    if (c.kind == "error") {
      EXPECT_EQ(out.message, ERR_BAD);
    }
  }
}

TEST_F(Checks, ForgedAndBrokenRepliesAreRefused) {
  const std::string text = R"({"build": 46, "url": "http://127.0.0.1/evil.zip"})";
  const std::string good_sig = updtest::SigningKey::get().sign_b64(text);
  std::string flipped = good_sig;
  // The replacement always differs from the old character and stays in the base64 alphabet, so the
  // signature still decodes to 64 bytes and fails in the verification itself.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  // dump() writes no blanks after colons and commas, so equal content yields other bytes than
  // those signed.
  const json reserialised = json::parse(text);  // same content, other spacing
  struct Case {
    std::string name;
    updtest::Response reply;
    std::string message;
  };
  // The oversized reply puts 2 MiB of blanks before a well-signed one. JSON allows such blanks, so
  // it is the size that gets it refused.
  const Case cases[] = {
      {"bad signature", {200, json{{"manifest", text}, {"sig", flipped}}.dump()}, ERR_SIG},
      {"signature of other bytes",
       {200, json{{"manifest", text}, {"sig", updtest::SigningKey::get().sign_b64("x")}}.dump()}, ERR_SIG},
      {"re-serialised manifest", {200, json{{"manifest", reserialised.dump()}, {"sig", good_sig}}.dump()}, ERR_SIG},
      {"not found", {404, "{}"}, ERR_NET},
      {"server error", {500, updtest::signed_reply(text)}, ERR_NET},
      {"html page", {200, "<html>hello</html>", true, -1, "text/html"}, ERR_NET},
      {"json list", {200, "[1, 2]"}, ERR_NET},
      {"byte-order mark", {200, "\xEF\xBB\xBF" + updtest::signed_reply(text)}, ERR_NET},
      {"cut reply", {200, updtest::signed_reply(text), true, 100000}, ERR_NET},
      {"reply too large", {200, std::string(2 << 20, ' ') + updtest::signed_reply(text)}, ERR_NET},
      {"no sig", {200, json{{"manifest", text}}.dump()}, ERR_BAD},
      {"empty manifest", {200, json{{"manifest", ""}, {"sig", good_sig}}.dump()}, ERR_BAD},
      {"signed text that is not JSON",
       {200, json{{"manifest", "{oops"}, {"sig", updtest::SigningKey::get().sign_b64("{oops")}}.dump()}, ERR_BAD},
  };
  for (const auto& c : cases) {
    server.set("update.php", c.reply);
    const auto out = u::check_engine_update_ex();
    EXPECT_EQ(out.kind, "error") << c.name;
    EXPECT_EQ(out.message, c.message) << c.name;
    EXPECT_FALSE(out.manifest) << c.name;
  }
  // A signature of the wrong type, or a signed manifest that is no object, throws UpdateError
  // instead of returning an error outcome, so callers have to handle both.
  server.set("update.php", {200, json{{"manifest", text}, {"sig", 12345}}.dump()});
  EXPECT_THROW(u::check_engine_update_ex(), u::UpdateError);
  server.set("update.php", {200, updtest::signed_reply("[46]")});
  EXPECT_THROW(u::check_engine_update_ex(), u::UpdateError);

  // A host other than this machine over plain HTTP is never asked.
  u::set_update_source({"http://example.invalid/", updtest::SigningKey::get().public_b64});
  EXPECT_EQ(u::check_engine_update_ex().message, ERR_NET);
}

}  // namespace
