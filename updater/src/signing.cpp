// The trusted key, Ed25519 signature tests and SHA-256 digests.
#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>

#include "internal.hpp"

#ifndef ORVANTA_UPDATE_HOST
#error "ORVANTA_UPDATE_HOST must name the update server"
#endif
#ifndef ORVANTA_UPDATE_PUBLIC_KEY
#error "ORVANTA_UPDATE_PUBLIC_KEY must hold the update signing key"
#endif

namespace orvanta::updater {

// ORVANTA_UPDATE_HOST has to expand to a string literal, because the addresses below are built at
// compile time by joining adjacent literals. They keep the built-in host: set_update_source does
// not alter them.
const char* const UPDATE_HOST = ORVANTA_UPDATE_HOST;
const char* const APP_MANIFEST_URL = "https://" ORVANTA_UPDATE_HOST "/app_update.php";
const char* const MANIFEST_URL = "https://" ORVANTA_UPDATE_HOST "/update.php";
const char* const INSTALLER_PAGE_URL = "https://" ORVANTA_UPDATE_HOST "/download.php";
const char* const PUBLIC_KEY_B64 = ORVANTA_UPDATE_PUBLIC_KEY;

namespace {

std::mutex& source_mutex() {
  static std::mutex mu;
  return mu;
}

// Read and written only with source_mutex held. While it is empty, update_source answers with the
// built-in host and key.
std::optional<UpdateSource>& source_override() {
  static std::optional<UpdateSource> source;
  return source;
}

// The result -1 makes b64_decode skip the character. '=' never gets here, since the decoder counts
// it as padding first.
int b64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64, read leniently: characters outside the alphabet (blanks,
// line breaks) are skipped; a non-ASCII character or wrong padding fails.
std::optional<std::string> b64_decode(const std::string& text) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  int data_chars = 0;
  int pads = 0;
  // Each data character adds six bits, and a byte leaves as soon as eight are waiting. For "AQI="
  // the values are 0, 16 and 8: after Q, 12 bits give byte 1 and leave 4; after I, 10 bits give
  // byte 2 and leave 2. Old high bits stay in acc, so the mask 0xFF is needed.
  for (unsigned char c : text) {
    if (c >= 0x80) return std::nullopt;
    if (c == '=') {
      ++pads;
      continue;
    }
    const int v = b64_value(c);
    if (v < 0) continue;
    if (pads > 0) return std::nullopt;  // data after padding
    ++data_chars;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // Two leftover characters need "==", three need "=", and one alone carries six bits, too few for
  // a byte. Empty text passes and yields an empty string, so callers have to test the size
  // themselves.
  const int rem = data_chars % 4;
  if (rem == 1) return std::nullopt;
  if (rem == 0 && pads != 0) return std::nullopt;
  if (rem != 0 && pads != 4 - rem) return std::nullopt;
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A new Ed25519 public key from the trusted base64 text; null when it is not one.
Pkey public_key() {
  const auto raw = b64_decode(update_source().public_key_b64);
  if (!raw || raw->size() != 32) return nullptr;
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                          reinterpret_cast<const unsigned char*>(raw->data()),
                                          raw->size()));
}

}  // namespace

// Returns a copy made under the lock, so a later set_update_source cannot change the source a
// caller already holds.
UpdateSource update_source() {
  std::lock_guard lock(source_mutex());
  if (source_override()) return *source_override();
  return UpdateSource{std::string("https://") + ORVANTA_UPDATE_HOST + "/", PUBLIC_KEY_B64};
}

void set_update_source(const UpdateSource& source) {
  std::lock_guard lock(source_mutex());
  UpdateSource s = source;
  // Gives every stored base address a closing slash, as the built-in one has, so a path can be
  // appended directly.
  if (s.base_url.empty() || s.base_url.back() != '/') s.base_url += '/';
  source_override() = s;
}

// The key is rebuilt on each call, so a changed source applies from the next check. A bad key,
// undecodable base64 or a signature that is not 64 bytes all give false, without an exception.
bool _verify_sig(const std::string& manifest_bytes, const std::string& sig_b64) {
  const Pkey key = public_key();
  if (!key) return false;
  const auto sig = b64_decode(sig_b64);
  if (!sig || sig->size() != 64) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // Ed25519 hashes internally, so the digest type must be null and the message goes in whole
  // through the one-shot EVP_DigestVerify.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                          reinterpret_cast<const unsigned char*>(manifest_bytes.data()),
                          manifest_bytes.size()) == 1;
}

std::string _sha256(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    close(fd);
    throw std::runtime_error("SHA-256 недоступен");
  }
  std::string buf(65536, '\0');
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, so the read error is kept first.
      const int err = errno;
      close(fd);
      throw std::system_error(err, std::generic_category(), path);
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  return detail::to_hex(md, len);
}

namespace detail {

// Lower case matters: staging compares these digests with the manifest's as plain strings.
std::string to_hex(const unsigned char* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  return to_hex(md, len);
}

}  // namespace detail
}  // namespace orvanta::updater
