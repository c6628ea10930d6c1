/*
 * Gives assistive technologies an interface for TImageView. A focusable view is reported as a
 * pressable button and any other view as a graphic, and pressing is routed to the view's Activate.
 */
#include "widgets/image_view_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "widgets/image_view.h"

namespace {

// A focusable view acts on Enter like a button; any other only shows.
class TImageViewAccessible final : public QAccessibleWidget {
public:
  explicit TImageViewAccessible(TImageView* view) : QAccessibleWidget(view, QAccessible::Graphic) {}

  TImageView* View() const { return static_cast<TImageView*>(object()); }
  bool Pressable() const { return View()->focusPolicy() != Qt::NoFocus; }

  // The role follows the focus policy at the moment it is asked for.
  QAccessible::Role role() const override { return Pressable() ? QAccessible::Button : QAccessible::Graphic; }

  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // The press action is listed first, and only while the view is focusable and enabled.
    if (Pressable() && View()->isEnabled())
      names.prepend(pressAction());
    return names;
  }

  void doAction(const QString& name) override {
    if (name == pressAction() && Pressable() && View()->isEnabled())
      View()->Activate();
    else
      QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* ImageViewFactory(const QString& className, QObject* object) {
  // Any other class gets nullptr, leaving it to other factories or to Qt's defaults.
  if (className == QLatin1String("TImageView") && object && object->isWidgetType())
    return new TImageViewAccessible(static_cast<TImageView*>(object));
  return nullptr;
}

}  // namespace

void InstallImageViewAccessibility() {
  // A function-local static runs its initializer once, so installFactory runs on the first call
  // only.
  static const bool installed = (QAccessible::installFactory(ImageViewFactory), true);
  (void)installed;
}
