#pragma once

// A signed-in repository test that reads single requests out of the double's log.

#include <algorithm>
#include <string>
#include <vector>

#include "local_database/folvan_database.h"
#include "repository_test_bed.h"

namespace repotest {

class ServerRepositoryTest : public SignedInRepository {
 protected:
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // The requests of `method` to `path` since the log was cleared.
  std::vector<Json> sent(const char* method, const QString& path) const {
    std::vector<Json> found;
    for (const auto& r : requests(path))
      if (r.at("method") == method) found.push_back(r);
    return found;
  }
  // The one request of `method` to `path` since the log was cleared.
  Json only(const char* method, const QString& path) const {
    const auto found = sent(method, path);
    EXPECT_EQ(found.size(), 1u) << method << " " << path.toStdString();
    return found.empty() ? Json() : found[0];
  }
};

}  // namespace repotest
