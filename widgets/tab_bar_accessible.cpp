/*
 * Qt's accessibility layer sees each TTabBar as a page-tab list through a factory, and this code
 * supplies the tab children, built only when first asked for, plus the events that keep assistive
 * technologies up to date. The bar's interface keeps a map from tab index to registry id, so
 * repeated queries return the same tab object until Forget deletes them. The announce functions do
 * nothing unless accessibility is active. InstallTabBarAccessibility must run before a bar's
 * interface is first queried, or that bar gets the generic widget interface.
 */
#include "widgets/tab_bar_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <map>

#include "widgets/tab_bar.h"

namespace {

class TTabBarAccessible;

// One tab: never owned by a widget, so it lives in the bar's interface and
// answers for its index as long as the bar has that many tabs.
class TTabAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  TTabAccessible(TTabBar* bar, int index) : FBar(bar), FIndex(index) {}

  // Only the upper bound is checked, because tabs are made only for indexes from 0 up; the
  // QPointer turns null when the bar is destroyed, so the tab then reports invalid instead of
  // dangling.
  bool isValid() const override { return FBar && FIndex < FBar->TabCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FBar ? FBar->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FBar.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::PageTab; }

  QString text(QAccessible::Text kind) const override {
    // The caption is the name even where the bar draws only the icon.
    if (!isValid() || kind != QAccessible::Name)
      return {};
    return FBar->Tabs()->Strings(FIndex);
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid())
      return {};
    // TabRect is in bar coordinates, so only the corner is mapped: a tab at (40, 0) in a bar
    // placed at screen (100, 200) reports (140, 200) with the same size.
    const QRect local = FBar->TabRect(FIndex);
    return QRect(FBar->mapToGlobal(local.topLeft()), local.size());
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    // A tab counts as enabled only if both the bar and the tab itself are enabled.
    const bool enabled = FBar->isEnabled() && FBar->TabEnabled(FIndex);
    s.disabled = !enabled;
    s.selectable = enabled;
    s.focusable = enabled && FBar->focusPolicy() != Qt::NoFocus;
    s.selected = FIndex == FBar->TabIndex();
    // Keyboard focus belongs to the bar as a whole, so only its selected tab claims it.
    s.focused = s.selected && FBar->hasFocus();
    s.invisible = !FBar->isVisible();
    s.offscreen = !FBar->isVisible();
    return s;
  }

  // The press action is the only extra interface offered.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    return isValid() && state().selectable ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    // The selectable state is checked again here because it may have changed since actionNames was
    // read.
    if (name == pressAction() && isValid() && state().selectable)
      FBar->SetTabIndex(FIndex);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QPointer<TTabBar> FBar;
  int FIndex;
};

class TTabBarAccessible final : public QAccessibleWidget {
public:
  explicit TTabBarAccessible(TTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
  ~TTabBarAccessible() override { Forget(); }

  TTabBar* Bar() const { return static_cast<TTabBar*>(object()); }

  int childCount() const override { return Bar()->TabCount(); }

  QAccessibleInterface* child(int index) const override {
    // Out-of-range indexes, including the -1 passed for no selection or a miss in childAt, give
    // null, and callers skip on null.
    if (index < 0 || index >= childCount())
      return nullptr;
    auto found = FTabs.find(index);
    if (found == FTabs.end()) {
      // The registry owns the interface and hands out its id to the bridge.
      auto* tab = new TTabAccessible(Bar(), index);
      // The registry takes ownership of the new tab; only its id is cached.
      found = FTabs.emplace(index, QAccessible::registerAccessibleInterface(tab)).first;
    }
    return QAccessible::accessibleInterface(found->second);
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    // Only tabs built so far are in the map, so a tab never handed out is not found and gives -1.
    for (const auto& [index, id] : FTabs)
      if (QAccessible::accessibleInterface(id) == child)
        return index;
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override {
    // x and y are screen coordinates; TabAt then gives -1 between or beyond the tabs, and child
    // turns that into null.
    const QPoint local = Bar()->mapFromGlobal(QPoint(x, y));
    if (!Bar()->rect().contains(local))
      return nullptr;
    return child(Bar()->TabAt(local.x()));
  }

  QAccessibleInterface* focusChild() const override { return Bar()->hasFocus() ? child(Bar()->TabIndex()) : nullptr; }

  // Tabs come and go with the list: their interfaces go with them.
  void Forget() const {
    // Deleting each id destroys that tab's interface; the emptied map then lets child register
    // fresh ones for the new tab list.
    for (const auto& [index, id] : FTabs)
      QAccessible::deleteAccessibleInterface(id);
    FTabs.clear();
  }

private:
  // Mutable because the const child and Forget both change the cache.
  mutable std::map<int, QAccessible::Id> FTabs;
};

QAccessibleInterface* TabBarFactory(const QString& className, QObject* object) {
  // Only an exact class-name match is served; any other name returns null so other factories can
  // answer.
  if (className == QLatin1String("TTabBar") && object && object->isWidgetType())
    return new TTabBarAccessible(static_cast<TTabBar*>(object));
  return nullptr;
}

// The bar's interface only when something listens: asking for it earlier
// would build interfaces nobody reads.
TTabBarAccessible* Interface(TTabBar* bar) {
  if (!QAccessible::isActive())
    return nullptr;
  return dynamic_cast<TTabBarAccessible*>(QAccessible::queryAccessibleInterface(bar));
}

}  // namespace

void InstallTabBarAccessibility() {
  // The function-local static runs installFactory just once, even if several threads call this at
  // the same time.
  static const bool installed = (QAccessible::installFactory(TabBarFactory), true);
  (void)installed;
}

void AnnounceTabSelection(TTabBar* bar, int was, int now) {
  TTabBarAccessible* iface = Interface(bar);
  if (!iface)
    return;
  QAccessible::State selected;
  selected.selected = true;
  // The old tab's selected flag is the one that changed; a -1 index gives no tab and no event.
  if (QAccessibleInterface* old = iface->child(was)) {
    QAccessibleStateChangeEvent change(old, selected);
    QAccessible::updateAccessibility(&change);
  }
  if (QAccessibleInterface* tab = iface->child(now)) {
    QAccessibleStateChangeEvent change(tab, selected);
    QAccessible::updateAccessibility(&change);
    QAccessibleEvent selection(tab, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // Focus is reported as moving only when the bar holds it.
    if (bar->hasFocus()) {
      QAccessibleEvent focus(tab, QAccessible::Focus);
      QAccessible::updateAccessibility(&focus);
    }
  }
}

void AnnounceTabFocus(TTabBar* bar) {
  TTabBarAccessible* iface = Interface(bar);
  if (!iface)
    return;
  QAccessibleInterface* tab = iface->child(bar->TabIndex());
  // Without a current tab the bar itself is reported as focused.
  QAccessibleEvent focus(tab ? tab : iface, QAccessible::Focus);
  QAccessible::updateAccessibility(&focus);
}

void AnnounceTabsChanged(TTabBar* bar) {
  TTabBarAccessible* iface = Interface(bar);
  if (!iface)
    return;
  // The old interfaces must be gone before the reorder event, so clients that query again get the
  // new tabs.
  iface->Forget();
  QAccessibleEvent reorder(iface, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&reorder);
}
