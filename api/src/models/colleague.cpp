/*
 * Converts colleagues, their channel data and the response around them between JSON and structs,
 * with one table per model for both directions.
 */
#include "api/models/colleague.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {

// "user_ref" fills userId here, while the table for ChannelModel puts the same key into userRef.
constexpr std::tuple kColleagueChannel{
    Field{"_id", &ColleagueChannel::serverId}, Field{"user_ref", &ColleagueChannel::userId},
    Field{"title", &ColleagueChannel::title},  Field{"image", &ColleagueChannel::image},
    Field{"link", &ColleagueChannel::link},    Field{"description", &ColleagueChannel::description},
};

constexpr std::tuple kColleague{
    Field{"_id", &ColleagueModel::serverId},
    Field{"name_family", &ColleagueModel::nameFamily},
    Field{"business_name", &ColleagueModel::businessName},
    Field{"profile_image", &ColleagueModel::profileImage},
    Field{"address", &ColleagueModel::address},
    Field{"distance", &ColleagueModel::distance},
    Field{"channel", &ColleagueModel::channel},
};

constexpr std::tuple kColleagueList{Field{"data", &ColleagueListResponse::data}};

}  // namespace

API_JSON_MODEL(ColleagueChannel, kColleagueChannel)
API_JSON_MODEL(ColleagueModel, kColleague)
API_JSON_MODEL(ColleagueListResponse, kColleagueList)

}  // namespace api
