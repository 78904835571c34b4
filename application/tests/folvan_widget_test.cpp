/*
 * Checks the arguments FolvanWidget builds for its two calls, saving a text and redrawing the
 * widget. It also checks that both calls come back promptly when nothing answers them. The
 * qualified name depends on the current platform::Deployment, which is shared state, so the test
 * swaps in a package and then puts the saved deployment back.
 */
#include <QElapsedTimer>

#include "app/common/util/folvan_widget.h"
#include "platform/deployment.h"

#include <gtest/gtest.h>

namespace {

using app::FolvanWidget;

TEST(FolvanWidget, CallsCarryTheirArgumentsAndEndAtOnceUnanswered) {
  EXPECT_EQ(FolvanWidget::channelName(), "folvan_widget");
  const QVariantMap save = FolvanWidget::saveDataArguments(QStringLiteral("علی رضایی"));
  EXPECT_EQ(save, (QVariantMap{{"id", "user_name"}, {"data", QStringLiteral("علی رضایی")}}));
  EXPECT_EQ(FolvanWidget::saveDataArguments({}).value("data").toString(), QString());
  const QVariantMap update = FolvanWidget::updateWidgetArguments();
  EXPECT_EQ(update.keys(), (QStringList{"android", "ios", "name", "qualifiedAndroidName"}));
  for (const char* key : {"name", "android", "ios"}) EXPECT_EQ(update.value(key).toString(), "FolvanWidget") << key;
  EXPECT_EQ(update.value("qualifiedAndroidName").toString(), "FolvanWidget");
  platform::Deployment deployment = platform::Deployment::current();
  const platform::Deployment saved = deployment;
  deployment.androidPackage = QStringLiteral("ir.example.agent");
  // The same call now has to give a prefixed name. EXPECT checks do not leave the test, so a
  // mismatch here still reaches the restore below.
  platform::Deployment::setCurrent(deployment);
  EXPECT_EQ(FolvanWidget::updateWidgetArguments().value("qualifiedAndroidName").toString(),
            "ir.example.agent.FolvanWidget");
  platform::Deployment::setCurrent(saved);

  // Nothing answers here: neither call waits, and the update reports that nothing redrew.
  QElapsedTimer timer;
  timer.start();
  FolvanWidget::saveData(QStringLiteral("علی"));
  EXPECT_FALSE(FolvanWidget::updateWidget());
  EXPECT_LT(timer.elapsed(), 5000) << "a call waited for an answer that never comes";
}

}  // namespace
