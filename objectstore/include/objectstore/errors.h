#pragma once

#include <stdexcept>
#include <string>

namespace objectstore {

// Every failure of the store is one of these; the layers above decide whether
// to pass them on or turn them into a result.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  // The LMDB error code when the failure came from LMDB, else 0.
  int code() const { return code_; }

 private:
  int code_;
};

// The model handed to the store breaks one of its invariants.
class ModelError : public StoreError {
 public:
  using StoreError::StoreError;
};

// The stored data was written for another model: an entity, property, index or
// relation under the same id with another uid or type. Either the model changed
// in a way the data cannot follow, or the store's record of its model is damaged.
class ModelMismatchError : public ModelError {
 public:
  using ModelError::ModelError;
};

// A put would give two objects the same value of a unique property; nothing of
// that put was stored.
class UniqueViolationError : public StoreError {
 public:
  using StoreError::StoreError;
};

// The store's files are damaged: its meta pages do not describe the data
// file, a walk over its pages failed, or a record failed its checksum or
// verification. Nothing damaged was read.
class StoreCorruptError : public StoreError {
 public:
  using StoreError::StoreError;
};

// A stored record failed its checksum or verification; nothing was read from it.
class CorruptRecordError : public StoreCorruptError {
 public:
  using StoreCorruptError::StoreCorruptError;
};

// The store directory is open already, in this process or in another one.
class StoreAlreadyOpenError : public StoreError {
 public:
  using StoreError::StoreError;
};

// The store was written in an earlier record format (records without their
// checksum); it cannot be read by this build and must be wiped.
class StoreFormatError : public StoreError {
 public:
  using StoreError::StoreError;
};

}  // namespace objectstore
