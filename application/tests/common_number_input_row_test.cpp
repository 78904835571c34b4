// The digit boxes of the sign-in rows and the lock password: filling, focus moving as the user
// types and deletes, one submit per Enter, pastes taken apart instead of inserted, and the
// obscured look.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "app/common/widget/number_input_row.h"
#include "common_typing.h"

#include <gtest/gtest.h>

using app::NumberInputRow;
using app::NumberInputState;

namespace {

// A shown, active window holding one row over its own state.
struct RowBed {
  RowBed(int count, int fixed, const std::optional<QString>& text = std::nullopt) {
    state = new NumberInputState(count, text, &window);
    row = new NumberInputRow(count, fixed, state);
    row->setOnSubmit([this] { ++submits; });
    row->setOnComplete([this] { ++completes; });
    row->setOnPaste([this](const QString& text) { pastes << text; });
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(row);
    window.resize(600, 80);
    window.show();
    window.activateWindow();
    ok = QTest::qWaitForWindowActive(&window);
  }
  QLineEdit* box(int i) const { return state->getController(i); }
  int focused() const {
    for (int i = 0; i < state->count(); ++i)
      if (box(i)->hasFocus()) return i;
    return -1;
  }
  void focus(int i) {
    box(i)->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();  // the focus rule selects the box's text afterwards
  }

  QWidget window;
  NumberInputState* state;
  NumberInputRow* row;
  int submits = 0;
  int completes = 0;
  QStringList pastes;
  bool ok = false;
};

}  // namespace

TEST(NumberInputRow, PasteYieldsTheMobileNumberOrASixCharacterCode) {
  struct Case {
    const char* clipboard;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"09121112233", QStringLiteral("09121112233")},
      {"۰۹۱۲۱۱۱۲۲۳۳", QStringLiteral("09121112233")},
      {"+989121112233", QStringLiteral("09121112233")},
      {"00989121112233", QStringLiteral("09121112233")},
      {"9121112233", QStringLiteral("09121112233")},
      {"09121112233\n", QStringLiteral("09121112233")},
      {"123456", QStringLiteral("123456")},
      {"۱۲۳۴۵۶", QStringLiteral("123456")},
      {"12345", std::nullopt},
      {"1234567", std::nullopt},
      {"12a456", std::nullopt},
      {"0912 111 2233", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberInputRow::pasteResult(QString::fromUtf8(c.clipboard)), c.expected) << c.clipboard;
}

TEST(NumberInputRow, StateFillsBoxesUpToItsCount) {
  NumberInputState six(6, QStringLiteral("12345678"));
  EXPECT_EQ(six.text(), "123456");
  for (int i = 0; i < 6; ++i) {
    ASSERT_NE(six.getController(i), nullptr);
    EXPECT_EQ(six.getController(i)->text(), QString::number(i + 1));
    EXPECT_FALSE(six.getController(i)->hasSelectedText());
  }
  EXPECT_EQ(six.getController(6), nullptr);
  EXPECT_EQ(six.getFocus(6), nullptr);

  NumberInputState partly(4, QStringLiteral("7"));
  EXPECT_EQ(partly.text(), "7") << "empty boxes add nothing";
  partly.fill(QStringLiteral("12"));
  partly.fill(std::nullopt);
  EXPECT_EQ(partly.text(), "");
}

TEST(NumberInputRow, TypingMovesBoxByBoxAndTheLastBoxCompletes) {
  RowBed bed(11, 2, QStringLiteral("09"));
  ASSERT_TRUE(bed.ok);
  EXPECT_FALSE(bed.box(0)->isEnabled());
  EXPECT_FALSE(bed.box(1)->isEnabled());
  bed.focus(2);
  const QString digits = QStringLiteral("123456789");
  for (int i = 0; i < digits.size(); ++i) {
    ASSERT_EQ(bed.focused(), 2 + i);
    EXPECT_EQ(bed.completes, 0);
    app::testing::typeText(bed.box(2 + i), digits.mid(i, 1));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(bed.focused(), 10) << "the last box keeps the focus";
  EXPECT_EQ(bed.completes, 1);
  EXPECT_EQ(bed.state->text(), "09123456789");

  // A focused box has its character selected, so the next one typed replaces it, even the same.
  bed.focus(4);
  EXPECT_EQ(bed.box(4)->selectedText(), "3");
  app::testing::typeText(bed.box(4), QStringLiteral("3"));
  EXPECT_EQ(bed.focused(), 5);
  EXPECT_EQ(bed.state->text(), "09123456789");
}

// A click in the fifth box of an empty mobile number types from the first empty box; a click
// in a box already filled, or in the first empty one, stays where it was clicked.
TEST(NumberInputRow, AClickPastAnEmptyBoxTypesFromTheFirstEmptyBox) {
  RowBed bed(11, 2, QStringLiteral("09"));
  ASSERT_TRUE(bed.ok);
  QTest::mouseClick(bed.box(4), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_EQ(bed.focused(), 2) << "the click typed from a box with empty ones before it";
  const QString digits = QStringLiteral("123456789");
  for (int i = 0; i < digits.size(); ++i) {
    app::testing::typeText(QApplication::focusWidget(), digits.mid(i, 1));
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(bed.state->text(), "09123456789");
  EXPECT_EQ(bed.completes, 1);

  QTest::mouseClick(bed.box(6), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(bed.focused(), 6);
  EXPECT_EQ(bed.box(6)->selectedText(), "5");
}

TEST(NumberInputRow, ADigitsOnlyRowTakesTheThreeDigitKindsAndDropsEverythingElse) {
  RowBed bed(6, 0);
  ASSERT_TRUE(bed.ok);
  bed.row->setDigitsOnly(true);
  bed.focus(0);
  // Refused where typed: the box stays empty and keeps the focus, whatever was selected.
  for (const QString& typed : {QStringLiteral("a"), QStringLiteral("-"), QStringLiteral(" "), QStringLiteral("\u0628"),
                               QStringLiteral("+"), QStringLiteral("\u0967")}) {
    app::testing::typeText(bed.box(0), typed);
    EXPECT_EQ(bed.box(0)->text(), "") << typed.toStdString();
    EXPECT_EQ(bed.focused(), 0) << typed.toStdString();
  }
  // ASCII, Persian and Arabic-Indic digits go in and move on.
  app::testing::typeText(bed.box(0), QStringLiteral("7"));
  app::testing::typeText(bed.box(1), QStringLiteral("\u06F8"));
  app::testing::typeText(bed.box(2), QStringLiteral("\u0669"));
  EXPECT_EQ(bed.state->text(), QStringLiteral("7\u06F8\u0669"));
  EXPECT_EQ(bed.focused(), 3);
  // A letter typed over a selected digit leaves the digit and the focus where they are.
  bed.focus(1);
  app::testing::typeText(bed.box(1), QStringLiteral("x"));
  EXPECT_EQ(bed.box(1)->text(), QStringLiteral("\u06F8"));
  EXPECT_EQ(bed.focused(), 1);
  EXPECT_EQ(bed.completes, 0);

  // Without the rule (the lock password's row) any character goes in.
  RowBed free(4, 0);
  ASSERT_TRUE(free.ok);
  free.focus(0);
  app::testing::typeText(free.box(0), QStringLiteral("a"));
  EXPECT_EQ(free.state->text(), "a");
}

TEST(NumberInputRow, BackspaceGoesBackButNeverIntoAFixedBox) {
  RowBed code(6, 0, QStringLiteral("123"));
  ASSERT_TRUE(code.ok);
  code.focus(3);
  QTest::keyClick(code.box(3), Qt::Key_Backspace);
  EXPECT_EQ(code.focused(), 2);
  QCoreApplication::processEvents();
  QTest::keyClick(code.box(2), Qt::Key_Backspace);
  EXPECT_EQ(code.state->text(), "12") << "the box's own character is deleted as well";
  EXPECT_EQ(code.focused(), 1);

  RowBed mobile(11, 2, QStringLiteral("091"));
  ASSERT_TRUE(mobile.ok);
  mobile.focus(2);
  QTest::keyClick(mobile.box(2), Qt::Key_Backspace);
  EXPECT_EQ(mobile.focused(), 2);
  EXPECT_EQ(mobile.state->text(), "09");
}

TEST(NumberInputRow, EnterSubmitsOncePerPressAndOnlyInTheLastBox) {
  RowBed bed(6, 0, QStringLiteral("123456"));
  ASSERT_TRUE(bed.ok);
  bed.focus(2);
  QTest::keyClick(bed.box(2), Qt::Key_Return);
  EXPECT_EQ(bed.submits, 0);
  bed.focus(5);
  QTest::keyClick(bed.box(5), Qt::Key_Return);  // press and release
  EXPECT_EQ(bed.submits, 1);
  QTest::keyClick(bed.box(5), Qt::Key_Enter);
  EXPECT_EQ(bed.submits, 2);
  EXPECT_EQ(bed.completes, 0) << "a submit is no completion";
}

TEST(NumberInputRow, APasteInsertsNothingAndHandsOverWhatItYields) {
  RowBed bed(11, 2, QStringLiteral("09"));
  ASSERT_TRUE(bed.ok);
  bed.focus(3);
  QGuiApplication::clipboard()->setText(QStringLiteral("+989121112233"));
  QTest::keySequence(bed.box(3), QKeySequence::Paste);
  EXPECT_EQ(bed.pastes, QStringList{QStringLiteral("09121112233")});
  EXPECT_EQ(bed.state->text(), "09");

  QGuiApplication::clipboard()->setText(QStringLiteral("12a456"));
  QTest::keySequence(bed.box(3), QKeySequence::Paste);
  EXPECT_EQ(bed.pastes.size(), 1);
  EXPECT_EQ(bed.state->text(), "09");
}

TEST(NumberInputRow, ObscuredBoxesShowADotAndKeepTheDigits) {
  RowBed bed(4, 0, QStringLiteral("1234"));
  ASSERT_TRUE(bed.ok);
  bed.window.setFocus();
  const auto look = [&](int i) { return bed.box(i)->grab().toImage(); };
  EXPECT_NE(look(0), look(1));
  bed.row->setObscure(true);
  EXPECT_EQ(look(0), look(1)) << "every obscured digit looks the same";
  EXPECT_EQ(bed.state->text(), "1234");
  const QImage dot = look(0);
  bed.state->fill(std::nullopt);
  EXPECT_NE(look(0), dot) << "an empty box shows no dot";
}
