/*
 * Creates, edits, completes and removes tasks, one call to Connection::send per method, and
 * returns its task without parsing the answer. A 401 needs no handling here: Connection can renew
 * the tokens and repeat the request once.
 */
#include "api/task_api.h"

#include "api/api_request.h"

namespace api {

using detail::request;

namespace {
// Creating and editing both send these four fields. An empty assignedTo goes out as an empty
// array, not as a missing key, so passing a field empty does not leave it out of an edit.
Json taskBody(std::string title, std::string body, std::string color, std::vector<std::string> assignedTo) {
  return {{"title", std::move(title)},
          {"body", std::move(body)},
          {"color", std::move(color)},
          {"assigned_to", std::move(assignedTo)}};
}
}  // namespace

TaskApi::Answer TaskApi::createTask(std::string accessToken, std::string refreshToken, std::string title,
                                    std::string body, std::string color, Ids assignedTo) const {
  return connection_->send("task", request(std::move(accessToken), std::move(refreshToken), Method::Post,
                                           taskBody(std::move(title), std::move(body), std::move(color),
                                                    std::move(assignedTo))));
}

TaskApi::Answer TaskApi::editTask(std::string accessToken, std::string refreshToken, std::string id,
                                  std::string title, std::string body, std::string color, Ids assignedTo) const {
  return connection_->send(Path("task/").id(id), request(std::move(accessToken), std::move(refreshToken),
                                                         Method::Put,
                                                         taskBody(std::move(title), std::move(body),
                                                                  std::move(color), std::move(assignedTo))));
}

// description comes before id here, while editTask takes id first; both are strings, so a swapped
// call compiles. The path is the fixed "task/done", so the id travels in the body as task_id.
TaskApi::Answer TaskApi::doneTask(std::string accessToken, std::string refreshToken, std::string description,
                                  std::string id) const {
  return connection_->send("task/done", request(std::move(accessToken), std::move(refreshToken), Method::Put,
                                                {{"task_id", std::move(id)}, {"description", std::move(description)}}));
}

TaskApi::Answer TaskApi::removeTask(std::string accessToken, std::string refreshToken, std::string id) const {
  return connection_->send(Path("task/").id(id),
                           request(std::move(accessToken), std::move(refreshToken), Method::Delete));
}

}  // namespace api
