#include <QApplication>
#include <QImage>
#include <QMainWindow>

#include "app/app_main.h"

#include <gtest/gtest.h>

TEST(AppMain, ShowsTheWindowWithTheTitleRightToLeft) {
  QMainWindow window;
  app::main(&window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("فولوان"));
  EXPECT_EQ(window.minimumSize(), QSize(800, 600));
  EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);

  const QImage image = window.grab().toImage();
  EXPECT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 800);
}
