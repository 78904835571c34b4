/*
 * Answers the initial event by taking the file id from its JSON query, awaiting that file's logs
 * and emitting a state with loading off.
 */
#include "app/file/log/state/file_log_bloc.h"

#include "app/file/log/model/file_log_open_model.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

namespace app {

FileLogBloc::FileLogBloc(repository::ApplicationRepository& repository)
    : Bloc<FileLogState>(FileLogState{}), repository_(repository) {
  on<FileLogInitialEvent>([this](FileLogInitialEvent e) { return onInitial(std::move(e)); });
}

OwnedTask<> FileLogBloc::onInitial(FileLogInitialEvent event) {
  const std::optional<FileLogOpenModel> model = FileLogOpenModel::fromJsonText(event.query);
  const std::string fileId = model ? model->fileId.value_or(std::string()) : std::string();
  std::vector<api::FileLogModel> logs;
  if (!fileId.empty()) logs = co_await repository_.fileRepository().getFileLogs(fileId);
  // Copied after the await, so fields not set below keep their values as of then, not as of the
  // event's arrival.
  FileLogState next = state();
  next.status = FileLogStatus::normal;
  next.logs = std::move(logs);
  next.loading = false;
  emitState(std::move(next));
}

}  // namespace app
