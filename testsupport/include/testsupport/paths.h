#pragma once

#include <string>

namespace testsupport {

// Where the tests find their fixtures and leave their pictures. The folders are fixed when the
// build is configured and compiled into one small file, so that the other test sources carry no
// absolute path and a compiler cache can serve a build of the same code in another folder.
std::string sourceDir();  // the checkout's root
std::string buildDir();   // the build tree's root

// The server double's stand-in pictures and animations (devserver/fixtures/archives/assets).
std::string standInAssetsDir();

}  // namespace testsupport
