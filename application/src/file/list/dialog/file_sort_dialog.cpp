/*
 * Shows a dialog of two switch groups, one for the field a file list is sorted by and one for the
 * direction, and reports both keys when the save button is tapped. The choices live in a shared
 * State that the dialog object, the body builder and the save action all hold, so the dialog
 * object itself may be gone while the dialog is open. Turning a switch on writes its key to the
 * State and rebuilds the body, which then draws every switch from the State again. The fields on
 * offer depend on the trade and property types.
 */
#include "app/file/list/dialog/file_sort_dialog.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_switch.h"

namespace app {

namespace {

// A rounded card in the chat's date-box colour, holding one group of switches.
class SwitchCard : public QWidget {
 public:
  explicit SwitchCard(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(card, FColors::chatDateBox);
  }
};

// Covers the archived rents too: 10 is 2 + 8 and 14 is 6 + 8, so they get the same price labels as
// the current ones.
bool isRent(std::int64_t tradeType) { return tradeType == 2 || tradeType == 6 || tradeType == 10 || tradeType == 14; }

}  // namespace

struct FileSortDialog::State {
  std::optional<std::string> orderType;
  std::optional<std::string> orderField;
  std::int64_t tradeType = 0;
  std::int64_t propertyType = 0;
  OnSaved onSaved;
};

FileSortDialog::FileSortDialog(std::optional<std::string> orderType, std::optional<std::string> orderField,
                               std::int64_t tradeType, std::int64_t propertyType, OnSaved onSaved)
    : state_(std::make_shared<State>(State{std::move(orderType), std::move(orderField), tradeType, propertyType,
                                           std::move(onSaved)})) {}

// Reads the live State, so a switch turned on in the dialog shows here even before the save button
// is tapped.
const std::optional<std::string>& FileSortDialog::orderField() const { return state_->orderField; }
const std::optional<std::string>& FileSortDialog::orderType() const { return state_->orderType; }

// The order here is the order of the switches. Type 53 with trade type 2, for example, gives _id,
// code.auto, meter.area, price.price_1, price.price_2 and date.register.
std::vector<FileSortDialog::Choice> FileSortDialog::fields(std::int64_t tradeType, std::int64_t propertyType) {
  std::vector<Choice> out{{QStringLiteral("پیشفرض"), "_id"}, {QStringLiteral("کد فایل"), "code.auto"}};
  // Land has no building; land, offices, gardens and stores have no rooms to count.
  if (propertyType != 53 && propertyType != 57) out.push_back({QStringLiteral("متراژ بنا"), "meter.home"});
  out.push_back({QStringLiteral("متراژ زمین"), "meter.area"});
  if (propertyType != 53 && propertyType != 54 && propertyType != 57 && propertyType != 59)
    out.push_back({QStringLiteral("تعداد اتاق"), "info.room"});
  // Both branches use the same two keys and differ only in the label, so a stored price key stays
  // valid when the trade type changes.
  if (isRent(tradeType)) {
    out.push_back({QStringLiteral("مبلغ رهن"), "price.price_1"});
    out.push_back({QStringLiteral("مبلغ اجاره"), "price.price_2"});
  } else {
    out.push_back({QStringLiteral("قیمت هر متر"), "price.price_1"});
    out.push_back({QStringLiteral("مبلغ کل"), "price.price_2"});
  }
  out.push_back({QStringLiteral("تاریخ ثبت"), "date.register"});
  return out;
}

std::vector<FileSortDialog::Choice> FileSortDialog::orders() {
  return {{QStringLiteral("صعودی"), "asc"}, {QStringLiteral("نزولی"), "desc"}};
}

QPointer<ModalRoute> FileSortDialog::show(QWidget* context) const {
  const std::shared_ptr<State> state = state_;
  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("ترتیب بر اساس");
  info.hasSearch = false;
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("fileSortBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One card per group: a switch that is turned on makes its key the group's choice.
    const auto group = [&](const std::vector<Choice>& choices, std::optional<std::string>& current,
                           const char* prefix) {
      auto* card = new SwitchCard(body);
      auto* rows = new QVBoxLayout(card);
      rows->setContentsMargins(10, 10, 10, 10);
      rows->setSpacing(0);
      for (const Choice& choice : choices) {
        // Points into the State rather than at a local, so it outlives the builder call. The
        // switch doesn't keep the State alive itself; the save action in the same body does.
        std::optional<std::string>* chosen = &current;
        // Copied because the choices are a temporary vector that is gone once the group is built,
        // long before a tap.
        const std::string key = choice.key;
        auto* row = new SettingSwitch(choice.label, current == key,
                                      [chosen, key, rebuild](bool on) {
                                        // Turning a switch off leaves the stored key alone: a
                                        // group that has a choice can change it but never lose it.
                                        if (!on) return;
                                        *chosen = key;
                                        rebuild();
                                      },
                                      card);
        row->setObjectName(QLatin1String(prefix) + QString::fromStdString(key));
        rows->addWidget(row);
      }
      column->addWidget(card);
    };
    group(fields(state->tradeType, state->propertyType), state->orderField, fieldPrefix);
    column->addSpacing(10);
    group(orders(), state->orderType, orderPrefix);
    column->addSpacing(10);
    auto* save = new FButton(QStringLiteral("ذخیره تغییرات"), body);
    save->setObjectName(QLatin1String(saveName));
    save->setBoxSize(0, 55);
    save->setTapAction([state, save] {
      // The callback and both keys are copied out before the close, since closing may destroy the
      // button and this closure with it. A group without a choice is reported as an empty string.
      const OnSaved onSaved = state->onSaved;
      const std::string field = state->orderField.value_or(std::string());
      const std::string type = state->orderType.value_or(std::string());
      BaseDialog::close(save);
      if (onSaved) onSaved(field, type);
    });
    column->addWidget(save);
    return body;
  };
  return BaseDialog(info).show(context);
}

}  // namespace app
