/*
 * Builds a record as a FlatBuffers table straight from property slots, and checks that the bytes
 * of a record can be read as such a table. A writer is used in a fixed order: strings and lists
 * first, then startTable, the add calls, finish, and only then data and size, since FlatBuffers
 * forbids building a string inside an open table. Both halves find a field through fieldOf, so
 * writing and checking agree on the layout.
 */
#include "objectstore/record.h"

#include <flatbuffers/flatbuffers.h>

#include <memory_resource>

#include "objectstore/entity.h"
#include "objectstore/errors.h"
#include "objectstore/store.h"
#include "record_verify.h"

namespace objectstore::detail {

struct RecordWriter::Impl {
  flatbuffers::FlatBufferBuilder builder{1024};
  flatbuffers::uoffset_t tableStart = 0;
  std::vector<flatbuffers::Offset<flatbuffers::String>> strings;
};

RecordWriter::RecordWriter() : impl_(std::make_unique<Impl>()) {
  // Non-nullable members are written even when they hold 0, false or "".
  impl_->builder.ForceDefaults(true);
}

RecordWriter::~RecordWriter() = default;

// Clear keeps the allocated buffer and the ForceDefaults setting, so a reused writer encodes as a
// new one does.
void RecordWriter::reset() { impl_->builder.Clear(); }

uint32_t RecordWriter::createString(std::string_view text) {
  return impl_->builder.CreateString(text.data(), text.size()).o;
}

// The vector stores offsets to its strings, so each string is written before it. The scratch list
// keeps its capacity from one record to the next.
uint32_t RecordWriter::createStringList(const std::vector<std::string>& list) {
  auto& strings = impl_->strings;
  strings.clear();
  strings.reserve(list.size());
  for (const auto& s : list) strings.push_back(impl_->builder.CreateString(s));
  return impl_->builder.CreateVector(strings).o;
}

void RecordWriter::startTable() { impl_->tableStart = impl_->builder.StartTable(); }

// A vtable opens with two 16-bit sizes, its own and the table's, then has 16-bit entries: slot 0
// is at 4, slot 3 at 10.
static flatbuffers::voffset_t fieldOf(uint32_t slot) {
  return static_cast<flatbuffers::voffset_t>(4 + 2 * slot);
}

void RecordWriter::addLong(uint32_t slot, int64_t value) {
  impl_->builder.AddElement<int64_t>(fieldOf(slot), value, 0);
}

void RecordWriter::addDouble(uint32_t slot, double value) {
  impl_->builder.AddElement<double>(fieldOf(slot), value, 0.0);
}

void RecordWriter::addBool(uint32_t slot, bool value) {
  impl_->builder.AddElement<uint8_t>(fieldOf(slot), value ? 1 : 0, 0);
}

// FlatBuffers skips an offset of 0, even under ForceDefaults: the field is then absent from the
// record.
void RecordWriter::addOffset(uint32_t slot, uint32_t offset) {
  impl_->builder.AddOffset(fieldOf(slot), flatbuffers::Offset<void>(offset));
}

void RecordWriter::finish() {
  const auto table = impl_->builder.EndTable(impl_->tableStart);
  impl_->builder.Finish(flatbuffers::Offset<flatbuffers::Table>(table));
}

const uint8_t* RecordWriter::data() const { return impl_->builder.GetBufferPointer(); }

std::size_t RecordWriter::size() const { return impl_->builder.GetSize(); }

#if defined(__SANITIZE_ADDRESS__)
#define FOLVAN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FOLVAN_ADDRESS_SANITIZER 1
#endif
#endif

std::pmr::memory_resource* largeObjectPool() {
#ifdef FOLVAN_ADDRESS_SANITIZER
  // A pool hands freed blocks out again unseen by the sanitizer: a use after free of a file would
  // go unreported. The sanitizer build allocates each one on its own.
  return std::pmr::new_delete_resource();
#endif
  // Never destroyed: objects may outlive every static of the program.
  static auto* const pool = new std::pmr::synchronized_pool_resource(
      std::pmr::pool_options{.max_blocks_per_chunk = 256, .largest_required_pool_block = 8192});
  return pool;
}

// The writer is shared by all callers on a thread: the next call here discards the bytes that
// data() pointed to, so use or copy them first.
RecordWriter& threadWriter() {
  thread_local RecordWriter writer;
  writer.reset();
  return writer;
}

namespace {

// The fields of the properties `property(0..count-1)` lie inside the bytes of a FlatBuffers table.
template <class PropertyAt>
bool verifyFields(const uint8_t* data, std::size_t size, std::size_t count, PropertyAt property) {
  // Tested before the verifier is built, because its constructor asserts the upper limit.
  if (size < 8 || size >= FLATBUFFERS_MAX_BUFFER_SIZE) return false;
  flatbuffers::Verifier verifier(data, size);
  const flatbuffers::uoffset_t root = verifier.VerifyOffset(0);
  if (root == 0) return false;
  const auto* table = reinterpret_cast<const flatbuffers::Table*>(data + root);
  if (!table->VerifyTableStart(verifier)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const ModelProperty& p = property(i);
    // Property ids count from 1: id 1 is slot 0, at vtable offset 4.
    const auto field = fieldOf(p.id.id - 1);
    bool ok = true;
    switch (p.type) {
      case PropertyType::Bool:
        // VerifyField accepts a field the vtable lacks, so a record without this property still
        // passes.
        ok = table->VerifyField<uint8_t>(verifier, field, 1);
        break;
      case PropertyType::Long:
      case PropertyType::Relation:
      case PropertyType::Double:
        // Only position and alignment are checked, so a double can pass as an int64_t of the same
        // 8 bytes.
        ok = table->VerifyField<int64_t>(verifier, field, 8);
        break;
      case PropertyType::String:
        // The offset is checked before GetPointer follows it. An absent string gives a null
        // pointer, which VerifyString accepts.
        ok = table->VerifyOffset(verifier, field) &&
             verifier.VerifyString(table->GetPointer<const flatbuffers::String*>(field));
        break;
      case PropertyType::StringVector: {
        using List = flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>;
        ok = table->VerifyOffset(verifier, field);
        if (ok) {
          const auto* vec = table->GetPointer<const List*>(field);
          ok = verifier.VerifyVector(vec) && verifier.VerifyVectorOfStrings(vec);
        }
        break;
      }
    }
    if (!ok) return false;
  }
  return verifier.EndTable();
}

}  // namespace

bool verifyProperties(const uint8_t* data, std::size_t size, const ModelProperty* const* props,
                      std::size_t count) {
  return verifyFields(data, size, count, [props](std::size_t i) -> const ModelProperty& { return *props[i]; });
}

void verifyRecord(const ModelEntity& entity, const uint8_t* data, std::size_t size) {
  const auto& properties = entity.properties;
  if (!verifyFields(data, size, properties.size(),
                    [&properties](std::size_t i) -> const ModelProperty& { return properties[i]; })) {
    throw CorruptRecordError("corrupt record of " + entity.name);
  }
}

}  // namespace objectstore::detail
