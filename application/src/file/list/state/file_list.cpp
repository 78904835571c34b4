#include "app/file/list/state/file_list.h"

#include <stdexcept>

namespace app {

std::pair<std::size_t, std::size_t> FileList::locate(std::size_t at) const {
  const auto page = std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin();
  const std::size_t start = page == 0 ? 0 : ends_[std::size_t(page) - 1];
  return {std::size_t(page), at - start};
}

const localdb::FileModel& FileList::operator[](std::size_t at) const {
  const auto [page, in] = locate(at);
  return (*pages_[page])[in];
}

const localdb::FileModel& FileList::at(std::size_t at) const {
  if (at >= size()) throw std::out_of_range("FileList::at");
  return (*this)[at];
}

FileList::Page& FileList::own(std::size_t page) {
  // Another state may still show this page: it keeps the old one.
  if (pages_[page].use_count() > 1) pages_[page] = std::make_shared<Page>(*pages_[page]);
  return *pages_[page];
}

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
  pages_.push_back(std::make_shared<Page>(std::move(files)));
  ends_.push_back(end);
}

void FileList::push_back(localdb::FileModel file) {
  if (pages_.empty()) {
    append(Page{std::move(file)});
    return;
  }
  own(pages_.size() - 1).push_back(std::move(file));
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
  if (files.empty()) pages_.erase(pages_.begin() + std::ptrdiff_t(page));
  recount(page);
}

}  // namespace app
