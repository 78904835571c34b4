/*
 * Creates, edits and removes the notes attached to a file. Create and edit share one body builder,
 * so both send the same six keys; they differ in the HTTP method and in the note id, which edit
 * and remove put into the path. The connection's task is returned unawaited, leaving a missing
 * answer to the caller.
 */
#include "api/file_note_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {
// The key set is fixed: without a reply target, replied_to is sent as null rather than left out,
// and no media links give an empty array. Both branches of the conditional are wrapped in Json
// because its two sides need a common type.
Json fileNoteBody(std::int64_t propertyType, std::string propertyId, std::int64_t type, std::string message,
              std::vector<std::string> mediaLinks, std::optional<std::string> repliedTo) {
  return {{"property_type", propertyType},
          {"property_id", std::move(propertyId)},
          {"type", type},
          {"message", std::move(message)},
          {"media_links", std::move(mediaLinks)},
          {"replied_to", repliedTo ? Json(std::move(*repliedTo)) : Json(nullptr)}};
}
}  // namespace

FileNoteApi::Answer FileNoteApi::create(std::string accessToken, std::string refreshToken,
                                        std::int64_t propertyType, std::string propertyId, std::int64_t type,
                                        std::string message, std::vector<std::string> mediaLinks,
                                        std::optional<std::string> repliedTo) const {
  return connection_->send("propertyNote",
                           request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                   fileNoteBody(propertyType, std::move(propertyId), type, std::move(message),
                                            std::move(mediaLinks), std::move(repliedTo))));
}

// Has no parameter for a reply target and passes nullopt, so the body of an edit carries
// replied_to as null.
FileNoteApi::Answer FileNoteApi::edit(std::string accessToken, std::string refreshToken, std::string id,
                                      std::int64_t propertyType, std::string propertyId, std::int64_t type,
                                      std::string message, std::vector<std::string> mediaLinks) const {
  return connection_->send(Path("propertyNote/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   fileNoteBody(propertyType, std::move(propertyId), type, std::move(message),
                                            std::move(mediaLinks), std::nullopt)));
}

FileNoteApi::Answer FileNoteApi::remove(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("propertyNote/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
