/*
 * Hashes a file in 64 KiB pieces through OpenSSL's EVP interface, so memory use does not grow with
 * the file, or yields no value in a build without OpenSSL.
 */
#include "file_digest.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#ifdef QUORVANE_HAVE_OPENSSL
#  include <openssl/evp.h>
#endif

namespace quorvane::workbench {

std::optional<std::string> file_sha256(const std::string& path) {
#ifdef QUORVANE_HAVE_OPENSSL
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("cannot start a SHA-256 digest");
  }
  char buffer[65536];
  while (file) {
    file.read(buffer, sizeof buffer);
    // The last read usually comes up short and puts the stream in a failed state with bytes still
    // in the buffer, so gcount decides what is hashed.
    if (file.gcount() > 0 && EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(file.gcount())) != 1) {
      throw std::runtime_error("cannot digest " + path);
    }
  }
  // The loop ends on a read error as well as at the end of the file; without this test a partial
  // digest would be returned as the file's.
  if (file.bad()) throw std::runtime_error("cannot read " + path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) throw std::runtime_error("cannot digest " + path);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: the byte 0xa7 becomes "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
#else
  (void)path;
  return std::nullopt;
#endif
}

}  // namespace quorvane::workbench
