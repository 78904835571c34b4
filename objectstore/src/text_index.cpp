// The text index: which records may hold a three-character sequence.
//
// Texts are read as characters (UTF-8 code points); a byte that starts no well-formed sequence
// is a character of its own. A search text that is well-formed is found at a character boundary
// of any text that holds it, so its sequences are among that text's sequences. Each sequence is
// hashed into one of kTextSlices slices; a record's bit is set in the slices of its sequences.
// The index only ever admits too many records (two sequences may share a slice): every
// candidate is still checked against the condition itself.

#include <algorithm>
#include <bit>

#include "record_verify.h"
#include "store_impl.h"

namespace objectstore::detail {

namespace {

constexpr uint32_t kStray = 0xDC00;  // a stray byte b reads as kStray + b

bool continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The character at text[i], i moved past it; `wellFormed` is false for a stray byte.
uint32_t nextChar(std::string_view text, std::size_t& i, bool& wellFormed) {
  const auto lead = static_cast<uint8_t>(text[i]);
  std::size_t length = 0;
  uint32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    wellFormed = true;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  }
  bool ok = length > 0 && i + length <= text.size();
  for (std::size_t j = 1; ok && j < length; ++j) {
    const auto b = static_cast<uint8_t>(text[i + j]);
    ok = continuation(b);
    cp = (cp << 6) | (b & 0x3F);
  }
  wellFormed = ok;
  if (!ok) {
    ++i;
    return kStray + lead;
  }
  i += length;
  return cp;
}

// Arabic-Indic and Persian digits count as the ASCII digits, as the search normalises them.
uint32_t fold(uint32_t c) {
  if (c >= 0x660 && c <= 0x669) return '0' + (c - 0x660);
  if (c >= 0x6F0 && c <= 0x6F9) return '0' + (c - 0x6F0);
  return c;
}

uint32_t sliceOf(uint32_t a, uint32_t b, uint32_t c) {
  uint64_t h = (uint64_t(a) << 42) ^ (uint64_t(b) << 21) ^ uint64_t(c);
  // A fixed mix (splitmix64's): the slices are stored.
  h += 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  return static_cast<uint32_t>(h % kTextSlices);
}

// Appends the slices of the text's sequences; false when it holds a stray byte.
bool appendSlices(std::string_view text, std::vector<uint32_t>& out) {
  bool allWellFormed = true;
  uint32_t window[3] = {0, 0, 0};
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size();) {
    bool ok = true;
    window[0] = window[1];
    window[1] = window[2];
    window[2] = fold(nextChar(text, i, ok));
    allWellFormed = allWellFormed && ok;
    if (++seen >= 3) out.push_back(sliceOf(window[0], window[1], window[2]));
  }
  return allWellFormed;
}

void sortUnique(std::vector<uint32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

const TextIndexInfo& textIndexOf(const EntityInfo& e, uint32_t indexId) {
  for (const auto& ix : e.texts)
    if (ix.model->id.id == indexId) return ix;
  throw StoreError("no text index " + std::to_string(indexId) + " on " + e.model->name);
}

}  // namespace

void recordTextSlices(const TextIndexInfo& index, const RecordView& record,
                      std::vector<uint32_t>& out, bool distinct) {
  for (const ModelProperty* p : index.properties) {
    if (auto text = record.getString(p->id.id - 1)) appendSlices(*text, out);
  }
  if (distinct) sortUnique(out);
}

bool searchTextSlices(std::string_view text, std::vector<uint32_t>& out) {
  // A text that begins inside a character, or holds a stray byte, may be found across the
  // characters of a stored text: only the plain check can tell.
  if (text.empty() || continuation(static_cast<uint8_t>(text.front()))) return false;
  const std::size_t before = out.size();
  if (!appendSlices(text, out) || out.size() == before) {
    out.resize(before);
    return false;
  }
  sortUnique(out);
  return true;
}

std::vector<int64_t> textCandidates(StoreImpl& store, MDB_txn* txn, const EntityInfo& e,
                                    const TextIndexInfo& index,
                                    const std::vector<uint32_t>& slices) {
  flushTextIndexes(store);
  std::vector<int64_t> ids;
  if (slices.empty()) return ids;
  Cursor cursor(txn, index.dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  constexpr std::size_t kWords = kTextSliceBytes / 8;
  while (rc == 0) {
    if (k.mv_size != 8 || v.mv_size != kTextBlockBytes || !store.valueFits(v)) {
      store.reportDamage("corrupt block in the text index of " + e.model->name);
      throw StoreCorruptError("corrupt block in the text index of " + e.model->name);
    }
    int64_t block;
    std::memcpy(&block, k.mv_data, 8);
    const auto* bits = static_cast<const uint8_t*>(v.mv_data);
    uint64_t words[kWords];
    std::memcpy(words, bits + slices[0] * kTextSliceBytes, kTextSliceBytes);
    for (std::size_t s = 1; s < slices.size(); ++s) {
      uint64_t more[kWords];
      std::memcpy(more, bits + slices[s] * kTextSliceBytes, kTextSliceBytes);
      for (std::size_t w = 0; w < kWords; ++w) words[w] &= more[w];
    }
    for (std::size_t w = 0; w < kWords; ++w) {
      // Little-endian words: bit j of word w is the bit of id block * kTextBlockIds + 64w + j.
      uint64_t word = words[w];
      if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
      while (word) {
        const int j = std::countr_zero(word);
        ids.push_back(block * kTextBlockIds + static_cast<int64_t>(w * 64 + j));
        word &= word - 1;
      }
    }
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read text index");
  return ids;
}

std::map<int64_t, std::string> storedTextBlocks(MDB_txn* txn, const TextIndexInfo& index) {
  std::map<int64_t, std::string> blocks;
  Cursor cursor(txn, index.dbi);
  MDB_val k, v;
  int rc = mdb_cursor_get(cursor.c, &k, &v, MDB_FIRST);
  while (rc == 0) {
    int64_t block = 0;
    std::memcpy(&block, k.mv_data, std::min<std::size_t>(k.mv_size, 8));
    blocks[block].assign(static_cast<const char*>(v.mv_data), v.mv_size);
    rc = mdb_cursor_get(cursor.c, &k, &v, MDB_NEXT);
  }
  if (rc != MDB_NOTFOUND) check(rc, "read text index");
  return blocks;
}

void addTextBits(const TextIndexInfo& index, int64_t id, const uint8_t* data, std::size_t size,
                 std::map<int64_t, std::string>& blocks) {
  thread_local std::vector<uint32_t> slices;
  slices.clear();
  const auto& props = index.properties;
  if (!verifyProperties(data, size, props.data(), props.size())) return;
  recordTextSlices(index, RecordView(data, size), slices);
  if (slices.empty()) return;
  auto [it, added] = blocks.try_emplace(id / kTextBlockIds);
  if (added) it->second.assign(kTextBlockBytes, '\0');
  const auto local = static_cast<std::size_t>(id % kTextBlockIds);
  for (uint32_t slice : slices) {
    it->second[slice * kTextSliceBytes + local / 8] |= static_cast<char>(1u << (local % 8));
  }
}

std::map<int64_t, std::string> textIndexBlocks(StoreImpl& store, uint32_t entityId,
                                               uint32_t indexId) {
  flushTextIndexes(store);
  return storedTextBlocks(currentTxn(store), textIndexOf(store.entity(entityId), indexId));
}

std::map<int64_t, std::string> textIndexRebuilt(StoreImpl& store, uint32_t entityId,
                                                uint32_t indexId) {
  const TextIndexInfo& index = textIndexOf(store.entity(entityId), indexId);
  std::map<int64_t, std::string> blocks;
  forEachRecord(store, entityId, [&](int64_t id, const uint8_t* data, std::size_t size) {
    addTextBits(index, id, data, size, blocks);
  });
  return blocks;
}

}  // namespace objectstore::detail
