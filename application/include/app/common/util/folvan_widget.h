#pragma once

#include <QString>
#include <QVariantMap>

#include "app/common/common_export.h"

namespace app {

// Hands the signed-in user's name to a home-screen extension and asks it to redraw, through
// the "folvan_widget" channel. Nothing on the desktop answers that channel: every call ends
// at once as not implemented, and callers never wait for it.
class FOLVAN_APP_EXPORT FolvanWidget {
 public:
  static const QString& channelName();

  // "saveWidgetData" with {"id": "user_name", "data": text}; the answer is dropped.
  static void saveData(const QString& text);
  // "updateWidget" with the provider's names; true only when an extension took the call.
  static bool updateWidget();

  // The arguments the two calls send.
  static QVariantMap saveDataArguments(const QString& text);
  static QVariantMap updateWidgetArguments();
  // The phone build's provider class: the deployment's Android package and ".FolvanWidget".
  static QString qualifiedProviderName();

 private:
  // Sends a method call on the channel; false when nothing took it.
  static bool invoke(const QString& method, const QVariantMap& arguments);
};

}  // namespace app
