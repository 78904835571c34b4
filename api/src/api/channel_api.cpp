/*
 * Turns operations on channels, and on the private link of a file, into one request each and hands
 * back what the connection's send returns, without reading the answer here. Tokens, method and
 * body go through request(), which leaves the query an empty object and the version at 1. Some
 * operations name their target in the path and others in the body, so path, method and body keys
 * of an operation belong together and change together.
 */
#include "api/channel_api.h"

#include "api/api_request.h"
#include "api/file_api.h"

namespace api {

using detail::request;

namespace {

// Json takes a braced list as an object only while each entry is a pair that starts with a text;
// one entry of another shape would turn the whole body into an array. An empty argument is still
// sent, as "", not left out.
Json channelBody(std::string title, std::string description, std::string image, std::string link) {
  return {{"title", std::move(title)},
          {"description", std::move(description)},
          {"image", std::move(image)},
          {"link", std::move(link)}};
}

}  // namespace

// The trailing slash is part of this path, while create posts to "channel" without one; nothing
// here evens the two out.
ChannelApi::Answer ChannelApi::get(std::string accessToken, std::string refreshToken) const {
  return connection_->send("channel/", request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

ChannelApi::Answer ChannelApi::create(std::string accessToken, std::string refreshToken, std::string title,
                                      std::string description, std::string image, std::string link) const {
  return connection_->send(
      "channel", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                         channelBody(std::move(title), std::move(description), std::move(image), std::move(link))));
}

// Sends the same four fields as create, whichever of them changed, so the caller passes the
// unchanged ones too.
ChannelApi::Answer ChannelApi::edit(std::string accessToken, std::string refreshToken, std::string id,
                                    std::string title, std::string description, std::string image,
                                    std::string link) const {
  return connection_->send(
      Path("channel/edit/").id(id),
      request(std::move(accessToken), std::move(refreshToken), Method::Put,
              channelBody(std::move(title), std::move(description), std::move(image), std::move(link))));
}

ChannelApi::Answer ChannelApi::remove(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("channel/remove/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// The link is checked as part of the path, with no body fields, and is added through text() where
// ids are added through id().
ChannelApi::Answer ChannelApi::linkValidator(std::string accessToken, std::string refreshToken,
                                             std::string link) const {
  return connection_->send(Path("channel/link_validator/").text(link),
                           request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

// Both settings go out in one body: permission 2 with agents "a" and "b" gives
// {"permission":2,"agents":["a","b"]}. An empty list is sent as [], not omitted.
ChannelApi::Answer ChannelApi::settings(std::string accessToken, std::string refreshToken, std::string id,
                                        std::int64_t permission, std::vector<std::string> agents) const {
  return connection_->send(Path("channel/setting/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"permission", permission}, {"agents", std::move(agents)}}));
}

ChannelApi::Answer ChannelApi::sendToChannel(std::string accessToken, std::string refreshToken, std::string channelId,
                                             std::string fileId, std::vector<std::string> media,
                                             std::string description, std::string districtId,
                                             std::optional<Location> map) const {
  Json body{{"channel_id", std::move(channelId)}, {"property_id", std::move(fileId)}};
  // Works on body in place, as no result is taken from it, so it has to run after the two ids are
  // set and before body is moved into the request.
  appendPublicInfo(body, media, description, districtId, map);
  return connection_->send("channel/property_add",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put, std::move(body)));
}

// A Put with both ids in the body, unlike remove, which is a Delete with its id in the path. The
// file's id goes under "property_id", as in sendToChannel.
ChannelApi::Answer ChannelApi::removeFromChannel(std::string accessToken, std::string refreshToken,
                                                 std::string channelId, std::string fileId) const {
  return connection_->send("channel/property_remove",
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   {{"channel_id", std::move(channelId)}, {"property_id", std::move(fileId)}}));
}

// Needs only the file's id and no channel; the body stays the empty object that request() defaults
// to.
ChannelApi::Answer ChannelApi::privateLink(std::string accessToken, std::string refreshToken,
                                           std::string fileId) const {
  return connection_->send(Path("property/private/generate_link/").id(fileId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put));
}

ChannelApi::Answer ChannelApi::removePrivateLink(std::string accessToken, std::string refreshToken,
                                                 std::string fileId) const {
  return connection_->send(Path("property/private/remove_link/").id(fileId),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
