/*
 * Draws a picture inside the widget and turns left clicks, Enter and Space into the Click signal.
 * The picture is either fitted proportionally or, when pixel-true, drawn at a whole multiple, with
 * optional zoom, drag-panning and an 8-pixel grid. PictureRect alone works out the target
 * rectangle; paintEvent draws into it, and the setters only store state and call update. Sibling
 * views that take focus form a row: focusInEvent keeps only the last-focused one in the Tab chain,
 * and keyPressEvent moves focus along the row.
 */
#include "widgets/image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

#include "widgets/image_view_accessible.h"

TImageView::TImageView(bool smooth, QWidget* parent) : QWidget(parent), FSmooth(smooth) {
  // The view paints only its picture; the panel behind shows around it.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Every view calls this, but only the first call registers the accessibility factory.
  InstallImageViewAccessibility();
}

void TImageView::SetPicture(QImage picture) {
  FPicture = std::move(picture);
  update();
}

void TImageView::SetPixelTrue(bool on) {
  FPixelTrue = on;
  update();
}

void TImageView::SetZoom(int zoom) {
  // A negative zoom becomes 0, meaning fit, and each zoom change re-centres on the middle of the
  // picture.
  FZoom = std::max(0, zoom);
  FCentre = {-1, -1};
  update();
}

void TImageView::SetGrid(bool on) {
  FGrid = on;
  update();
}

QRect TImageView::PictureRect() const {
  if (FPicture.isNull() || width() <= 0 || height() <= 0)
    return {};
  // The fit factor; for example, a 256x192 picture in a 600x400 view gives min(2.34, 2.08) = 2.08.
  const double scale = std::min(double(width()) / FPicture.width(), double(height()) / FPicture.height());
  // Pixel-true without zoom uses the whole part of the fit factor, 2 in that example; 0 selects
  // the proportional path.
  const int whole = FPixelTrue ? (FZoom > 0 ? FZoom : int(scale)) : 0;
  // A fit multiple of 1 falls through to the proportional fit below, but a zoom that has been set
  // is used even at 1.
  if (whole >= 2 || (FPixelTrue && FZoom > 0)) {
    const QPointF centre = FCentre.x() < 0 ? QPointF(FPicture.width() / 2.0, FPicture.height() / 2.0) : FCentre;
    const QSize size = FPicture.size() * whole;
    // When zoomed, the centre point lands in the middle of the view: zoom 3 about (128, 96) in
    // 600x400 puts a 768x576 picture at (-84, -88). Unzoomed, 256x192 at a multiple of 2 lands at
    // (44, 8).
    const QPoint at = FZoom > 0 ? QPoint(int(std::lround(width() / 2.0 - centre.x() * whole)),
                                         int(std::lround(height() / 2.0 - centre.y() * whole)))
                                : QPoint((width() - size.width()) / 2, (height() - size.height()) / 2);
    return {at, size};
  }
  // Proportional fit, at least one pixel each way: a factor of 2.08 gives 533x400 at (33, 0).
  const int w = std::max(1, int(std::lround(FPicture.width() * scale)));
  const int h = std::max(1, int(std::lround(FPicture.height() * scale)));
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void TImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect target = PictureRect();
  if (!target.isEmpty()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FSmooth);
    painter.drawImage(target, FPicture);
  }
  if (FGrid && FPixelTrue && !target.isEmpty()) {
    painter.setPen(QColor(255, 255, 255, 96));
    // The number of view pixels per 8 picture pixels, 16 at a multiple of 2; rows reuse the same
    // step because both axes share one multiple.
    const double step = target.width() * 8.0 / FPicture.width();
    for (int i = 0; i <= FPicture.width() / 8; ++i) {
      const int x = target.left() + int(std::lround(i * step));
      painter.drawLine(x, target.top(), x, target.bottom());
    }
    for (int i = 0; i <= FPicture.height() / 8; ++i) {
      const int y = target.top() + int(std::lround(i * step));
      painter.drawLine(target.left(), y, target.right(), y);
    }
  }
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame is drawn one pixel inside the edge.
    focus.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

void TImageView::Activate() { emit Click(this); }

void TImageView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    event->accept();
    Activate();
    return;
  }
  // Other keys go to QWidget, which passes them on to the parent.
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home && key != Qt::Key_End) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  const QList<TImageView*> row = Row();
  // A view with NoFocus, or a disabled one, is not in its own row, so it ignores these keys.
  const qsizetype at = row.indexOf(this);
  if (at < 0)
    return;
  qsizetype next = at;
  switch (key) {
  // Moves stop at the ends of the row rather than wrapping around.
  case Qt::Key_Left: next = std::max<qsizetype>(at - 1, 0); break;
  case Qt::Key_Right: next = std::min<qsizetype>(at + 1, row.size() - 1); break;
  case Qt::Key_Home: next = 0; break;
  default: next = row.size() - 1; break;
  }
  row[next]->setFocus(Qt::TabFocusReason);
}

QList<TImageView*> TImageView::Row() const {
  QList<TImageView*> row;
  if (parentWidget())
    for (TImageView* view : parentWidget()->findChildren<TImageView*>(Qt::FindDirectChildrenOnly))
      if (view->focusPolicy() != Qt::NoFocus && view->isEnabled())
        row.append(view);
  return row;
}

void TImageView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
  // The row is one stop of the Tab chain: the view that last had focus.
  if (focusPolicy() != Qt::NoFocus)
    for (TImageView* view : Row())
      view->setFocusPolicy(view == this ? Qt::StrongFocus : Qt::ClickFocus);
  // A view scrolled out of sight comes back into it when it takes focus.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(up)) {
      area->ensureWidgetVisible(this, 0, 0);
      break;
    }
}

void TImageView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TImageView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit MouseEnter(this);
}

void TImageView::mousePressEvent(QMouseEvent* event) {
  // Only a left press arms a click or a drag; FLast is the starting point for the drag delta.
  FPressed = event->button() == Qt::LeftButton;
  FLast = event->position();
  event->accept();
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a press and a release over the view, as with buttons.
  const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  FPressed = false;
  event->accept();
  if (click)
    emit Click(this);
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!FPressed || !FPixelTrue || FZoom <= 0 || FPicture.isNull()) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  // A drag moves the zoomed picture with the pointer.
  const QPointF centre = FCentre.x() < 0 ? QPointF(FPicture.width() / 2.0, FPicture.height() / 2.0) : FCentre;
  // The pointer's movement is converted to picture pixels: 30 px right at zoom 3 moves the centre
  // 10 picture pixels left, so the picture follows the pointer.
  const QPointF moved = centre - (event->position() - FLast) / FZoom;
  // Clamped so that the centre stays on the picture.
  FCentre = {std::clamp(moved.x(), 0.0, double(FPicture.width())),
             std::clamp(moved.y(), 0.0, double(FPicture.height()))};
  FLast = event->position();
  update();
}
