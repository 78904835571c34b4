#include "app/file/list/channel_entry.h"

#include <QLoggingCategory>

#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace app::channel_entry {

namespace {

Q_LOGGING_CATEGORY(lcChannelEntry, "folvan.file_list.channel")

SendToChannel loggingSend() {
  return [](QWidget*, const localdb::FileModel& file, const localdb::UserModel&, std::function<void()>) {
    qCDebug(lcChannelEntry) << "publishing wizard not available; file" << file.file()->id;
  };
}

IdentityVerification loggingIdentity() {
  return [](QWidget*, const localdb::UserModel&, std::function<void()>) {
    qCDebug(lcChannelEntry) << "identity check not available";
  };
}

PublicInfo loggingPublicInfo() {
  return [](QWidget*, const localdb::FileModel& file, const localdb::UserModel&) {
    qCDebug(lcChannelEntry) << "public information wizard not available; file" << file.file()->id;
  };
}

}  // namespace

SendToChannel& sendToChannelDialog() {
  static SendToChannel slot = loggingSend();
  return slot;
}

IdentityVerification& identityVerificationDialog() {
  static IdentityVerification slot = loggingIdentity();
  return slot;
}

PublicInfo& publicInfoDialog() {
  static PublicInfo slot = loggingPublicInfo();
  return slot;
}

void resetDefaults() {
  sendToChannelDialog() = loggingSend();
  identityVerificationDialog() = loggingIdentity();
  publicInfoDialog() = loggingPublicInfo();
}

}  // namespace app::channel_entry
