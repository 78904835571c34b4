#pragma once

#include <QString>

#include <QCoroTask>

namespace platform {

// The device's biometric check (fingerprint or face). One process-wide layer, read through
// current(); where the machine offers none (Linux desktops) it reports unsupported and never
// prompts.
class BiometricAuth {
 public:
  // What the prompt shows and allows.
  struct Prompt {
    QString reason;
    // Platforms whose prompt has a title and an alternative button show these; the button
    // ends the prompt unsuccessfully.
    QString title;
    QString alternativeButton;
    bool biometricOnly = true;    // no fall-back to the device passcode
    bool useErrorDialogs = true;  // the platform's own error dialogs
    bool sticky = false;          // a prompt interrupted by the program going to the background is dropped
    bool sensitive = true;        // a sensitive transaction
  };

  virtual ~BiometricAuth() = default;

  // Whether the device can check biometrics or authenticate its user at all.
  virtual bool isSupported() const;
  // True when the user passed the check; false on failure, cancellation or any error.
  virtual QCoro::Task<bool> authenticate(Prompt prompt);

  // The layer in use: the one installed last, else the built-in one.
  static BiometricAuth& current();
  // Installs `layer` (not owned; it must outlive its use); nullptr restores the built-in one.
  static void install(BiometricAuth* layer);
};

}  // namespace platform
