#pragma once

#include <vector>

#include "local_database/models/file_model.h"

namespace repository {

// One page of a file list drawn from several binders at once.
struct FolvanFilesResult {
  std::vector<localdb::FileModel> files;  // at most 100
  bool hasMore = false;                   // a later page holds more
};

}  // namespace repository
