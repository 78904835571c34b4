/*
 * Creates the directory under the system's temporary folder and throws on failure.
 */
#include "testsupport/temp_dir.h"

#include <stdexcept>

namespace testsupport {

TempDir::TempDir() : dir_(QDir::tempPath() + "/folvan-test-XXXXXX") {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary directory");
}

}  // namespace testsupport
