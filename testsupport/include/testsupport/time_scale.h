#pragma once

namespace testsupport {

// How many times longer a test may wait for a condition than its own cap says:
// FOLVAN_TEST_TIME_SCALE (a whole number, 1 when unset). The sanitizer build runs several times
// slower, so it sets one; the waits still end as soon as their condition holds.
int timeScale();

}  // namespace testsupport
