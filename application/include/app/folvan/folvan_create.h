#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "app/folvan/folvan_create_bloc.h"

class QScrollArea;
class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class CircleIcon;
class FButton;
class FolvanColorList;
class ScaffoldBody;

// The page of route "folvan_create": first the colour list, then the form of the new binder:
// a preview of it over the shelf's back wall with the palette and rename buttons, one row per
// filter (a tap on the trade or property row opens its menu, an extra filter has a remove
// button), "انتخاب فیلتر" while fewer than seven filters, and "ثبت" once an extra filter is
// there, which asks who may see the binder and creates it.
class FOLVAN_APP_EXPORT FolvanCreate : public QWidget {
  Q_OBJECT

 public:
  enum class Row { filter, selectFilter, submit };
  static constexpr int kSwitchMs = 200;
  // Off for tests and pictures: the colour list and the form replace each other at once.
  static bool animate;
  static const QColor kRed;
  static const QColor kGreen;

  FolvanCreate(repository::ApplicationRepository& repository, const QString& shelvesId, QWidget* parent = nullptr);
  ~FolvanCreate() override;

  FolvanCreateBloc& bloc() const { return *bloc_; }
  FolvanColorList* colorList() const { return colors_; }
  QWidget* form() const { return form_; }
  QWidget* preview() const;
  ScaffoldBody* frame() const { return frame_; }
  // The rows of the list for n filters: the filters, then "انتخاب فیلتر" or "ثبت".
  static QList<Row> rowsFor(int filters, bool propertyAdded);
  // The filter menu for a trade and property type; empty when the form has no card for them.
  // Each entry's `value` is "input#<input id>" or "card#<card id or special number>".
  static QList<MenuModel> filterMenu(repository::ApplicationRepository& repository, int trade, int property);
  // Side margin of the content in a page `width` wide.
  static int sideMargin(int width) { return width > 700 ? (width - 700) / 2 : 0; }
  // What the preview shows now, top to bottom.
  QStringList previewTexts() const;

  // What the controls open.
  void openFilter(int index);
  void selectFilter();
  void chooseFilter(const QString& id);
  void submit();
  void rename();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Preview;
  void render(const FolvanCreateState& state);
  void renderForm(const FolvanCreateState& state);
  void place();
  void back();
  void fadeIn(QWidget* widget);
  void pickRecord(const QString& title, QList<MenuModel> items, std::function<void(int)> chosen);

  BlocPtr<FolvanCreateBloc> bloc_;
  ScaffoldBody* frame_ = nullptr;
  QWidget* content_ = nullptr;
  FolvanColorList* colors_ = nullptr;
  QWidget* form_ = nullptr;
  Preview* preview_ = nullptr;
  CircleIcon* palette_ = nullptr;
  CircleIcon* pencil_ = nullptr;
  QScrollArea* list_ = nullptr;
  QWidget* rows_ = nullptr;
  bool left_ = false;
};

}  // namespace app
