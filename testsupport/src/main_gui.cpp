#include <QApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A test that pressed a mouse button and never let go would hand the held button to the next
// test: its presses would count as a second button and go to the first press's (gone) widget.
class ReleaseHeldButtons : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    const Qt::MouseButtons held = QGuiApplication::mouseButtons() | QTestPrivate::qtestMouseButtons;
    if (held == Qt::NoButton) return;
    QWindow window;
    window.resize(10, 10);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
      if (held & button) QTest::mouseRelease(&window, button, {}, QPoint(1, 1));
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setLayoutDirection(Qt::RightToLeft);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ReleaseHeldButtons);
  return RUN_ALL_TESTS();
}
