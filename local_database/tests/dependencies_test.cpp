/*
 * Checks two library behaviours in isolation: what ordered JSON preserves, and an
 * XChaCha20-Poly1305 round trip through libsodium.
 */
#include <sodium.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

// The store layer relies on key order and on telling integers from reals in JSON,
// and on libsodium for the secrets it keeps.
TEST(LocalDatabaseWiring, OrderedJsonKeepsKeyOrderAndNumberKinds) {
  // "z" goes in before "a", so an object that sorted its keys would print them the other way
  // round.
  nlohmann::ordered_json j;
  j["z"] = 1;
  j["a"] = 1.5;
  EXPECT_EQ(j.dump(), R"({"z":1,"a":1.5})");
  auto parsed = nlohmann::ordered_json::parse(R"({"n":3,"r":3.0})");
  EXPECT_TRUE(parsed["n"].is_number_integer());
  // 3.0 must stay a real although its value is whole.
  EXPECT_TRUE(parsed["r"].is_number_float());
}

TEST(LocalDatabaseWiring, SodiumEncryptsAndDecrypts) {
  // sodium_init returns 1 when it has already run, so only a negative result is a failure.
  ASSERT_GE(sodium_init(), 0);
  unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
  unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES];
  crypto_aead_xchacha20poly1305_ietf_keygen(key);
  randombytes_buf(nonce, sizeof nonce);
  const std::string plain = "secret";
  // The ciphertext carries a 16-byte authentication tag: 6 bytes of text need 22.
  std::string cipher(plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(cipher.data()), &clen,
                                             reinterpret_cast<const unsigned char*>(plain.data()),
                                             plain.size(), nullptr, 0, nullptr, nonce, key);
  std::string back(plain.size(), '\0');
  unsigned long long mlen = 0;
  // Zero means the tag matched; changed ciphertext, nonce or key would give -1.
  ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(back.data()), &mlen, nullptr,
                reinterpret_cast<const unsigned char*>(cipher.data()), clen, nullptr, 0, nonce, key),
            0);
  EXPECT_EQ(back, plain);
}
