/*
 * Lists, adds, removes and searches friends over the shared connection. Where the input travels
 * depends on the call: a new friend's id in the JSON body, the id to remove in the path, and the
 * searched mobile number in the query. The answers are passed on undecoded.
 */
#include "api/friend_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

FriendApi::Answer FriendApi::getFriends(std::string accessToken, std::string refreshToken) const {
  return connection_->send("friend", request(std::move(accessToken), std::move(refreshToken), Method::Get));
}

FriendApi::Answer FriendApi::addFriend(std::string accessToken, std::string refreshToken, std::string friendId) const {
  return connection_->send("friend", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                             {{"friend_id", std::move(friendId)}}));
}

FriendApi::Answer FriendApi::removeFriend(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("friend/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

// As a GET, the search has its input in the query. The empty object merely fills the body argument
// that comes before the query in request().
FriendApi::Answer FriendApi::searchFriend(std::string accessToken, std::string refreshToken, std::string mobile) const {
  return connection_->send("friend/search", request(std::move(accessToken), std::move(refreshToken), Method::Get,
                                                    Json::object(), {{"mobile", std::move(mobile)}}));
}

}  // namespace api
