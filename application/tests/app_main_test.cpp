/*
 * Starts the application through app::main with its own data directory and a local server address,
 * then checks the window it sets up, the layout direction and a grabbed picture.
 */
#include <QApplication>
#include <QImage>
#include <QMainWindow>

#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "platform/deployment.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

TEST(AppMain, ShowsTheWindowWithTheTitleRightToLeft) {
  testsupport::TempDir dir;
  platform::Deployment deployment = platform::Deployment::current();
  deployment.dataDir = dir.path();
  deployment.server = QUrl(QStringLiteral("http://127.0.0.1:9/"));  // nothing listens there
  platform::Deployment::setCurrent(deployment);
  qputenv("FOLVAN_SECURE_STORE", "file");
  {
    QMainWindow window;
    app::main(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("فولوان"));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);

    const QImage image = window.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
    // Shut down while the window still exists; the block then destroys the window before the
    // variable is unset.
    app::shutdown();
  }
  qunsetenv("FOLVAN_SECURE_STORE");
}
