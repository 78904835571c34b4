/*
 * Creates, edits and removes notes over the shared connection. Create and edit build their JSON
 * through the same helper, and edit and remove name the note by its id in the path. The answers go
 * back to the caller undecoded.
 */
#include "api/note_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {
// The four keys are present in the body even when a string is empty or the alarm is 0; no value is
// treated as unset.
Json noteBody(std::string title, std::string body, std::string color, std::int64_t alarm) {
  return {{"title", std::move(title)}, {"body", std::move(body)}, {"color", std::move(color)}, {"alarm", alarm}};
}
}  // namespace

NoteApi::Answer NoteApi::createNote(std::string accessToken, std::string refreshToken, std::string title,
                                    std::string body, std::string color, std::int64_t alarm) const {
  return connection_->send("note", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                           noteBody(std::move(title), std::move(body), std::move(color), alarm)));
}

// Sends the complete set of fields, so the caller has to supply the unchanged ones too.
NoteApi::Answer NoteApi::editNote(std::string accessToken, std::string refreshToken, std::string id,
                                  std::string title, std::string body, std::string color, std::int64_t alarm) const {
  return connection_->send(Path("note/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                   noteBody(std::move(title), std::move(body), std::move(color), alarm)));
}

NoteApi::Answer NoteApi::removeNote(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("note/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
