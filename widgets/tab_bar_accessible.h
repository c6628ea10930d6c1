// The tab bar as assistive technologies see it: a page-tab list whose tabs
// are page tabs that can be pressed, with focus and selection announced.
#pragma once

class TTabBar;

// Registers the factory that gives every TTabBar its interface; once is
// enough, later calls do nothing.
void InstallTabBarAccessibility();

// Tells assistive technologies that the selection moved from tab `was` to
// tab `now` (either may be -1), and that focus followed when the bar has it.
void AnnounceTabSelection(TTabBar* bar, int was, int now);
// Focus entered the bar: the current tab, or the bar without one, has it.
void AnnounceTabFocus(TTabBar* bar);
// The tabs were re-read: their interfaces are made afresh.
void AnnounceTabsChanged(TTabBar* bar);
