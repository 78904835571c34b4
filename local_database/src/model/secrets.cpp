/*
 * Seals short texts for storage with libsodium's XChaCha20-Poly1305 and hashes the lock password
 * with Argon2. A Secrets object holds one key, either generated in memory or kept in the
 * platform's secure store, and seal and open must be given the same context for a value to come
 * back. The lock password functions need no key and stand apart from that object.
 */
#include "local_database/model/secrets.h"

#include <platform/secure_store.h>

#include <sodium.h>

#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcSecrets, "folvan.localdb.secrets")

namespace localdb {

namespace {

constexpr std::string_view kSealPrefix = "fsec1:";
constexpr const char* kKeyName = "store-key";

void ensureSodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string toBase64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing NUL, which must not stay in the string: 3 bytes reserve
  // 5 characters and keep 4.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

}  // namespace

Secrets::Secrets(const Key& key) : key_(key) { ensureSodium(); }

Secrets::~Secrets() { sodium_memzero(key_.data(), key_.size()); }

std::shared_ptr<const Secrets> Secrets::random() {
  ensureSodium();
  Key key;
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  auto secrets = std::make_shared<const Secrets>(key);
  sodium_memzero(key.data(), key.size());
  return secrets;
}

// Returns the key kept for the data directory, or makes one when none of the right size is found.
// Callers must expect null, which means the new key could not be kept, so values sealed with it
// could not be opened later.
std::shared_ptr<const Secrets> Secrets::forDataDirectory(const QString& dataDir) {
  ensureSodium();
  platform::SecureStore store(dataDir);
  const QString name = QString::fromLatin1(kKeyName);
  if (auto stored = store.read(name); stored && stored->size() == static_cast<qsizetype>(kKeyBytes)) {
    Key key;
    std::copy(stored->begin(), stored->end(), key.begin());
    auto secrets = std::make_shared<const Secrets>(key);
    sodium_memzero(key.data(), key.size());
    sodium_memzero(stored->data(), static_cast<std::size_t>(stored->size()));
    return secrets;
  }
  Key key;
  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  QByteArray bytes(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
  const bool kept = store.write(name, bytes);
  // Wiped before the result is looked at, so that both outcomes clear this buffer.
  sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  if (!kept) {
    qCWarning(lcSecrets) << "the store key cannot be kept; secrets will not be stored";
    sodium_memzero(key.data(), key.size());
    return nullptr;
  }
  auto secrets = std::make_shared<const Secrets>(key);
  sodium_memzero(key.data(), key.size());
  return secrets;
}

bool Secrets::isSealed(std::string_view stored) { return stored.substr(0, kSealPrefix.size()) == kSealPrefix; }

// The result is the prefix plus Base64 of nonce, ciphertext and tag, in that order. With a 24-byte
// nonce and a 16-byte tag, 5 bytes of text make a 45-byte box, 60 Base64 characters and 66 in all.
// The context is authenticated but not stored.
std::string Secrets::seal(std::string_view plain, std::string_view context) const {
  constexpr std::size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  std::string box(nonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  // A nonce must not repeat under one key, so each call draws a new one; equal texts therefore
  // seal differently.
  randombytes_buf(out, nonceBytes);
  unsigned long long cipherLength = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      out + nonceBytes, &cipherLength, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
      reinterpret_cast<const unsigned char*>(context.data()), context.size(), nullptr, out, key_.data());
  box.resize(nonceBytes + cipherLength);
  return std::string(kSealPrefix) + toBase64(out, box.size());
}

// Text without the prefix is returned as it stands. nullopt means bad Base64, a box that is too
// short, or failed authentication, as with another key or context.
std::optional<std::string> Secrets::open(std::string_view stored, std::string_view context) const {
  if (!isSealed(stored)) return std::string(stored);
  auto box = fromBase64(stored.substr(kSealPrefix.size()));
  constexpr std::size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // Must come before the subtraction below, which is unsigned and would wrap for a short box.
  // Exactly 40 bytes is valid and opens to an empty text.
  if (!box || box->size() < nonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(box->data());
  std::string plain(box->size() - nonceBytes - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, in + nonceBytes,
          box->size() - nonceBytes, reinterpret_cast<const unsigned char*>(context.data()), context.size(), in,
          key_.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(plainLength);
  return plain;
}

std::string hashLockPassword(std::string_view plain) {
  ensureSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("not enough memory to hash the lock password");
  }
  return std::string(hash);
}

bool isLockPasswordHash(std::string_view stored) {
  return stored.substr(0, 10) == "$argon2id$" || stored.substr(0, 9) == "$argon2i$";
}

bool verifyLockPassword(std::string_view stored, std::string_view typed) {
  ensureSodium();
  if (isLockPasswordHash(stored)) {
    // The verifier wants a NUL-terminated string, which a string_view does not promise.
    const std::string hash(stored);
    return crypto_pwhash_str_verify(hash.c_str(), typed.data(), typed.size()) == 0;
  }
  // sodium_memcmp takes one length for both sides, so unequal sizes are ruled out first.
  if (stored.size() != typed.size()) return false;
  return sodium_memcmp(stored.data(), typed.data(), stored.size()) == 0;
}

}  // namespace localdb
