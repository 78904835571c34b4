/*
 * Converts a channel between JSON and ChannelModel through one table used in both directions, so a
 * row added there is both read and written.
 */
#include "api/models/channel.h"

#include "models/json_fields.h"

namespace api {

using fields::Field;

namespace {
constexpr std::tuple kChannel{
    Field{"user_ref", &ChannelModel::userRef},
    Field{"_id", &ChannelModel::serverId},
    Field{"title", &ChannelModel::title},
    Field{"image", &ChannelModel::image},
    Field{"link", &ChannelModel::link},
    Field{"description", &ChannelModel::description},
    Field{"permission", &ChannelModel::permission},
    Field{"agents", &ChannelModel::agents},
};
}  // namespace

API_JSON_MODEL(ChannelModel, kChannel)

}  // namespace api
