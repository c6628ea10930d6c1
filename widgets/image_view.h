// A picture view: shows its picture centred at the largest size that keeps
// its proportions, and reports the mouse entering it and clicks on it.
#pragma once

#include <QImage>
#include <QWidget>

class TImageView : public QWidget {
  Q_OBJECT

public:
  // Smoothing suits photographs; without it every source pixel stays a
  // sharp block, as a Spectrum screen must.
  explicit TImageView(bool smooth, QWidget* parent = nullptr);

  const QImage& Picture() const { return FPicture; }
  // Takes the picture (any size) and repaints.
  void SetPicture(QImage picture);
  bool Smooth() const { return FSmooth; }

  // Where the picture lands inside the view; empty when nothing fits.
  QRect PictureRect() const;

  // What a click does: emits Click. A view given keyboard focus runs it on
  // Enter and Space too; the arrows, Home and End move among the focusable
  // views that share its parent, as along a strip, and of these only the
  // one that last had focus stays in the Tab chain.
  void Activate();

signals:
  void MouseEnter(TImageView* sender);
  void Click(TImageView* sender);

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // The focusable views beside this one, in their parent's order.
  QList<TImageView*> Row() const;

  QImage FPicture;
  bool FSmooth;
  bool FPressed = false;
};
