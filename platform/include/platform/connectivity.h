#pragma once

namespace platform {

// Whether the machine has a network connection at all. Where Qt finds no connectivity
// backend, the connection counts as up (the name lookup that follows decides).
class Connectivity {
 public:
  Connectivity();
  bool hasBackend() const { return hasBackend_; }
  // False only when the backend knows there is no connection.
  bool isConnected() const;

 private:
  bool hasBackend_ = false;
};

}  // namespace platform
