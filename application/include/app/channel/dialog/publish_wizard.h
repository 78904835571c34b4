#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "api/models/public_district.h"
#include "app/common/common_export.h"
#include "app/map/mini_map.h"
#include "local_database/entities/city.h"
#include "local_database/models/file_model.h"
#include "local_database/models/user_model.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

// The five steps that put a file's public data on the user's channel: its public district, the
// media the advertisement shows, a point on the map and a public description. The publishing
// wizard (`SendToChannelDialog`) ends with adding the file to the channel; the public info editor
// (`PublicInfoDialog`) is the same wizard whose last request only changes the public data. Made
// anew for every opening; each opening reads the file's public data again.
class FOLVAN_APP_EXPORT PublishWizard {
 public:
  enum class Kind { publish, edit };

  // Where the map step asks for a point. The default opens the map selection dialog centred on
  // `start`; the chosen point comes back as an `app::LatLng` through `pageResultCallback`.
  using MapSelect = std::function<void(QWidget* context, const LatLng& start)>;
  static MapSelect& mapSelect();
  // The JSON of the map's open model: {"selectable": true, "place": {"coordinates": [lng, lat]}}.
  static QString mapOpenModelJson(const LatLng& place);

  // Where no point is known: the centre of Tehran.
  static constexpr LatLng fallbackPoint{35.7219, 51.3347};

  struct State {
    Kind kind = Kind::publish;
    repository::ApplicationRepository* repository = nullptr;
    std::optional<localdb::UserModel> user;
    std::optional<localdb::FileModel> file;
    std::function<void()> onComplete;  // the publishing wizard's, run once after a publication
    std::function<void()> onDone;      // the editor's, when the done step is left
    std::function<void()> onClose;     // the editor's, when step 0 is left backwards
    std::unique_ptr<MiniMapController> mapController = std::make_unique<MiniMapController>();
    QString description;
    bool errorShown = false;
    bool sending = false;
    int currentPage = 0;
    QString errorText;
    std::optional<localdb::City> city;
    std::optional<api::PublicDistrict> publicDistrict;
    QStringList selectedMedia;
    int mediaTab = 0;
    bool showOnMap = false;
    std::optional<LatLng> location;
    bool loaded = false;
    // Beyond the screen's flags: the request of step 3 is on its way (only one at a time,
    // whatever step is shown), the file was published, the completion callback has run.
    bool requestInFlight = false;
    bool published = false;
    bool completed = false;
    bool initStarted = false;
    QPointer<ModalRoute> route;
    std::function<void()> rebuild;
  };

  PublishWizard(repository::ApplicationRepository& repository, Kind kind, std::optional<localdb::FileModel> file,
                std::optional<localdb::UserModel> user);

  QPointer<ModalRoute> show(QWidget* context) const;

  const State& state() const { return *state_; }
  State& state() { return *state_; }

  // The file's media of one tab, in list order: 0 pictures, 1 videos, 2 sound, 3 the rest.
  static QStringList mediaByIndex(const QStringList& media, int tab);

  // Object names, for tests and the end-to-end runs.
  static constexpr const char* mainButtonName = "wizardMainButton";
  static constexpr const char* backName = "wizardBack";
  static constexpr const char* titleName = "wizardTitle";
  static constexpr const char* errorName = "wizardError";
  static constexpr const char* loadingName = "wizardLoading";
  static constexpr const char* cityName = "wizardCity";
  static constexpr const char* districtName = "wizardDistrict";
  static constexpr const char* tabName = "wizardTab%1";
  static constexpr const char* tileName = "wizardMediaTile";
  static constexpr const char* noteName = "wizardNote";
  static constexpr const char* mapSwitchName = "wizardMapSwitch";
  static constexpr const char* selectPointName = "wizardSelectPoint";
  static constexpr const char* copyName = "wizardCopyDescription";
  static constexpr const char* descriptionName = "wizardDescription";
  static constexpr const char* doneName = "wizardDone";

  static const QString& districtRequired();
  static const QString& publishFailed();
  static const QString& editFailed();

 protected:
  std::shared_ptr<State> state_;
};

// The publishing wizard: `onComplete` runs once when the wizard is closed after the file was
// published (by "خُب!", the back control or a tap outside).
class FOLVAN_APP_EXPORT SendToChannelDialog : public PublishWizard {
 public:
  SendToChannelDialog(repository::ApplicationRepository& repository, std::optional<localdb::FileModel> file,
                      std::function<void()> onComplete, std::optional<localdb::UserModel> user);
};

// The public info editor of a published file.
class FOLVAN_APP_EXPORT PublicInfoDialog : public PublishWizard {
 public:
  PublicInfoDialog(repository::ApplicationRepository& repository, std::optional<localdb::FileModel> file,
                   std::optional<localdb::UserModel> user, std::function<void()> onClose = {},
                   std::function<void()> onDone = {});
};

}  // namespace app
