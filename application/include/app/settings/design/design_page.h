#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/values/material_colors.h"
#include "local_database/entities/file_item_template.h"

class QSlider;
class QLabel;
class QRadioButton;

namespace repository {
class ApplicationRepository;
}

namespace app {

class SettingSwitch;
struct DesignParts;

// One built-in colour template of file cards: a Material Design swatch.
struct FOLVAN_APP_EXPORT ItemTemplateModel {
  MaterialSwatch color = MaterialSwatch::blue;

  // Shade 50, 100, 200, ..., 900 as "#rrggbb"; `index` 0 to 9.
  QString shade(int index) const;

  // The nine templates, always in this order: the label colour lookups pick them by position.
  static std::vector<ItemTemplateModel> getTemplates();
};

enum class DesignStatus { open, normal };

struct DesignState {
  DesignStatus status = DesignStatus::open;
  std::vector<ItemTemplateModel> templates;
  // Shared with nobody else: the handlers change it and emit.
  std::shared_ptr<localdb::FileItemTemplate> currentTemplate;
};

struct DesignEvent {};
struct DesignInitialEvent : DesignEvent {};
struct DesignTemplateEvent : DesignEvent {
  ItemTemplateModel itemTemplate;
};
struct DesignTextSizeEvent : DesignEvent {
  int size = 14;
};
struct DesignCornerRadiusEvent : DesignEvent {
  int radius = 10;
};
struct DesignPreviewEvent : DesignEvent {
  bool isRow = false;
};
struct DesignSwitchEvent : DesignEvent {
  bool value = false;
  int type = 0;  // 0 shutter, 3 old files, 4 multi-window (stored by the view), 100 label colours
};

// The appearance page's state holder: every change is stored at once through the settings
// repository, which makes it the process-wide record and lets open lists redraw.
class FOLVAN_APP_EXPORT DesignBloc : public Bloc<DesignState> {
 public:
  explicit DesignBloc(repository::ApplicationRepository& repository);

 private:
  void onInitial();
  void store();

  repository::ApplicationRepository& repository_;
};

class FOLVAN_APP_EXPORT DesignView : public QWidget {
  Q_OBJECT
 public:
  explicit DesignView(DesignBloc& bloc, QWidget* parent = nullptr);
  ~DesignView() override;

  static const QString& title();  // "تنظیمات ظاهری"
  // 12 "کوچک", 14 "متوسط", 16 "بزرگ", 18 "خیلی بزرگ", else empty.
  static QString sizeLabel(int size);

  // Asks before changing the window mode; "بله" stores it and rebuilds the interface.
  void askMultiWindow(bool value);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const DesignState& state);

  DesignBloc& bloc_;
  QWidget* column_ = nullptr;
  std::shared_ptr<DesignParts> parts_;
};

class FOLVAN_APP_EXPORT DesignPage : public QWidget {
  Q_OBJECT
 public:
  explicit DesignPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~DesignPage() override;

  DesignBloc& bloc() const { return *bloc_; }
  DesignView* view() const { return view_; }

 private:
  BlocPtr<DesignBloc> bloc_;
  DesignView* view_ = nullptr;
};

}  // namespace app
