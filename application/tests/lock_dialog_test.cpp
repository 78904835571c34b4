// The application lock over the interface root: the right code, a wrong one with its red
// boxes and the focus coming back, focus moving between boxes, no way out by Escape or a
// click beside it, the biometric check through a test layer, the pause after five wrong
// codes in a row and a record without a lock password.

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <QCoroTimer>

#include <chrono>

#include "app/app/app.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/lock_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/number_input_row.h"
#include "app/settings/lock/lock_page.h"
#include "common_typing.h"
#include "contrast_check.h"
#include "widget_shots.h"
#include "frame_test_bed.h"
#include "local_database/entities/settings.h"
#include "platform/biometric_auth.h"

#include <gtest/gtest.h>

namespace {

using app::FInputView2;
using app::LockAttempts;
using app::LockDialog;
using app::ModalRoute;

// The code is checked on a worker thread and slowly on purpose: on a loaded machine that takes
// seconds, so the waits are long and end as soon as the condition holds.
bool waitUntil(const std::function<bool()>& condition, int ms = 30000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(5);
  }
  return true;
}

// A device whose biometric check answers as told, after a short while.
class TestBiometric : public platform::BiometricAuth {
 public:
  bool supported = true;
  bool answer = true;
  bool throws = false;
  int prompts = 0;
  Prompt last;

  bool isSupported() const override { return supported; }
  QCoro::Task<bool> authenticate(Prompt prompt) override {
    ++prompts;
    last = prompt;
    co_await QCoro::sleepFor(std::chrono::milliseconds(30));
    if (throws) throw std::runtime_error("sensor gone");
    co_return answer;
  }
};

class LockDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LockAttempts::process().succeeded();
    bed = std::make_unique<frametest::FrameBed>();
    settings.setLockPassword(std::string("2580"));
  }
  void TearDown() override {
    bed.reset();
    platform::BiometricAuth::install(nullptr);
    LockAttempts::process().succeeded();
  }

  void open(bool fingerprint = false) {
    settings.canUnlockUsingFingerprint = fingerprint;
    route = LockDialog(settings, QString(), [this] { ++submitted; }).show(bed->window());
    ASSERT_TRUE(route);
  }
  FInputView2* box(int number) const {
    return route ? route->findChild<FInputView2*>(LockDialog::boxName(number)) : nullptr;
  }
  bool focused(int number) const { return box(number) && box(number)->hasEditorFocus(); }
  // Types into whatever holds the focus, as a user does.
  void type(const QString& text) {
    for (const QChar c : text) {
      ASSERT_TRUE(QApplication::focusWidget());
      app::testing::typeText(QApplication::focusWidget(), QString(c));
    }
  }
  bool isOpen() const { return route && !route->isClosing() && ModalRoute::top(bed->window()) == route; }
  // The error look: all four boxes outlined alike in the error's colour (without it the focused one
  // has the focus colour and the others their resting blue grey edge).
  bool anyError() const {
    const QColor first = box(1)->look().outline;
    for (int i = 2; i <= 4; ++i)
      if (box(i)->look().outline != first) return false;
    return first != app::FColors::dark10 && first != box(1)->look().fill;
  }

  std::unique_ptr<frametest::FrameBed> bed;
  localdb::Settings settings;
  QPointer<ModalRoute> route;
  int submitted = 0;
};

TEST_F(LockDialogTest, TheRightCodeClosesItAndRunsTheActionOnce) {
  open();
  ASSERT_TRUE(waitUntil([&] { return focused(1); })) << "the first box takes the focus shortly after opening";
  type(QStringLiteral("258"));
  EXPECT_TRUE(focused(4));
  type(QStringLiteral("0"));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(submitted, 1);
}

// Something behind the dialog that takes the focus (a page shown or a window made active once the
// dialog stood) hands it back to the code box that had it, not to the dialog's ground, where what
// is typed was lost until a click.
TEST_F(LockDialogTest, TheFocusComesBackToTheCodeBoxThatHadIt) {
  auto* behind = new QLineEdit(bed->window());
  behind->show();
  open();
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  type(QStringLiteral("2"));
  ASSERT_TRUE(focused(2));
  behind->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(waitUntil([&] { return focused(2); })) << "the second box, where the typing stood";
  type(QStringLiteral("580"));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(submitted, 1);
  EXPECT_TRUE(behind->text().isEmpty());
}

// The program's window asked to close while the code is asked (the program as in its main
// window, the dialog over it): the question stands over the dialog at once and takes the keys,
// and "بله" ends the program; nothing waits for the code.
TEST_F(LockDialogTest, ClosingTheWindowAsksAtOnceOverTheDialog) {
  QWidget host;
  host.resize(1000, 700);
  bed->root->setParent(&host);
  bed->root->setGeometry(host.rect());
  host.show();
  QApplication::processEvents();
  int exits = 0;
  const auto handler = app::App::exitHandler();
  app::App::exitHandler() = [&](int) { ++exits; };
  route = LockDialog(settings, QString(), [this] { ++submitted; }).show(bed->root.get());
  ASSERT_TRUE(route);
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  bed->root->onCloseRequested();
  QApplication::processEvents();
  auto* alert = host.findChild<app::ExitAlert*>();
  ASSERT_TRUE(alert);
  QWidget* atCentre = host.childAt(host.rect().center());
  EXPECT_TRUE(atCentre && (atCentre == alert || alert->isAncestorOf(atCentre))) << "the question stands over the dialog";
  QApplication::processEvents();
  EXPECT_TRUE(waitUntil([&] { return alert->hasFocus() || alert->isAncestorOf(QApplication::focusWidget()); }));
  QTest::mouseClick(alert->findChild<QWidget*>(QStringLiteral("exitAlertYes")), Qt::LeftButton);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(submitted, 0);
  app::App::exitHandler() = handler;
  route->pop();
  QApplication::processEvents();
  bed->root->setParent(nullptr);
}

// A code set with ASCII digits opens for the same code typed with Persian digits; a verifier
// stored from Persian digits as typed still opens too.
TEST_F(LockDialogTest, PersianDigitsOpenAnAsciiCodeAndAnOldVerifierStillOpens) {
  for (const auto& [stored, typed] : {std::pair{"2580", "۲۵۸۰"}, std::pair{"۲۵۸۰", "۲۵۸۰"}}) {
    settings.setLockPassword(std::string(stored));
    submitted = 0;
    open();
    ASSERT_TRUE(waitUntil([&] { return focused(1); }));
    type(QString::fromUtf8(typed));
    ASSERT_TRUE(waitUntil([&] { return !isOpen(); })) << stored;
    EXPECT_EQ(submitted, 1);
  }
}

TEST_F(LockDialogTest, AWrongCodeEmptiesTheBoxesShowsThemRedThenGivesTheFirstBoxTheFocus) {
  open();
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  // The error look lasts errorMs from the refusal and the focus comes refocusMs after it. Timers
  // fire at most 5 % early, so times taken from the last key are lower bounds however loaded the
  // machine is; the focus's moment is taken when it moves, not when a test looks.
  type(QStringLiteral("111"));
  QElapsedTimer clock;
  clock.start();
  qint64 focusedAt = -1;
  QObject::connect(qApp, &QApplication::focusChanged, route, [&] {
    if (focusedAt < 0 && focused(1)) focusedAt = clock.elapsed();
  });
  type(QStringLiteral("1"));
  ASSERT_TRUE(waitUntil([&] { return anyError() || focused(1); }));
  ASSERT_TRUE(anyError()) << "the boxes turned red";
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(box(i)->text().isEmpty()) << i;
  auto* words = route->findChild<QLabel*>(QString::fromLatin1(LockDialog::errorName));
  ASSERT_TRUE(words);
  EXPECT_TRUE(words->isVisible()) << "a wrong code is said in words";
  EXPECT_EQ(words->text(), LockDialog::wrongCodeText());
  ASSERT_TRUE(waitUntil([&] { return !anyError(); }));
  EXPECT_TRUE(words->isVisible()) << "the words outlast the red";
  EXPECT_GE(clock.elapsed(), LockDialog::errorMs * 95 / 100);
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  EXPECT_GE(focusedAt, (LockDialog::errorMs + LockDialog::refocusMs) * 95 / 100);
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(submitted, 0);
  // The boxes work again: the next code takes the words away, the right one still opens it.
  type(QStringLiteral("2"));
  EXPECT_FALSE(words->isVisible());
  type(QStringLiteral("580"));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(submitted, 1);
}

// The lock after a wrong code, day and night: the words under the boxes once the red is gone.
TEST_F(LockDialogTest, WrongCodeShots) {
  for (const bool night : {false, true}) {
    route = nullptr;
    bed.reset();
    bed = std::make_unique<frametest::FrameBed>(frametest::FrameBed::PageBuilder{}, QSize(1000, 700), night);
    LockAttempts::process().succeeded();
    open();
    ASSERT_TRUE(waitUntil([&] { return focused(1); }));
    type(QStringLiteral("1111"));
    auto* words = route->findChild<QLabel*>(QString::fromLatin1(LockDialog::errorName));
    ASSERT_TRUE(words);
    ASSERT_TRUE(waitUntil([&] { return words->isVisible() && !anyError() && focused(1); }));
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    EXPECT_TRUE(bed->window()->grab().save(testshots::shotsDir() + QStringLiteral("/lock_dialog_wrong_code_%1.png")
                                                                        .arg(night ? "night" : "day")));
    route->pop();
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

TEST_F(LockDialogTest, DeletingACharacterMovesTheFocusBack) {
  open();
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  type(QStringLiteral("25"));
  ASSERT_TRUE(focused(3));
  box(4)->lineEdit()->setFocus();
  type(QStringLiteral("8"));
  EXPECT_TRUE(focused(4)) << "the last box keeps the focus";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_TRUE(focused(3));
  EXPECT_TRUE(box(4)->text().isEmpty());
  EXPECT_TRUE(isOpen());
}

// A click beside it leaves it open and the focus where the typing stood, so the next digits still
// count; Escape keeps it too and runs only the opener's way out.
TEST_F(LockDialogTest, AClickBesideKeepsTheTypingAndEscapeRunsOnlyTheWayOut) {
  int backs = 0;
  settings.canUnlockUsingFingerprint = false;
  route = LockDialog(settings, QString(), [this] { ++submitted; })
              .setOnBack([&] { ++backs; })
              .show(bed->window());
  ASSERT_TRUE(route);
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  auto* prompt = route->findChild<QLabel*>(QString::fromLatin1(LockDialog::promptName));
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(prompt->isVisible());
  EXPECT_EQ(prompt->text(), LockDialog::promptText());
  type(QStringLiteral("2"));
  QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
  frametest::settle();
  EXPECT_TRUE(isOpen());
  EXPECT_TRUE(focused(2)) << "the click beside took the focus from the boxes";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  frametest::settle();
  EXPECT_EQ(backs, 1);
  EXPECT_TRUE(isOpen());
  EXPECT_FALSE(route->findChild<QWidget*>(QString::fromLatin1(app::BaseDialog::closeName)));
  type(QStringLiteral("580"));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(submitted, 1);
}

// The gate by day and by night: its words read, and each empty box shows its edge against the
// dialog (3:1, what a control's outline needs), the focused one too.
TEST_F(LockDialogTest, TheGateSaysWhatItAsksAndItsBoxesShowDayAndNight) {
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    route = nullptr;
    bed.reset();
    bed = std::make_unique<frametest::FrameBed>(frametest::FrameBed::PageBuilder{}, QSize(1000, 700), night);
    open();
    ASSERT_TRUE(waitUntil([&] { return focused(1); }));
    QWidget* shown = contrastcheck::shownOnTop(bed->window());
    const auto illegible = contrastcheck::illegibleTexts(shown);
    EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
    for (int i = 1; i <= 4; ++i) {
      const contrastcheck::Measure edge = contrastcheck::edgeAgainstGround(shown, box(i));
      EXPECT_GE(edge.contrast, 3) << "box " << i << ": " << edge.ink.name().toStdString() << " on "
                                  << edge.ground.name().toStdString();
    }
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    EXPECT_TRUE(bed->window()->grab().save(testshots::shotsDir() + QStringLiteral("/lock_dialog_gate_%1.png")
                                                                        .arg(night ? "night" : "day")));
    route->pop();
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

TEST_F(LockDialogTest, ABiometricSuccessClosesItAndRunsTheAction) {
  TestBiometric device;
  platform::BiometricAuth::install(&device);
  open(true);
  EXPECT_TRUE(route->findChild<QWidget*>(QString::fromLatin1(LockDialog::biometricName)));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(device.prompts, 1) << "the check starts at once";
  EXPECT_EQ(device.last.reason, QStringLiteral("احراز هویت توسط اثر انگشت"));
  EXPECT_TRUE(device.last.biometricOnly);
  EXPECT_FALSE(device.last.sticky);
  EXPECT_EQ(submitted, 1);
}

TEST_F(LockDialogTest, AFailedOrBrokenBiometricCheckLeavesTheBoxesWorking) {
  TestBiometric device;
  device.answer = false;
  platform::BiometricAuth::install(&device);
  open(true);
  ASSERT_TRUE(waitUntil([&] { return device.prompts == 1; }));
  device.throws = true;
  QWidget* button = route->findChild<QWidget*>(QString::fromLatin1(LockDialog::biometricName));
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(device.prompts, 2) << "the button starts the check again";
  QTest::qWait(100);
  EXPECT_TRUE(isOpen());
  ASSERT_TRUE(waitUntil([&] { return focused(1); }));
  type(QStringLiteral("2580"));
  ASSERT_TRUE(waitUntil([&] { return !isOpen(); }));
  EXPECT_EQ(submitted, 1);
}

TEST_F(LockDialogTest, WithoutADeviceCheckThereIsNoPromptNorButton) {
  TestBiometric device;
  device.supported = false;
  platform::BiometricAuth::install(&device);
  open(true);
  EXPECT_FALSE(route->findChild<QWidget*>(QString::fromLatin1(LockDialog::biometricName)));
  // The prompt, where there is one, starts as the dialog is built.
  EXPECT_EQ(device.prompts, 0);
  // Off in the settings: no prompt even where the device could.
  route->pop();
  device.supported = true;
  open(false);
  EXPECT_FALSE(route->findChild<QWidget*>(QString::fromLatin1(LockDialog::biometricName)));
  EXPECT_EQ(device.prompts, 0);
}

TEST_F(LockDialogTest, FiveWrongCodesInARowPauseTypingAlsoAfterReopening) {
  open();
  for (int attempt = 0; attempt < LockAttempts::perPause; ++attempt) {
    ASSERT_TRUE(waitUntil([&] { return focused(1); })) << attempt;
    type(QStringLiteral("1111"));
    ASSERT_TRUE(waitUntil([&] { return LockAttempts::process().wrongInARow() == (attempt + 1) % LockAttempts::perPause ||
                                       LockAttempts::process().pausedUntil() != 0; })) << attempt;
    if (attempt < LockAttempts::perPause - 1) ASSERT_TRUE(box(1)->isEnabled()) << attempt;
  }
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(box(i)->isEnabled()) << i;
  route->pop();
  frametest::settle();
  open();
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(box(i)->isEnabled()) << "reopened " << i;
}

TEST_F(LockDialogTest, ARecordWithoutALockPasswordShowsNothing) {
  localdb::Settings none;
  none.canUnlockUsingFingerprint = true;
  EXPECT_FALSE(LockDialog(none, QString()).show(bed->window()));
  EXPECT_EQ(ModalRoute::top(bed->window()), nullptr);
}

// A new code asked twice: a repeat that differs is refused with its words, its four digits gone
// and the first box focused, so that the repeat is typed again at once (no Backspaces first).
TEST_F(LockDialogTest, ANewCodesRepeatThatDiffersIsEmptiedAndTypedAgainAtOnce) {
  QString received;
  QPointer<ModalRoute> dialog =
      app::ChangePasswordDialog(QStringLiteral("فعال کردن قفل برنامه"), QStringLiteral("رمز عبور جدید"), QString(),
                                [&](const QString& code) { received = code; })
          .show(bed->window());
  ASSERT_TRUE(dialog);
  auto* row = dialog->findChild<app::NumberInputRow*>(app::ChangePasswordDialog::rowName);
  ASSERT_TRUE(row);
  app::NumberInputState* boxes = row->state();
  ASSERT_TRUE(waitUntil([&] { return boxes->getFocus(0)->hasFocus(); }));
  type(QStringLiteral("1234"));
  auto* heading = dialog->findChild<QLabel*>(app::ChangePasswordDialog::headingName);
  ASSERT_EQ(heading->text(), app::ChangePasswordDialog::repeatHeading());
  type(QStringLiteral("1235"));
  auto* error = dialog->findChild<QLabel*>(app::ChangePasswordDialog::errorName);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), app::ChangePasswordDialog::mismatchError());
  EXPECT_EQ(boxes->text(), QString()) << "the refused repeat's digits stay";
  EXPECT_TRUE(boxes->getFocus(0)->hasFocus()) << "the focus left the first box";
  EXPECT_TRUE(received.isEmpty());
  type(QStringLiteral("1234"));
  EXPECT_TRUE(waitUntil([&] { return received == QStringLiteral("1234"); }));
  EXPECT_TRUE(waitUntil([&] { return !dialog || dialog->isClosing(); }));
}

TEST(LockAttemptsTest, EveryFifthWrongCodePausesTwiceAsLongAsTheLastAndARightOneStartsAgain) {
  LockAttempts attempts;
  const qint64 t0 = 1'000'000;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempts.failed(t0), 0) << i;
  EXPECT_FALSE(attempts.isPaused(t0));
  EXPECT_EQ(attempts.failed(t0), t0 + 30'000);
  EXPECT_TRUE(attempts.isPaused(t0 + 29'999));
  EXPECT_FALSE(attempts.isPaused(t0 + 30'000));
  const qint64 t1 = t0 + 40'000;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(attempts.failed(t1), 0) << i;
  EXPECT_EQ(attempts.failed(t1), t1 + 60'000);
  for (int i = 0; i < 5; ++i) attempts.failed(t1);
  EXPECT_EQ(attempts.pausedUntil(), t1 + 120'000);
  attempts.succeeded();
  EXPECT_EQ(attempts.wrongInARow(), 0);
  EXPECT_FALSE(attempts.isPaused(t1));
  for (int i = 0; i < 4; ++i) attempts.failed(t1);
  EXPECT_EQ(attempts.failed(t1), t1 + 30'000);
}

}  // namespace
