#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace objectstore::detail {

// Builds one record: a FlatBuffers table whose field slot is the property id
// minus 1. Strings and string lists are created first, then the table.
class RecordWriter {
 public:
  RecordWriter();
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void reset();
  uint32_t createString(std::string_view text);
  uint32_t createStringList(const std::vector<std::string>& list);
  void startTable();
  void addLong(uint32_t slot, int64_t value);
  void addDouble(uint32_t slot, double value);
  void addBool(uint32_t slot, bool value);
  void addOffset(uint32_t slot, uint32_t offset);
  void finish();
  const uint8_t* data() const;
  std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads fields of a record that has been verified. A field is absent when its
// vtable entry lies beyond the vtable or holds 0.
class RecordView {
 public:
  RecordView(const uint8_t* data, std::size_t size) : data_(data), size_(size) {
    uint32_t rootOffset;
    std::memcpy(&rootOffset, data, 4);
    table_ = data + rootOffset;
    int32_t vtableDistance;
    std::memcpy(&vtableDistance, table_, 4);
    vtable_ = table_ - vtableDistance;
    std::memcpy(&vtableSize_, vtable_, 2);
  }

  const uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  uint16_t fieldOffset(uint32_t slot) const {
    const uint32_t entry = 4 + 2 * slot;
    if (entry + 2 > vtableSize_) return 0;
    uint16_t offset;
    std::memcpy(&offset, vtable_ + entry, 2);
    return offset;
  }
  bool has(uint32_t slot) const { return fieldOffset(slot) != 0; }

  std::optional<int64_t> getLong(uint32_t slot) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return std::nullopt;
    int64_t v;
    std::memcpy(&v, table_ + o, 8);
    return v;
  }
  std::optional<double> getDouble(uint32_t slot) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return std::nullopt;
    double v;
    std::memcpy(&v, table_ + o, 8);
    return v;
  }
  std::optional<bool> getBool(uint32_t slot) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return std::nullopt;
    return table_[o] != 0;
  }
  std::optional<std::string_view> getString(uint32_t slot) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return std::nullopt;
    return stringAt(indirect(table_ + o));
  }
  std::optional<std::vector<std::string>> getStringList(uint32_t slot) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return std::nullopt;
    std::vector<std::string> out;
    readStringList(slot, out);
    return out;
  }
  // Appends the elements of a string list to `out`, its room made once; false when absent.
  bool readStringList(uint32_t slot, std::vector<std::string>& out) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return false;
    const uint8_t* vec = indirect(table_ + o);
    uint32_t count;
    std::memcpy(&count, vec, 4);
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
      out.emplace_back(stringAt(indirect(vec + 4 + 4 * i)));
    }
    return true;
  }
  // Visits each element of a string list without copying; stops when fn
  // returns true, and returns whether it did.
  template <class Fn>
  bool anyListElement(uint32_t slot, Fn&& fn) const {
    const uint16_t o = fieldOffset(slot);
    if (!o) return false;
    const uint8_t* vec = indirect(table_ + o);
    uint32_t count;
    std::memcpy(&count, vec, 4);
    for (uint32_t i = 0; i < count; ++i) {
      if (fn(stringAt(indirect(vec + 4 + 4 * i)))) return true;
    }
    return false;
  }

 private:
  static const uint8_t* indirect(const uint8_t* p) {
    uint32_t offset;
    std::memcpy(&offset, p, 4);
    return p + offset;
  }
  static std::string_view stringAt(const uint8_t* s) {
    uint32_t length;
    std::memcpy(&length, s, 4);
    return std::string_view(reinterpret_cast<const char*>(s + 4), length);
  }

  const uint8_t* data_;
  std::size_t size_;
  const uint8_t* table_;
  const uint8_t* vtable_;
  uint16_t vtableSize_ = 0;
};

}  // namespace objectstore::detail
