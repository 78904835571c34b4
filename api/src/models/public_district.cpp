/*
 * Binds the JSON keys of a public district, and of the answer that carries districts under `data`,
 * to their fields. The keys are spelled as on the wire, so `_id` fills serverId.
 */
#include "api/models/public_district.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

constexpr std::tuple kPublicDistrict{
    Field{"_id", &PublicDistrict::serverId},         Field{"city_ref", &PublicDistrict::cityRef},
    Field{"title", &PublicDistrict::title},          Field{"status", &PublicDistrict::status},
    Field{"created_at", &PublicDistrict::createdAt}, Field{"updated_at", &PublicDistrict::updatedAt},
};

constexpr std::tuple kPublicDistrictList{Field{"data", &PublicDistrictListResponse::data}};

}  // namespace

API_JSON_MODEL(PublicDistrict, kPublicDistrict)
API_JSON_MODEL(PublicDistrictListResponse, kPublicDistrictList)

}  // namespace api
