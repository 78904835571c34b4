#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

#include "app/common/common_export.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// The public link of a file on the user's channel: the channel's picture, the way to the
// publishing wizard or the public info editor, and, once published, the link with share,
// preview, copy and removal. Made anew for every opening.
class FOLVAN_APP_EXPORT PublicLinkDialog {
 public:
  PublicLinkDialog(repository::ApplicationRepository& repository, std::int64_t fileLocalId, localdb::UserModel user,
                   QString siteBase);
  // Reads the file, then opens; nothing when the context is gone by then.
  void show(QWidget* context) const;

  struct State;
  const State& state() const { return *state_; }

  static constexpr const char* linkName = "publicLinkText";
  static constexpr const char* editName = "publicLinkEdit";
  static constexpr const char* copyName = "publicLinkCopy";
  static constexpr const char* removeName = "publicLinkRemove";
  static constexpr const char* shareName = "publicLinkShare";
  static constexpr const char* previewName = "publicLinkPreview";

 private:
  std::shared_ptr<State> state_;
};

// A private link of a file under "p/" of the public site, made by the server once the file's
// public information names a public district.
class FOLVAN_APP_EXPORT PrivateLinkDialog {
 public:
  PrivateLinkDialog(repository::ApplicationRepository& repository, localdb::FileModel file, localdb::UserModel user,
                    QString siteBase);
  QPointer<ModalRoute> show(QWidget* context) const;

  struct State;
  const State& state() const { return *state_; }

  static constexpr const char* linkName = "privateLinkText";
  static constexpr const char* shareName = "privateLinkShare";
  static constexpr const char* copyName = "privateLinkCopy";
  static constexpr const char* removeName = "privateLinkRemove";

 private:
  std::shared_ptr<State> state_;
};

}  // namespace app
