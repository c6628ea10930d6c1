// The picture view's keyboard and assistive-technology faces: a row of
// focusable views works as a strip of buttons.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <vector>

#include "widgets/image_view.h"

namespace {

// A window with a scrolling row of `count` focusable views, 100 pixels each,
// 300 pixels of it in sight, and a plain view outside the row.
class ImageViewRow : public ::testing::Test {
protected:
  // Builds the window: a 300 × 100 scroll area holding a row of Count views, and FPlain below it
  // at y 100.
  void SetUp() override {
    FArea = new QScrollArea(&FWindow);
    FArea->setGeometry(0, 0, 300, 100);
    auto* strip = new QWidget;
    // The strip is Count × 100 = 600 pixels wide in a 300-pixel area, so it scrolls horizontally.
    strip->setFixedSize(Count * 100, 100);
    for (int i = 0; i < Count; ++i) {
      // Views made with true form the row; FPlain, made with false, is expected to take no focus
      // and to act as a plain picture.
      auto* view = new TImageView(true, strip);
      view->setGeometry(i * 100, 0, 100, 100);
      // Only the first view starts in the tab chain; the others take focus by click alone.
      view->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
      FViews.push_back(view);
    }
    FArea->setWidget(strip);
    FPlain = new TImageView(false, &FWindow);
    FPlain->setGeometry(0, 100, 100, 100);
    FWindow.resize(300, 200);
    FWindow.show();
    FWindow.activateWindow();
    // Focus calls and key clicks only work in an active window, so every test waits for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
  }

  // Index of the row view holding focus, or -1 when none does.
  int Focused() const {
    for (int i = 0; i < Count; ++i)
      if (FViews[std::size_t(i)]->hasFocus())
        return i;
    return -1;
  }

  static constexpr int Count = 6;
  QWidget FWindow;
  QScrollArea* FArea = nullptr;
  std::vector<TImageView*> FViews;
  TImageView* FPlain = nullptr;
};

}  // namespace

TEST_F(ImageViewRow, EnterAndSpaceActivateTheFocusedView) {
  // Return, Enter and Space each must emit exactly one Click carrying the view itself.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    QSignalSpy clicks(FViews[2], &TImageView::Click);
    QTest::keyClick(FViews[2], key);
    ASSERT_EQ(clicks.count(), 1) << key;
    EXPECT_EQ(clicks.front().front().value<TImageView*>(), FViews[2]);
  }
  QSignalSpy clicks(FViews[2], &TImageView::Click);
  // Any other key emits no Click.
  QTest::keyClick(FViews[2], Qt::Key_A);
  EXPECT_EQ(clicks.count(), 0);
}

TEST_F(ImageViewRow, ArrowsHomeAndEndWalkTheRowAndScrollItIntoSight) {
  FViews[0]->setFocus();
  ASSERT_EQ(Focused(), 0);
  // Left on the first view and Right on the last view leave the focus where it is.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
  EXPECT_EQ(Focused(), 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(Focused(), 1);
  // End moves to the last view and scrolls the area to its far end.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  EXPECT_EQ(Focused(), Count - 1);
  // The last view is in sight now.
  EXPECT_EQ(FArea->horizontalScrollBar()->value(), FArea->horizontalScrollBar()->maximum());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(Focused(), Count - 1);
  // Home returns to the first view and scrolls back to 0.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
  EXPECT_EQ(Focused(), 0);
  EXPECT_EQ(FArea->horizontalScrollBar()->value(), 0);
  // A view without focus is no part of the row.
  EXPECT_FALSE(FPlain->hasFocus());
}

TEST_F(ImageViewRow, OnlyTheViewLastFocusedStaysInTheTabChain) {
  // Focusing a view gives it StrongFocus and every other view in the row ClickFocus, so Tab
  // reaches the row through one view only.
  FViews[3]->setFocus();
  for (int i = 0; i < Count; ++i)
    EXPECT_EQ(FViews[std::size_t(i)]->focusPolicy(), i == 3 ? Qt::StrongFocus : Qt::ClickFocus) << i;
  // The plain view never takes focus.
  EXPECT_EQ(FPlain->focusPolicy(), Qt::NoFocus);
}

TEST_F(ImageViewRow, FocusedViewDrawsTheStylesFocusFrame) {
  QImage before(100, 100, QImage::Format_ARGB32);
  before.fill(Qt::black);
  QImage after = before;
  // Rendered before focus, for comparison with the rendering after it.
  FViews[1]->render(&before);
  // The style draws focus frames once the keyboard has moved the focus.
  FWindow.setAttribute(Qt::WA_KeyboardFocusChange);
  FViews[1]->setFocus(Qt::TabFocusReason);
  FViews[1]->render(&after);
  EXPECT_NE(before, after);
}

TEST_F(ImageViewRow, AccessibleAsPressableButtonsOrPlainPictures) {
  FViews[1]->setAccessibleName(QStringLiteral("Cat"));
  // A view in the row is reported as a button with its accessible name.
  QAccessibleInterface* thumb = QAccessible::queryAccessibleInterface(FViews[1]);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->role(), QAccessible::Button);
  EXPECT_EQ(thumb->text(QAccessible::Name), QStringLiteral("Cat"));
  ASSERT_NE(thumb->actionInterface(), nullptr);
  EXPECT_TRUE(thumb->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  QSignalSpy clicks(FViews[1], &TImageView::Click);
  // The press action emits Click, just as a mouse click would.
  thumb->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(clicks.count(), 1);

  QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(FPlain);
  // A plain view is reported as a graphic.
  EXPECT_EQ(plain->role(), QAccessible::Graphic);
  QSignalSpy none(FPlain, &TImageView::Click);
  plain->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  // A plain view offers no press action, and asking for one anyway emits nothing.
  EXPECT_FALSE(plain->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  EXPECT_EQ(none.count(), 0);
}
