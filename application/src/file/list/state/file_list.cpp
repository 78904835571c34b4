/*
 * Keeps a long list of files as pages of shared blocks, so copying the list is cheap and copies
 * share pages until one of them changes. A running total of page ends turns a list position into a
 * page and an offset. Pages far from the visible range can be dropped to bare ids and are read
 * back through their loader the next time a file in them is needed. Every change goes through
 * own(), which loads the page and splits it from other holders first, and must then bring the
 * totals up to date.
 */
#include "app/file/list/state/file_list.h"

#include <stdexcept>
#include <unordered_map>

#include "local_database/entities/file.h"

namespace app {

namespace {

// Returns a reference, so the empty fallback has to be static to outlive the call.
const std::string& serverIdOf(const localdb::FileModel& file) {
  static const std::string none;
  const auto& id = file.file()->serverId;
  return id ? *id : none;
}

// What a dropped page could not hold: a mark of the list's own.
bool onlyStored(const localdb::FileModel& file) { return !file.isSelected() && !file.matchTag(); }

}  // namespace

// Const for callers, though it refills the block in place: the list's content is the same before
// and after.
const FileList::Page& FileList::Block::loaded() const {
  if (!dropped()) return files;
  // The loader may return the files in any order or leave some out. They are indexed by id and put
  // back in the order of ids, because list positions must not shift on a reload.
  Page read = (*loader)(ids);
  std::unordered_map<std::int64_t, std::size_t> at;
  at.reserve(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) at.emplace(read[i].file()->id, i);
  Page back;
  back.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = at.find(ids[i]);
    if (found != at.end()) {
      back.push_back(std::move(read[found->second]));
      continue;
    }
    // Taken out of the store since it was shown: the live update that says so takes it out of
    // the list too; until then it keeps its place.
    auto gone = std::make_shared<localdb::File>();
    gone->id = ids[i];
    if (!serverIds[i].empty()) gone->serverId = serverIds[i];
    back.emplace_back(std::move(gone));
  }
  // The block changes only once the whole page is rebuilt, so a loader that throws leaves it
  // dropped and still usable.
  files = std::move(back);
  // Swapping with a fresh vector frees the memory, which clear() would keep.
  std::vector<std::int64_t>().swap(ids);
  std::vector<std::string>().swap(serverIds);
  return files;
}

const std::string& FileList::Block::serverIdAt(std::size_t in) const {
  return dropped() ? serverIds[in] : serverIdOf(files[in]);
}

// Refuses a page with a selected or match-tagged file, since a reload from the store would lose
// those marks. References to files of a dropped page become invalid.
bool FileList::Block::drop(const std::shared_ptr<const Loader>& with) const {
  if (dropped() || files.empty() || !with) return false;
  if (!std::all_of(files.begin(), files.end(), onlyStored)) return false;
  std::vector<std::int64_t> keptIds;
  std::vector<std::string> keptServerIds;
  keptIds.reserve(files.size());
  keptServerIds.reserve(files.size());
  for (const localdb::FileModel& f : files) {
    keptIds.push_back(f.file()->id);
    keptServerIds.push_back(serverIdOf(f));
  }
  ids = std::move(keptIds);
  serverIds = std::move(keptServerIds);
  loader = with;
  Page().swap(files);
  return true;
}

std::pair<std::size_t, std::size_t> FileList::locate(std::size_t at) const {
  // upper_bound, because an end is one past its page: with ends 3 and 5, position 3 belongs to
  // page 1 at offset 0. A position at or past size() yields a page that doesn't exist, so callers
  // check the range first.
  const auto page = std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin();
  const std::size_t start = page == 0 ? 0 : ends_[std::size_t(page) - 1];
  return {std::size_t(page), at - start};
}

// Unchecked, and may run the loader if the page was dropped.
const localdb::FileModel& FileList::operator[](std::size_t at) const {
  const auto [page, in] = locate(at);
  return pages_[page]->loaded()[in];
}

const localdb::FileModel& FileList::at(std::size_t at) const {
  if (at >= size()) throw std::out_of_range("FileList::at");
  return (*this)[at];
}

const std::string& FileList::serverIdAt(std::size_t at) const {
  const auto [page, in] = locate(at);
  return pages_[page]->serverIdAt(in);
}

// Like serverIdAt(), answers from the kept ids without loading a dropped page.
std::int64_t FileList::idAt(std::size_t at) const {
  const auto [page, in] = locate(at);
  const Block& block = *pages_[page];
  return block.dropped() ? block.ids[in] : block.files[in].file()->id;
}

bool FileList::isSelectedAt(std::size_t at) const {
  const auto [page, in] = locate(at);
  const Block& block = *pages_[page];
  // A dropped page holds no marks.
  return !block.dropped() && block.files[in].isSelected();
}

// Loading comes first, because the copy below is made from the block's files and a dropped block
// has none.
FileList::Page& FileList::own(std::size_t page) {
  pages_[page]->loaded();
  // Another state may still show this page: it keeps the old one.
  if (pages_[page].use_count() > 1) pages_[page] = std::make_shared<Block>(pages_[page]->files);
  return pages_[page]->files;
}

// Relies on the ends before the given page being right, so pass the first page whose size or index
// changed.
void FileList::recount(std::size_t from) {
  ends_.resize(pages_.size());
  std::size_t end = from == 0 ? 0 : ends_[from - 1];
  for (std::size_t p = from; p < pages_.size(); ++p) {
    end += pages_[p]->size();
    ends_[p] = end;
  }
}

localdb::FileModel& FileList::edit(std::size_t at) {
  if (at >= size()) throw std::out_of_range("FileList::edit");
  const auto [page, in] = locate(at);
  return own(page)[in];
}

void FileList::append(Page files) {
  if (files.empty()) return;
  const std::size_t end = size() + files.size();
  pages_.push_back(std::make_shared<Block>(std::move(files)));
  ends_.push_back(end);
}

void FileList::push_back(localdb::FileModel file) {
  if (pages_.empty()) {
    append(Page{std::move(file)});
    return;
  }
  own(pages_.size() - 1).push_back(std::move(file));
  // Only the last page grew, so its end alone moves; pushFront() shifts every end and needs a full
  // recount.
  ++ends_.back();
}

void FileList::pushFront(localdb::FileModel file) {
  if (pages_.empty()) {
    append(Page{std::move(file)});
    return;
  }
  Page& first = own(0);
  first.insert(first.begin(), std::move(file));
  recount(0);
}

void FileList::erase(std::size_t at) {
  if (at >= size()) throw std::out_of_range("FileList::erase");
  const auto [page, in] = locate(at);
  Page& files = own(page);
  files.erase(files.begin() + std::ptrdiff_t(in));
  // An emptied page is removed, and the recount then starts at the page that took its place. With
  // ends 3, 5, 9, erasing position 4 leaves 3, 4, 8.
  if (files.empty()) pages_.erase(pages_.begin() + std::ptrdiff_t(page));
  recount(page);
}

std::size_t FileList::eraseIfServerId(const std::function<bool(const std::string&)>& gone) {
  std::size_t erased = 0;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const Block& block = *pages_[p];
    bool any = false;
    // Looks through the ids first, so pages without a match are neither loaded nor copied. The
    // predicate can run twice for one file and must give the same answer; a file without a server
    // id is passed as an empty string.
    for (std::size_t in = 0; in < block.size() && !any; ++in) any = gone(block.serverIdAt(in));
    if (!any) continue;
    erased += std::erase_if(own(p), [&](const localdb::FileModel& f) { return gone(serverIdOf(f)); });
  }
  if (erased == 0) return 0;
  std::erase_if(pages_, [](const std::shared_ptr<Block>& page) { return page->size() == 0; });
  recount(0);
  return erased;
}

std::size_t FileList::dropFar(std::size_t first, std::size_t last, std::size_t near,
                              const std::shared_ptr<const Loader>& loader) const {
  // Guards against unsigned wrap near the top of the list. With first 40, last 60 and near 20,
  // pages touching positions 20 to 80 stay: one ending at 20 is dropped, one starting at 80 is
  // kept.
  const std::size_t from = first > near ? first - near : 0;
  const std::size_t to = last + near;
  std::size_t dropped = 0;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const std::size_t start = p == 0 ? 0 : ends_[p - 1];
    const std::size_t end = ends_[p];  // one past its last file
    if (end > from && start <= to) continue;
    // Blocks are shared, so other lists holding this page see it dropped too and reload it when
    // they need it. Pages already dropped or refused aren't counted.
    if (pages_[p]->drop(loader)) ++dropped;
  }
  return dropped;
}

std::size_t FileList::loadedPageCount() const {
  return std::size_t(std::count_if(pages_.begin(), pages_.end(),
                                   [](const std::shared_ptr<Block>& page) { return !page->dropped(); }));
}

}  // namespace app
