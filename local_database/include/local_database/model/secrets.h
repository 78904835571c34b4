#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace localdb {

// The key under which the secret slots of the store (the users' access and refresh tokens)
// are encrypted with XChaCha20-Poly1305. The key is random, kept in the platform's secure
// credential store; the record only ever holds the sealed form.
class Secrets {
 public:
  static constexpr std::size_t kKeyBytes = 32;
  using Key = std::array<unsigned char, kKeyBytes>;

  explicit Secrets(const Key& key);
  ~Secrets();
  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

  // A fresh random key, kept nowhere (for tests and throw-away stores).
  static std::shared_ptr<const Secrets> random();
  // The key of this data directory, read from the secure credential store and created there
  // on first use. Null when the key can be neither read nor kept (then secrets are not stored).
  static std::shared_ptr<const Secrets> forDataDirectory(const QString& dataDir);

  // The sealed form of `plain`, bound to `context` (the slot it is meant for).
  std::string seal(std::string_view plain, std::string_view context) const;
  // The plain value of a stored slot: a sealed value is opened (unset when it does not open
  // under this key and context); a value without the sealed form is taken as plain text.
  std::optional<std::string> open(std::string_view stored, std::string_view context) const;
  static bool isSealed(std::string_view stored);

 private:
  Key key_;
};

// The application-lock password is never stored reversibly: a salted slow hash
// (libsodium crypto_pwhash, Argon2id) is kept and typed codes are checked against it.
std::string hashLockPassword(std::string_view plain);
// True when `typed` matches `stored`. A stored value that is not a hash (written by an
// earlier build) is compared as plain text in constant time.
bool verifyLockPassword(std::string_view stored, std::string_view typed);
bool isLockPasswordHash(std::string_view stored);

}  // namespace localdb
