#include "platform/biometric_auth.h"

namespace platform {

namespace {
BiometricAuth* installed = nullptr;
}  // namespace

// No desktop service for fingerprints or faces is used here: the check is unsupported.
bool BiometricAuth::isSupported() const { return false; }

QCoro::Task<bool> BiometricAuth::authenticate(Prompt) { co_return false; }

BiometricAuth& BiometricAuth::current() {
  static BiometricAuth builtIn;
  return installed ? *installed : builtIn;
}

void BiometricAuth::install(BiometricAuth* layer) { installed = layer; }

}  // namespace platform
