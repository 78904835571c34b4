#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "app/common/common_export.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace app {

// Where the details page opens the two advertisement dialogs. The dialogs belong to the channel
// pages; until they are connected here the entries only log. Tests put recording stand-ins in.
struct FOLVAN_APP_EXPORT AdvertisementLinks {
  // The public advertisement of the file (its local id) on the user's channel page.
  using PublicLink = std::function<void(QWidget* context, std::int64_t fileLocalId, const localdb::UserModel& user,
                                        const QString& siteBase)>;
  // A private link to the file, valid for an hour.
  using PrivateLink = std::function<void(QWidget* context, const localdb::FileModel& file,
                                         const localdb::UserModel& user, const QString& siteBase)>;
  static PublicLink& publicLink();
  static PrivateLink& privateLink();
};

}  // namespace app
