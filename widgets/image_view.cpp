#include "widgets/image_view.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TImageView::TImageView(bool smooth, QWidget* parent) : QWidget(parent), FSmooth(smooth) {
  // The view paints only its picture; the panel behind shows around it.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImageView::SetPicture(QImage picture) {
  FPicture = std::move(picture);
  update();
}

QRect TImageView::PictureRect() const {
  if (FPicture.isNull() || width() <= 0 || height() <= 0)
    return {};
  const double scale = std::min(double(width()) / FPicture.width(), double(height()) / FPicture.height());
  const int w = std::max(1, int(std::lround(FPicture.width() * scale)));
  const int h = std::max(1, int(std::lround(FPicture.height() * scale)));
  return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void TImageView::paintEvent(QPaintEvent*) {
  const QRect target = PictureRect();
  if (target.isEmpty())
    return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, FSmooth);
  painter.drawImage(target, FPicture);
}

void TImageView::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  emit MouseEnter(this);
}

void TImageView::mousePressEvent(QMouseEvent* event) {
  FPressed = event->button() == Qt::LeftButton;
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
