/*
 * Builds the argument maps for a home-screen widget channel and passes them, with a method name,
 * to one invoke() that reports false on this platform. saveData() and updateWidget() both go
 * through it: the first drops the result, the second hands it on. The qualified provider name
 * depends on the deployment's Android package, which is read on each call.
 */
#include "app/common/util/folvan_widget.h"

#include <QLoggingCategory>

#include "platform/deployment.h"

namespace app {

namespace {
Q_LOGGING_CATEGORY(lcHomeWidget, "folvan.home_widget")

const QString kProvider = QStringLiteral("FolvanWidget");
}  // namespace

// For a package "a.b" the result is "a.b.FolvanWidget"; an empty package gives the bare name, with
// no leading dot.
QString FolvanWidget::qualifiedProviderName() {
  const QString package = platform::Deployment::current().androidPackage;
  return package.isEmpty() ? kProvider : package + QLatin1Char('.') + kProvider;
}

const QString& FolvanWidget::channelName() {
  static const QString name = QStringLiteral("folvan_widget");
  return name;
}

QVariantMap FolvanWidget::saveDataArguments(const QString& text) {
  return {{QStringLiteral("id"), QStringLiteral("user_name")}, {QStringLiteral("data"), text}};
}

QVariantMap FolvanWidget::updateWidgetArguments() {
  return {{QStringLiteral("name"), kProvider},
          {QStringLiteral("android"), kProvider},
          {QStringLiteral("ios"), kProvider},
          {QStringLiteral("qualifiedAndroidName"), qualifiedProviderName()}};
}

bool FolvanWidget::invoke(const QString& method, const QVariantMap& arguments) {
  // No home-screen extension exists on this platform. The arguments may hold the user's name,
  // which stays out of the log.
  qCDebug(lcHomeWidget) << channelName() << method << "not implemented;" << arguments.size() << "arguments";
  return false;
}

void FolvanWidget::saveData(const QString& text) { (void)invoke(QStringLiteral("saveWidgetData"), saveDataArguments(text)); }

bool FolvanWidget::updateWidget() { return invoke(QStringLiteral("updateWidget"), updateWidgetArguments()); }

}  // namespace app
