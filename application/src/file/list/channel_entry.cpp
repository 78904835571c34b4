/*
 * Holds three replaceable openers for the channel dialogs, each kept in a function-local static
 * that is filled with its default on first use. The accessors return the slot by reference, so a
 * caller can either invoke the opener or assign another one in its place. Each default first looks
 * up the application repository from the widget it is given, then builds its dialog on it and
 * shows it.
 */
#include "app/file/list/channel_entry.h"

#include <QLoggingCategory>

#include "app/app/app.h"
#include "app/channel/dialog/identity_verification_dialog.h"
#include "app/channel/dialog/publish_wizard.h"

#include "local_database/entities/file.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace app::channel_entry {

namespace {

Q_LOGGING_CATEGORY(lcChannelEntry, "folvan.file_list.channel")

repository::ApplicationRepository* rootOf(QWidget* context) {
  repository::ApplicationRepository* root = App::repositoryOf(context);
  if (!root) qCDebug(lcChannelEntry) << "no application repository for the channel dialogs";
  return root;
}

SendToChannel openSend() {
  return [](QWidget* context, const localdb::FileModel& file, const localdb::UserModel& user, std::function<void()> onDone) {
    // Without a repository nothing opens and onDone is dropped uncalled, so callers can't count on
    // it to run.
    if (auto* root = rootOf(context)) SendToChannelDialog(*root, file, std::move(onDone), user).show(context);
  };
}

IdentityVerification openIdentity() {
  return [](QWidget* context, const localdb::UserModel& user, std::function<void()> onDone) {
    if (auto* root = rootOf(context)) IdentityVerificationDialog(*root, std::move(onDone), user).show(context);
  };
}

PublicInfo openPublicInfo() {
  return [](QWidget* context, const localdb::FileModel& file, const localdb::UserModel& user) {
    if (auto* root = rootOf(context)) PublicInfoDialog(*root, file, user).show(context);
  };
}

}  // namespace

SendToChannel& sendToChannelDialog() {
  static SendToChannel slot = openSend();
  return slot;
}

IdentityVerification& identityVerificationDialog() {
  static IdentityVerification slot = openIdentity();
  return slot;
}

PublicInfo& publicInfoDialog() {
  static PublicInfo slot = openPublicInfo();
  return slot;
}

// Assigns through the same references the accessors hand out, so a replaced opener is undone for
// every later call.
void resetDefaults() {
  sendToChannelDialog() = openSend();
  identityVerificationDialog() = openIdentity();
  publicInfoDialog() = openPublicInfo();
}

}  // namespace app::channel_entry
