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

  // Pixel-true views draw their picture at a whole multiple of its size
  // whenever twice it fits (else as large as fits); a zoom of 1 or more draws
  // it at that multiple about ZoomCentre(), dragged to move; 0 fits.
  void SetPixelTrue(bool on);
  void SetZoom(int zoom);
  int Zoom() const { return FZoom; }
  QPointF ZoomCentre() const { return FCentre; }
  // Lines between the 8 x 8 cells of the picture.
  void SetGrid(bool on);
  bool Grid() const { return FGrid; }

  // Where the picture lands inside the view (it may reach beyond the view
  // when zoomed); empty when nothing fits.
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
  void mouseMoveEvent(QMouseEvent* event) override;

private:
  // The focusable views beside this one, in their parent's order.
  QList<TImageView*> Row() const;

  QImage FPicture;
  bool FSmooth;
  bool FPressed = false;
  bool FPixelTrue = false;
  bool FGrid = false;
  int FZoom = 0;
  QPointF FCentre{-1, -1};  // in picture pixels; negative: the picture's centre
  QPointF FLast;
};
