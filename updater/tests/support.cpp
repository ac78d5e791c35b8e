/*
 * Gives the updater tests a closed world: a throwaway user folder, a key pair, a loopback HTTP
 * server, ZIP archives and child processes. A typical path runs from engine_files to make_zip for
 * the archive and to engine_manifest for the text describing it, then through signed_reply into
 * LocalServer::set, from where the server thread hands it out. One signing key serves the process,
 * so the public half registered in SetUp matches what signed_reply signs with. Routes, hit counts
 * and request headers are shared by the test and server threads under one mutex.
 */
#include "support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "orvanta/updater/updater.hpp"

namespace fs = std::filesystem;

extern char** environ;

namespace updtest {

void UserFolderTest::SetUp() {
  std::string templ = (fs::temp_directory_path() / "updtest-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so root_ can only be taken from templ
  // afterwards.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  root_ = templ;
  appdata_ = (fs::path(root_) / "Orvanta").string();
  setenv("LOCALAPPDATA", root_.c_str(), 1);
  setenv("XDG_DATA_HOME", (fs::path(root_) / "xdg").c_str(), 1);
  orvanta::updater::set_update_source({"https://127.0.0.1/", SigningKey::get().public_b64});
}

void UserFolderTest::TearDown() {
  // With an error code, a folder that cannot be deleted does not throw out of the teardown.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

const SigningKey& SigningKey::get() {
  // The static is initialised once, even with several threads calling; later copies of the struct
  // would share the same pkey pointer.
  static SigningKey key = [] {
    SigningKey k;
    EVP_PKEY* p = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!p) throw std::runtime_error("no Ed25519 key");
    unsigned char raw[32];
    size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(p, raw, &len);
    // 32 raw bytes encode to 44 characters plus a terminating zero, which fits in 64.
    unsigned char b64[64] = {0};
    EVP_EncodeBlock(b64, raw, static_cast<int>(len));
    k.public_b64 = reinterpret_cast<char*>(b64);
    k.pkey = p;
    return k;
  }();
  return key;
}

std::string SigningKey::sign_b64(const std::string& message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 does its own hashing, so no digest is named and the message must go through the
  // one-shot EVP_DigestSign. The 64-byte signature becomes 88 base64 characters.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(pkey));
  unsigned char sig[64];
  size_t len = sizeof sig;
  EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  EVP_MD_CTX_free(ctx);
  unsigned char b64[128] = {0};
  EVP_EncodeBlock(b64, sig, static_cast<int>(len));
  return reinterpret_cast<char*>(b64);
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  static const char* d = "0123456789abcdef";
  std::string out;
  // The high half of the byte goes first: 0x3a gives index 3, then 10, so "3a".
  for (unsigned i = 0; i < len; ++i) {
    out += d[md[i] >> 4];
    out += d[md[i] & 15];
  }
  return out;
}

// A file that cannot be opened yields an empty string, the same as an empty file; engine_files
// relies on this to notice a missing library.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& data) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The manifest travels as a JSON string, not as a nested object, so the receiver gets back exactly
// the bytes that were signed, whatever their spacing or key order.
std::string signed_reply(const std::string& manifest_text) {
  nlohmann::json reply = {{"manifest", manifest_text}, {"sig", SigningKey::get().sign_b64(manifest_text)}};
  return reply.dump();
}

// ---- local server ----

LocalServer::LocalServer() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname below reads back which it was.
  addr.sin_port = 0;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0)
    throw std::runtime_error("cannot listen");
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last: the socket already listens, so a client that connects at once waits in the
  // backlog until run accepts it.
  thread_ = std::thread([this] { run(); });
}

LocalServer::~LocalServer() {
  // The flag must be set before the socket is shut down, so that the woken loop ends. Closing
  // waits for the join, as run uses the descriptor until then.
  stop_ = true;
  shutdown(fd_, SHUT_RDWR);
  thread_.join();
  close(fd_);
}

std::string LocalServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
std::string LocalServer::url(const std::string& path) const { return base() + path; }

void LocalServer::set(const std::string& path, const Response& r) {
  std::lock_guard lock(mu_);
  routes_[path] = r;
}

// Counts requests for the path without its query string, including those answered with 404.
int LocalServer::hits(const std::string& path) const {
  std::lock_guard lock(mu_);
  const auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

// The name must be given in lower case, as run stores it. Only the latest request's headers are
// kept.
std::string LocalServer::last_header(const std::string& name) const {
  std::lock_guard lock(mu_);
  const auto it = last_headers_.find(name);
  return it == last_headers_.end() ? std::string() : it->second;
}

void LocalServer::run() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The timeout makes the loop look at stop_ at least every 200 ms while no client connects.
    if (poll(&p, 1, 200) <= 0) continue;
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    std::string req;
    char buf[4096];
    // A request may arrive in pieces, so reading goes on until the blank line that ends the
    // headers. A body is not waited for.
    while (req.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      req.append(buf, static_cast<std::size_t>(n));
    }
    std::string path;
    {
      const auto sp1 = req.find(' ');
      const auto sp2 = req.find(' ', sp1 + 1);
      // Skips the space and the leading slash: in "GET /a.json?x=1 HTTP/1.1" the spaces are at 3
      // and 15, giving 10 characters, "a.json?x=1". The route is then "a.json", so table keys have
      // no leading slash.
      if (sp1 != std::string::npos && sp2 != std::string::npos) path = req.substr(sp1 + 2, sp2 - sp1 - 2);
    }
    const std::string route = path.substr(0, path.find('?'));
    Response r;
    {
      std::lock_guard lock(mu_);
      ++hits_[route];
      last_headers_.clear();
      std::istringstream lines(req);
      std::string line;
      std::getline(lines, line);
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        last_headers_[key] = line.substr(line.find_first_not_of(' ', colon + 1));
      }
      // The response is copied under the lock and sent after it is released, so a slow client does
      // not block set or hits.
      const auto it = routes_.find(route);
      if (it == routes_.end()) r = Response{404, "<html>not found</html>", true, -1, "text/html"};
      else r = it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: " + r.content_type +
                       "\r\nConnection: close\r\n";
    // Announcing 10 bytes for a 3-byte body makes the client see the connection end 7 bytes early.
    // Without the header, only the close marks the end.
    if (r.send_length)
      head += "Content-Length: " +
              std::to_string(r.announced_length >= 0 ? r.announced_length : static_cast<long long>(r.body.size())) +
              "\r\n";
    head += "\r\n";
    const std::string all = head + r.body;
    std::size_t done = 0;
    while (done < all.size()) {
      // A client that hangs up early gives an error here instead of a SIGPIPE that would end the
      // test process.
      const ssize_t n = send(c, all.data() + done, all.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    shutdown(c, SHUT_WR);
    // Let the client read to the end before the socket goes.
    while (recv(c, buf, sizeof buf, 0) > 0) {
    }
    close(c);
  }
}

// ---- archives ----

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string templ = (fs::temp_directory_path() / "updzip-XXXXXX").string();
  const int fd = mkstemp(templ.data());
  close(fd);
  int err = 0;
  zip_t* za = zip_open(templ.c_str(), ZIP_TRUNCATE, &err);
  if (!za) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    zip_int64_t idx;
    if (e.kind == ZipEntry::Dir) {
      idx = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip keeps a pointer to the data, not a copy, and reads it in zip_close, so the entries
      // must outlive that call.
      zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
      idx = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    if (idx < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(za));
    // Stored, not deflated: the tests make many archives of the same libraries.
    if (e.kind == ZipEntry::File) zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    // The Unix mode sits in the upper 16 bits: 0120777 for a link becomes 0xA1FF0000. For a link,
    // the entry's data is its target.
    if (e.kind == ZipEntry::Symlink)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    else if (e.kind == ZipEntry::File)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFREG | 0644) << 16);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  std::string bytes = read_file(templ);
  unlink(templ.c_str());
  return bytes;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const auto rel = fs::relative(it->path(), dir).string();
    // The trailing slash and the word "dir" let empty folders show up in a comparison too.
    if (it->is_directory()) out[rel + "/"] = "dir";
    else out[rel] = sha256_hex(read_file(it->path().string()));
  }
  return out;
}

// argv[0] must be a path, since execv does not search PATH. Output goes to a file, so a talkative
// child cannot stall on a full pipe while the parent waits.
RunResult run_program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  std::string out_path = (fs::temp_directory_path() / "updrun-XXXXXX").string();
  const int out_fd = mkstemp(out_path.data());
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};  // a deliberate crash leaves no core file
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out_fd, 1);
    dup2(out_fd, 2);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails; _exit skips the exit handlers and stream buffers inherited from
    // the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(out_fd);
  RunResult r;
  // A child killed by a signal gives -1, which no normal exit can produce.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  unlink(out_path.c_str());
  return r;
}

}  // namespace updtest

namespace updtest {

EngineFiles engine_files(const std::string& pagemind_folder) {
  EngineFiles set;
  const char* modules[] = {"docbase", "preprocess", "segmentation", "ruleframe", "neuroread",
                           "exporters", "textpass", "blankforms", "pagemind"};
  for (const char* mod : modules) {
    const std::string name = std::string("lib") + mod + ".45.so";
    const std::string folder = std::string(mod) == "pagemind" ? pagemind_folder : "staged45";
    const std::string path = std::string(UPDTEST_LIB_DIR) + "/" + folder + "/" + name;
    const std::string data = read_file(path);
    if (data.empty()) throw std::runtime_error("missing test library " + path);
    set.entries.push_back({name, data});
    set.files[name] = sha256_hex(data);
  }
  // In the archive but not in the files map, so the manifest lists nine of the ten entries.
  set.entries.push_back({"README.txt", "stand-in engine\n"});
  return set;
}

std::string engine_manifest(int build, const std::string& url, const std::string& zip_sha256,
                            const nlohmann::ordered_json& files) {
  nlohmann::ordered_json m;
  m["build"] = build;
  m["url"] = url;
  // An empty digest leaves the key out altogether.
  if (!zip_sha256.empty()) m["zip_sha256"] = zip_sha256;
  m["files"] = files;
  m["notes"] = "Улучшено распознавание";
  // This exact text is what signed_reply must be given; formatting it again would change the
  // signed bytes.
  return m.dump(2);
}

}  // namespace updtest
