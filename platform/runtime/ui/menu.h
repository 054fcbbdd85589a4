#pragma once
// Menus and the popup menu of a control.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/site.h"

namespace lienzo::rt {

struct MenuItem {
  std::string name;
  std::string caption;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::function<void()> Click;
};

class Menu {
 public:
  explicit Menu(std::string name, std::string caption);

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }

  // Appends an item; the popup lists items in the order they were added. Item
  // names are unique within a menu (a repeated or empty name raises error 5).
  // The reference stays valid until the next Add.
  MenuItem& Add(std::string name, std::string caption);
  std::vector<MenuItem>& items() { return items_; }
  const std::vector<MenuItem>& items() const { return items_; }
  // The item with exactly this name (names are case-sensitive), or nullptr.
  MenuItem* Find(std::string_view name);

 private:
  std::string name_;
  std::string caption_;
  std::vector<MenuItem> items_;
};

// Shows the visible items, in order, through site->ShowPopupMenu at the
// pointer. When the site answers with the name of a visible, enabled item, that
// item's Click runs after the popup has returned; an empty answer, a name that
// matches no such item, or no site does nothing; with no visible item nothing
// is shown. A failure inside Click goes to the caller.
void PopupMenu(Site* site, Menu& menu);

}  // namespace lienzo::rt
