#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "api/models/colleague.h"
#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/map/map_types.h"
#include "local_database/models/user_model.h"

namespace repository {
class ApplicationRepository;
}

class QScrollArea;
class QVBoxLayout;

namespace app {

enum class ColleagueStatus { open, normal };

// The list's scroll position as the holder sees it: the view reports the extent left after the
// viewport on every change of position; the holder's listener decides whether to read on.
struct FOLVAN_APP_EXPORT ColleagueScrollController {
  std::function<void(double extentAfter)> listener;
  void report(double extentAfter) const {
    if (listener) listener(extentAfter);
  }
};

struct FOLVAN_APP_EXPORT ColleagueState {
  ColleagueStatus status = ColleagueStatus::open;
  std::optional<LatLng> latLng;
  std::optional<localdb::UserModel> user;
  std::vector<api::ColleagueModel> colleagues;
  int page = 1;
  std::shared_ptr<ColleagueScrollController> scrollController;
  bool loadMore = true;

  bool operator==(const ColleagueState& other) const { return this == &other; }
};

struct ColleagueInitialEvent {};
struct ColleagueLocationEvent {
  LatLng point;
};
struct ColleagueLoadMoreEvent {};

class FOLVAN_APP_EXPORT ColleagueBloc : public Bloc<ColleagueState> {
 public:
  explicit ColleagueBloc(repository::ApplicationRepository& repository);
  ~ColleagueBloc() override;

  // Less than this much content left below the viewport asks for the next page.
  static constexpr double kLoadMoreExtent = 300;

 private:
  OwnedTask<> onInitial();
  OwnedTask<> onLoadMore();
  OwnedTask<> onLocation(ColleagueLocationEvent event);

  repository::ApplicationRepository& repository_;
  // Grows with every new point: a next page that comes back for an older point is dropped.
  int point_ = 0;
};

// "همکاران اطراف من" (route "colleagues").
class FOLVAN_APP_EXPORT ColleaguePage : public QWidget {
  Q_OBJECT
 public:
  explicit ColleaguePage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~ColleaguePage() override;

  ColleagueBloc& bloc() const { return *bloc_; }
  QScrollArea* list() const { return scroll_; }

  // The public-site base followed by the channel's link as one percent-encoded segment; empty
  // when that is not a web address.
  static QString channelAddress(const std::string& link);
  // " (<whole metres> متر)", halves away from zero; empty without a distance.
  static QString distanceText(std::optional<double> metres);

  static constexpr const char* cardName = "colleagueCard";
  static constexpr const char* mapName = "colleagueMap";

 private:
  void render(const ColleagueState& state);
  void pickPoint();

  BlocPtr<ColleagueBloc> bloc_;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* cards_ = nullptr;
  std::size_t shown_ = 0;
};

}  // namespace app
