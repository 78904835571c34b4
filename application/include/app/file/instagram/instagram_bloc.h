#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdint>
#include <optional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

namespace app {

// What the route "instagram" is opened with: the local store id of the file.
struct FOLVAN_APP_EXPORT InstagramOpenModel {
  std::int64_t fileId = 0;

  QString toJson() const;
  // Nothing unless the text is a JSON object whose "file_id" holds an integer.
  static std::optional<InstagramOpenModel> fromJson(const QString& text);
  bool operator==(const InstagramOpenModel&) const = default;
};

enum class InstagramStatus {
  open,            // the file is being read
  selectTemplate,  // the chooser is shown
  normal,          // a template is shown
};

struct InstagramState {
  InstagramStatus status = InstagramStatus::open;
  std::optional<localdb::UserModel> user;
  std::optional<localdb::FileModel> file;
  int templateNumber = -1;  // 1 to 4; -1 while none is chosen
};

struct InstagramInitialEvent {
  QString query;  // the JSON text of the open model
  bool operator==(const InstagramInitialEvent&) const = default;
};

struct InstagramTemplateEvent {
  int number = -1;  // 1 to 4 shows that template; -1 returns to the chooser
  bool operator==(const InstagramTemplateEvent&) const = default;
};

// The 24 texts of a template's cells, `controller1` to `controller24` at positions 0 to 23.
using InstagramSlots = std::array<QString, 24>;

// The texts a template starts with, from the file and the signed-in user; `jalaliYear` is the
// present year, from which the building's age is counted.
FOLVAN_APP_EXPORT InstagramSlots instagramSlotTexts(const std::optional<localdb::FileModel>& file,
                                                    const std::optional<localdb::UserModel>& user,
                                                    std::int64_t jalaliYear);

// The state holder of the image template page: reads the file and the signed-in user from the
// store, then follows the chosen template.
class FOLVAN_APP_EXPORT InstagramBloc : public Bloc<InstagramState> {
 public:
  explicit InstagramBloc(repository::ApplicationRepository& repository);

 private:
  OwnedTask<> onInitial(InstagramInitialEvent event);
  void onTemplateSelected(InstagramTemplateEvent event);

  repository::ApplicationRepository& repository_;
};

}  // namespace app
