/*
 * Creates, renames and removes hashtags through the shared connection. The title travels in a JSON
 * body and the id of an existing hashtag in the path; the resulting task goes back to the caller
 * unawaited. Attaching hashtags to a file is a separate call, FileApi::hashtag.
 */
#include "api/hashtag_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

HashtagApi::Answer HashtagApi::createHashtag(std::string accessToken, std::string refreshToken,
                                             std::string title) const {
  return connection_->send("hashtag", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                              {{"title", std::move(title)}}));
}

// The id and title are both strings, with the id first; a swap would compile and put the title
// into the path.
HashtagApi::Answer HashtagApi::editHashtag(std::string accessToken, std::string refreshToken, std::string id,
                                           std::string title) const {
  return connection_->send(Path("hashtag/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                            Method::Put, {{"title", std::move(title)}}));
}

HashtagApi::Answer HashtagApi::removeHashtag(std::string accessToken, std::string refreshToken,
                                             std::string id) const {
  return connection_->send(Path("hashtag/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
