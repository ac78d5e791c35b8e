// Test helpers: a private per-user folder, a signing key, a small local HTTP
// server, ZIP archives and running the test host program.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace updtest {

// A fresh folder that LOCALAPPDATA points at for the test's duration, with
// the test signing key trusted and no real user folder touched.
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string root_;     // the folder LOCALAPPDATA names
  std::string appdata_;  // root_/Orvanta
};

// An Ed25519 key pair made once per test process.
struct SigningKey {
  static const SigningKey& get();
  std::string public_b64;
  std::string sign_b64(const std::string& message) const;
  void* pkey = nullptr;
};

std::string sha256_hex(const std::string& bytes);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// The server's reply envelope for a manifest text.
std::string signed_reply(const std::string& manifest_text);

struct Response {
  int status = 200;
  std::string body;
  bool send_length = true;
  long long announced_length = -1;  // a different length than the body's (a cut reply)
  std::string content_type = "application/json";
};

// Answers GET requests on 127.0.0.1 from a table of paths; one connection at
// a time, each closed after its reply.
class LocalServer {
 public:
  LocalServer();
  ~LocalServer();
  std::string url(const std::string& path) const;  // "http://127.0.0.1:<port>/<path>"
  std::string base() const;                          // "http://127.0.0.1:<port>/"
  void set(const std::string& path, const Response& r);
  int hits(const std::string& path) const;
  std::string last_header(const std::string& name) const;

 private:
  void run();
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::map<std::string, Response> routes_;
  std::map<std::string, int> hits_;
  std::map<std::string, std::string> last_headers_;
  std::thread thread_;
};

struct ZipEntry {
  std::string name;
  std::string data;
  enum Kind { File, Dir, Symlink } kind = File;
};
std::string make_zip(const std::vector<ZipEntry>& entries);

// Every file under `dir` with the digest of its bytes (relative path -> digest).
std::map<std::string, std::string> snapshot(const std::string& dir);

struct RunResult {
  int exit_code = -1;
  std::string out;
};
// Runs a program with extra environment variables, capturing its output.
RunResult run_program(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& env);

}  // namespace updtest

namespace updtest {

// The nine stand-in libraries of a build as archive entries, and the
// manifest's "files" map for them. `pagemind_folder` picks the pagemind:
// "staged45", "staged45bad" (fails to initialise), "staged45hang" (never
// finishes initialising) or "staged45crash" (kills the process while
// initialising).
struct EngineFiles {
  std::vector<ZipEntry> entries;
  nlohmann::ordered_json files = nlohmann::ordered_json::object();
};
EngineFiles engine_files(const std::string& pagemind_folder = "staged45");

// A signed engine manifest text for an archive served at `url`.
std::string engine_manifest(int build, const std::string& url, const std::string& zip_sha256,
                            const nlohmann::ordered_json& files);

}  // namespace updtest
