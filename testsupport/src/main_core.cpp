#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests that use the event loop (network, timers, coroutines) need an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
