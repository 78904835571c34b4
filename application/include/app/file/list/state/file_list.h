#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <iterator>
#include <memory>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/file_model.h"

namespace app {

// The files of a list state, in display order, held as a row of shared pages. A copy of the list
// (every new state is one) copies only the page pointers; an appended page is added as it is,
// and a change to one file copies only the page that holds it, so earlier states, which may
// still be drawn, keep what they showed. Reading is by position, as from a vector.
//
// The records of pages far from view may be dropped (dropFar): such a page keeps the ids of its
// files and reads them again by id when one of them is read, so a long list holds little more
// than its ids. Only pages that hold nothing beyond their stored records (no selection mark, no
// match tag) are dropped; a reference to a file stays good until the next dropFar.
class FOLVAN_APP_EXPORT FileList {
 public:
  using value_type = localdb::FileModel;
  using Page = std::vector<localdb::FileModel>;
  // Reads the files of these local ids that are still stored (in any order).
  using Loader = std::function<Page(const std::vector<std::int64_t>& ids)>;

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = localdb::FileModel;
    using difference_type = std::ptrdiff_t;
    using pointer = const localdb::FileModel*;
    using reference = const localdb::FileModel&;

    const_iterator() = default;
    const_iterator(const FileList* list, std::size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[std::size_t(difference_type(at_) + n)]; }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { const_iterator was = *this; ++at_; return was; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { const_iterator was = *this; --at_; return was; }
    const_iterator& operator+=(difference_type n) { at_ = std::size_t(difference_type(at_) + n); return *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.at_) - difference_type(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const FileList* list_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  FileList() = default;
  FileList(Page files) { append(std::move(files)); }  // NOLINT: a vector reads as a list
  FileList(std::initializer_list<localdb::FileModel> files) : FileList(Page(files)) {}
  FileList& operator=(Page files) {
    clear();
    append(std::move(files));
    return *this;
  }
  FileList& operator=(std::initializer_list<localdb::FileModel> files) { return *this = Page(files); }

  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  // What the patches look files up by, read without bringing a dropped page back.
  const std::string& serverIdAt(std::size_t at) const;
  std::int64_t idAt(std::size_t at) const;
  bool isSelectedAt(std::size_t at) const;
  bool empty() const { return size() == 0; }
  const localdb::FileModel& operator[](std::size_t at) const;
  const localdb::FileModel& at(std::size_t at) const;
  const localdb::FileModel& front() const { return (*this)[0]; }
  const localdb::FileModel& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // The file at `at`, to change: its page is copied first when another list shares it.
  localdb::FileModel& edit(std::size_t at);
  void set(std::size_t at, localdb::FileModel file) { edit(at) = std::move(file); }
  // Adds a page at the end, shared with no one; an empty one adds nothing.
  void append(Page files);
  void push_back(localdb::FileModel file);
  void pushFront(localdb::FileModel file);
  void erase(std::size_t at);
  // Takes out every file `gone` holds true for; pages without one stay shared.
  // Reads every file (dropped pages come back): prefer eraseIfServerId.
  template <typename Pred>
  std::size_t eraseIf(Pred gone);
  // Takes out every file whose server id `gone` holds true for, dropped pages left as they are
  // unless they hold one.
  std::size_t eraseIfServerId(const std::function<bool(const std::string&)>& gone);
  void clear() {
    pages_.clear();
    ends_.clear();
  }

  // How many pages the files stand on (a page appended is one).
  std::size_t pageCount() const { return pages_.size(); }
  // True when page `page` of this list and of `other` are the same, unshared copy.
  bool sharesPage(const FileList& other, std::size_t page) const {
    return page < pages_.size() && page < other.pages_.size() && pages_[page] == other.pages_[page];
  }
  Page toVector() const { return Page(begin(), end()); }

  // Drops the records of the pages that lie wholly more than `near` files before `first` or
  // after `last` (the files in view) and hold nothing beyond their stored records; `loader`
  // reads them again when needed. Returns how many pages it dropped.
  std::size_t dropFar(std::size_t first, std::size_t last, std::size_t near,
                      const std::shared_ptr<const Loader>& loader) const;
  // How many pages hold their records now.
  std::size_t loadedPageCount() const;

  friend bool operator==(const FileList& a, const FileList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const FileList& a, const Page& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // The page holding `at` and where in it.
  std::pair<std::size_t, std::size_t> locate(std::size_t at) const;
  Page& own(std::size_t page);
  void recount(std::size_t from);

  // One page, shared by the lists that show it. Dropping and reading its records again change
  // nothing a reader sees, so they happen on shared pages too.
  struct Block {
    mutable Page files;  // the records; empty while dropped
    // While dropped: what reads it back and what the patches look up.
    mutable std::vector<std::int64_t> ids;
    mutable std::vector<std::string> serverIds;
    mutable std::shared_ptr<const Loader> loader;

    explicit Block(Page page) : files(std::move(page)) {}
    bool dropped() const { return files.empty() && !ids.empty(); }
    std::size_t size() const { return dropped() ? ids.size() : files.size(); }
    // The records, read again first when dropped.
    const Page& loaded() const;
    const std::string& serverIdAt(std::size_t in) const;
    bool drop(const std::shared_ptr<const Loader>& with) const;
  };

  std::vector<std::shared_ptr<Block>> pages_;
  std::vector<std::size_t> ends_;  // the index after the last file of each page
};

template <typename Pred>
std::size_t FileList::eraseIf(Pred gone) {
  std::size_t erased = 0;
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    const Page& files = pages_[p]->loaded();
    if (std::none_of(files.begin(), files.end(), gone)) continue;
    erased += std::erase_if(own(p), gone);
  }
  if (erased == 0) return 0;
  std::erase_if(pages_, [](const std::shared_ptr<Block>& page) { return page->size() == 0; });
  recount(0);
  return erased;
}

}  // namespace app
