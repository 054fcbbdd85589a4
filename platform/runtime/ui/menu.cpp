#include "platform/runtime/ui/menu.h"

#include <utility>

#include "platform/core/error.h"

namespace lienzo::rt {

Menu::Menu(std::string name, std::string caption)
    : name_(std::move(name)), caption_(std::move(caption)) {}

MenuItem& Menu::Add(std::string name, std::string caption) {
  if (name.empty()) Raise(err::kInvalidCall, "A menu item needs a name");
  if (Find(name)) Raise(err::kInvalidCall, "Menu " + name_ + " already has an item " + name);
  MenuItem item;
  item.name = std::move(name);
  item.caption = std::move(caption);
  items_.push_back(std::move(item));
  return items_.back();
}

MenuItem* Menu::Find(std::string_view name) {
  for (MenuItem& item : items_) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

void PopupMenu(Site* site, Menu& menu) {
  if (!site) return;
  std::vector<PopupEntry> entries;
  for (const MenuItem& item : menu.items()) {
    if (!item.visible) continue;
    entries.push_back(PopupEntry{item.name, item.caption, item.enabled, item.checked});
  }
  if (entries.empty()) return;
  const std::string chosen = site->ShowPopupMenu(menu.caption(), entries);
  if (chosen.empty()) return;
  // Looked up again after the popup: its modal loop may have changed the menu.
  MenuItem* item = menu.Find(chosen);
  if (!item || !item->visible || !item->enabled || !item->Click) return;
  // A copy: Click may change the menu and so the item it runs from.
  std::function<void()> click = item->Click;
  click();
}

}  // namespace lienzo::rt
