#pragma once

#include <functional>

#include "app/common/common_export.h"

class QWidget;

namespace localdb {
class FileModel;
class UserModel;
}  // namespace localdb

namespace app::channel_entry {

// Where the file list reaches the channel's dialogs: the publishing wizard, the identity check
// and the wizard of a file's public information. Each is a replaceable slot (tests put recording
// stand-ins in); the defaults open the channel's dialogs over the root repository of the context.

// Publishes `file` on the user's channel; `onDone` runs once it was published.
using SendToChannel = std::function<void(QWidget* context, const localdb::FileModel& file,
                                         const localdb::UserModel& user, std::function<void()> onDone)>;
// Checks the user's identity; `onDone` runs once it is verified.
using IdentityVerification =
    std::function<void(QWidget* context, const localdb::UserModel& user, std::function<void()> onDone)>;
// Edits the public (channel) information of `file`.
using PublicInfo = std::function<void(QWidget* context, const localdb::FileModel& file, const localdb::UserModel& user)>;

FOLVAN_APP_EXPORT SendToChannel& sendToChannelDialog();
FOLVAN_APP_EXPORT IdentityVerification& identityVerificationDialog();
FOLVAN_APP_EXPORT PublicInfo& publicInfoDialog();

// Puts the defaults back (tests that replaced a slot).
FOLVAN_APP_EXPORT void resetDefaults();

}  // namespace app::channel_entry
