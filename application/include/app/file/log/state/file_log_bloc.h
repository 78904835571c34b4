#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

#include "api/models/file_log.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

enum class FileLogStatus {
  open,    // not read yet
  normal,  // read
};

struct FileLogState {
  FileLogStatus status = FileLogStatus::open;
  std::vector<api::FileLogModel> logs;  // in the server's order
  bool loading = true;                  // until the history has been read
};

struct FileLogInitialEvent {
  QString query;  // the route's JSON text (a FileLogOpenModel)
};

// The state holder of a file's change history: reads it from the server once per opening and
// keeps nothing locally. No answer gives an empty history (the connection has shown why); a
// file without a server id was never sent, so nothing is asked and the history is empty.
class FOLVAN_APP_EXPORT FileLogBloc : public Bloc<FileLogState> {
 public:
  explicit FileLogBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial(FileLogInitialEvent event);

  repository::ApplicationRepository& repository_;
};

}  // namespace app
