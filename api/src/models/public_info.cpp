/*
 * Binds the four `public_` keys of the public information answer to the fields of PublicInfo,
 * through one table given to API_JSON_MODEL.
 */
#include "api/models/public_info.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {
constexpr std::tuple kPublicInfo{
    Field{"public_description", &PublicInfo::publicDescription},
    Field{"public_map", &PublicInfo::publicMap},
    Field{"public_district", &PublicInfo::publicDistrict},
    Field{"public_media", &PublicInfo::publicMedia},
};
}  // namespace

API_JSON_MODEL(PublicInfo, kPublicInfo)

}  // namespace api
