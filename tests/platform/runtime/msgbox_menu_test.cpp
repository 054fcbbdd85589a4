/*
 * Runs message boxes and popup menus against a recording site, which stores what it was asked to
 * show and returns an answer set beforehand. Text, title and style of a box have to reach the site
 * unchanged. For a popup the site answers with an item name, and PopupMenu runs the Click of that
 * item once the popup is over, provided the item is visible and enabled. Without a site a box
 * answers OK and a popup does nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/runtime/ui/menu.h"
#include "platform/runtime/ui/msgbox.h"
#include "tests/support/recording_site.h"

namespace lienzo::rt {
namespace {

using lienzo::testing::RecordingSite;

TEST(MsgBox, TitleAndStylePassThrough) {
  struct Case {
    std::string title;
    int32_t style;
    std::string shownTitle;
  };
  const Case cases[] = {
      {"Marco Foto", vbInformation, "Marco Foto"},
      {"Translation class error", vbOKOnly, "Translation class error"},
      {"clsTrans:TransImage()", vbCritical, "clsTrans:TransImage()"},
      {"Marco Foto", 4 + 32, "Marco Foto"},  // not ours to interpret: the site gets it as is
  };
  RecordingSite site;
  // Set here and expected back from MsgBox below, which shows that the site's answer is handed on
  // as it is.
  site.boxAnswer = 7;
  for (const auto& c : cases) {
    EXPECT_EQ(MsgBox(&site, "hola", c.style, c.title), 7);
  }
  // Fatal, since the loop below indexes the recorded boxes by the position of the cases.
  ASSERT_EQ(site.boxes.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(site.boxes[i].text, "hola");
    EXPECT_EQ(site.boxes[i].title, cases[i].shownTitle);
    EXPECT_EQ(site.boxes[i].style, cases[i].style);
  }
}

TEST(MsgBox, WithoutASiteNothingShowsAndOkComesBack) {
  EXPECT_EQ(MsgBox(nullptr, "nadie", vbCritical, "Marco Foto"), vbOK);
}

class PopupMenuTest : public ::testing::Test {
 protected:
  Menu menu{"menuContextual", "Transformar"};
  std::vector<std::string> clicks;
  RecordingSite site;

  void SetUp() override {
    for (const char* name : {"r90", "r180", "r270", "horizontal", "vertical"}) {
      menu.Add(name, std::string("item ") + name);
    }
    for (MenuItem& item : menu.items()) {
      // The name is captured by value, so the handler does not depend on the item it is stored in.
      item.Click = [this, n = item.name] {
        // The popup is closed by the time a click runs.
        EXPECT_EQ(site.popups.size(), 1u);
        clicks.push_back(n);
      };
    }
  }
};

TEST_F(PopupMenuTest, ListsVisibleItemsInOrderAndClicksAfterThePopup) {
  // Hiding and disabling differ: the hidden r180 is left out, so four of five items are listed,
  // while the disabled r270 is listed with its flag off.
  menu.Find("r180")->visible = false;
  menu.Find("r270")->enabled = false;
  menu.Find("vertical")->checked = true;
  bool popupOpen = false;
  site.duringPopup = [&] {
    popupOpen = true;
    EXPECT_TRUE(clicks.empty());
  };
  site.popupChoice = "horizontal";
  PopupMenu(&site, menu);
  EXPECT_TRUE(popupOpen);

  ASSERT_EQ(site.popups.size(), 1u);
  EXPECT_EQ(site.popups[0].caption, "Transformar");
  const auto& items = site.popups[0].items;
  ASSERT_EQ(items.size(), 4u);
  const char* names[] = {"r90", "r270", "horizontal", "vertical"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].name, names[i]);
  EXPECT_EQ(items[0].caption, "item r90");
  EXPECT_FALSE(items[1].enabled);
  EXPECT_TRUE(items[2].enabled);
  EXPECT_TRUE(items[3].checked);
  EXPECT_FALSE(items[0].checked);
  EXPECT_EQ(clicks, std::vector<std::string>{"horizontal"});
}

TEST_F(PopupMenuTest, AnswersThatNameNoUsableItemDoNothing) {
  menu.Find("r270")->enabled = false;
  menu.Find("r180")->visible = false;
  // In turn: an empty answer, a disabled item, a hidden item, an unknown name, a name in the wrong
  // case, and the name of the menu itself.
  for (const char* answer : {"", "r270", "r180", "nothing", "R90", "menuContextual"}) {
    // Emptied in each round, so that the count of one below belongs to this answer alone.
    site.popups.clear();
    site.popupChoice = answer;
    PopupMenu(&site, menu);
    EXPECT_EQ(site.popups.size(), 1u);
    EXPECT_TRUE(clicks.empty()) << "answer '" << answer << "'";
  }
  PopupMenu(nullptr, menu);
  EXPECT_TRUE(clicks.empty());

  // With every item hidden there is nothing to show at all.
  for (MenuItem& item : menu.items()) item.visible = false;
  site.popups.clear();
  site.popupChoice = "r90";
  PopupMenu(&site, menu);
  EXPECT_TRUE(site.popups.empty());
  EXPECT_TRUE(clicks.empty());
}

TEST_F(PopupMenuTest, AClickMayChangeTheMenuItRunsFrom) {
  menu.Find("r90")->Click = [this] {
    menu.items().clear();  // the item, and its Click, are gone while it runs
    // Reads the captured fixture pointer after the item is destroyed, so PopupMenu must not run
    // the Click stored in the item itself.
    clicks.push_back("r90");
  };
  site.popupChoice = "r90";
  PopupMenu(&site, menu);
  EXPECT_EQ(clicks, std::vector<std::string>{"r90"});
  EXPECT_TRUE(menu.items().empty());
}

TEST(Menu, ItemNamesAreUniqueAndNotEmpty) {
  Menu menu("m", "M");
  menu.Add("a", "A");
  for (const char* bad : {"a", ""}) {
    try {
      menu.Add(bad, "again");
      ADD_FAILURE() << "added '" << bad << "'";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kInvalidCall);
    }
  }
  // Neither refused name left an item behind.
  EXPECT_EQ(menu.items().size(), 1u);
  // "A" is the caption of item "a", so lookup goes by name only and does not ignore case.
  EXPECT_EQ(menu.Find("A"), nullptr);
  EXPECT_EQ(menu.name(), "m");
  EXPECT_EQ(menu.caption(), "M");
}

}  // namespace
}  // namespace lienzo::rt
