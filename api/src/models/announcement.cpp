/*
 * Ties announcement JSON to its structs: one table serves a single announcement, the other the
 * response keyed by "data", and the macros derive both directions from them.
 */
#include "api/models/announcement.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kAnnouncement{
    Field{"_id", &AnnouncementModel::serverId},      Field{"url", &AnnouncementModel::url},
    Field{"image", &AnnouncementModel::image},       Field{"lottie", &AnnouncementModel::lottie},
    Field{"unseen", &AnnouncementModel::unseen},     Field{"type", &AnnouncementModel::type},
    Field{"force", &AnnouncementModel::force},       Field{"version", &AnnouncementModel::version},
    Field{"platform", &AnnouncementModel::platform},
};

// A failure below this key is reported with "data" in its path.
constexpr std::tuple kAnnouncementList{Field{"data", &AnnouncementListResponse::data}};

}  // namespace

API_JSON_MODEL(AnnouncementModel, kAnnouncement)
API_JSON_MODEL(AnnouncementListResponse, kAnnouncementList)

}  // namespace api
