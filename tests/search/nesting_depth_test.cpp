// Nesting depth on real windows of a window farm process.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "fixtures/window_farm_client.h"
#include "platform/message_text.h"
#include "search/nesting_depth.h"
#include "search/virtual_screen.h"
#include "tests/support/assumption.h"

namespace hookhelper {

namespace {

struct ExpectedDepth {
    const char* window;
    int32_t depth;
};

void expectDepths(const WindowFarm& farm, std::initializer_list<ExpectedDepth> expected) {
    for (const ExpectedDepth& row : expected) {
        EXPECT_EQ(getNestingDepth(farm.window(row.window)), row.depth) << row.window;
    }
}

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    return {name, static_cast<size_t>(GetClassNameW(window, name, 256))};
}

// The farm windows of the class test are named after their class.
std::string windowNamed(const wchar_t* className) { return asciiOrEscaped(className); }

TEST(NestingDepth, ClassOfTheWindowBeingLeft) {
    // Class names are registered without regard to case: each name here differs
    // from the others in more than letter case.
    const wchar_t* stoppingAndNot[] = {L"#32770",         L"#32770x",   L"x#32770",        L"bosa_sdm",
                                       L"bosa_sdm_Mso96", L"Xbosa_sdm", L"BOSA_SDM_MSO97", L"bosa_sd"};
    FarmScene scene = {{.name = "main", .clientWidth = 800, .clientHeight = 600},
                       {.name = "plain", .parent = "main"},
                       {.name = "topDialog", .className = L"#32770", .x = 300},
                       {.name = "topSdm", .className = L"bosa_sdm_Mso96", .x = 500}};
    for (const wchar_t* className : stoppingAndNot) {
        scene.push_back({.name = windowNamed(className), .parent = "main", .className = className});
    }
    WindowFarm farm(scene);
    for (const wchar_t* className : stoppingAndNot) ASSERT_EQ(classOf(farm.window(windowNamed(className))), className);

    expectDepths(farm, {
                           // Without a parent nothing is climbed, whatever the class.
                           {"main", 0},
                           {"topDialog", 0},
                           {"topSdm", 0},
                           {"plain", 1},
                           // The dialog class stops only as the whole name.
                           {"#32770", 0},
                           {"#32770x", 1},
                           {"x#32770", 1},
                           // The prefix stops only at the first character, in this letter case.
                           {"bosa_sdm", 0},
                           {"bosa_sdm_Mso96", 0},
                           {"Xbosa_sdm", 1},
                           {"BOSA_SDM_MSO97", 1},
                           {"bosa_sd", 1},
                       });
}

TEST(NestingDepth, StepIntoADialogIsTheLast) {
    WindowFarm farm({
        {.name = "dialog", .className = L"#32770", .clientWidth = 300, .clientHeight = 200},
        {.name = "control", .parent = "dialog", .clientWidth = 50, .clientHeight = 20},
        {.name = "main", .clientWidth = 800, .clientHeight = 600, .x = 200},
        {.name = "innerDialog", .parent = "main", .className = L"#32770", .clientWidth = 400, .clientHeight = 300},
        {.name = "innerControl", .parent = "innerDialog", .clientWidth = 50, .clientHeight = 20},
        {.name = "panel", .parent = "main", .clientWidth = 400, .clientHeight = 300},
        {.name = "panelControl", .parent = "panel", .clientWidth = 50, .clientHeight = 20},
    });
    expectDepths(farm, {{"control", 1}, {"innerControl", 1}, {"innerDialog", 0}, {"panelControl", 2}});
}

TEST(NestingDepth, ParentClientAreaMustBeAtLeastTheWindows) {
    WindowFarm farm({
        {.name = "equal", .clientWidth = 100, .clientHeight = 100},
        {.name = "inEqual", .parent = "equal", .clientWidth = 100, .clientHeight = 100},
        {.name = "oneSmaller", .clientWidth = 101, .clientHeight = 99, .x = 150},
        {.name = "inOneSmaller", .parent = "oneSmaller", .clientWidth = 100, .clientHeight = 100},
        {.name = "reshaped", .clientWidth = 200, .clientHeight = 50, .x = 300},
        {.name = "inReshaped", .parent = "reshaped", .clientWidth = 50, .clientHeight = 200},
        // The area carried up is the middle window's, not the innermost's.
        {.name = "outer", .clientWidth = 150, .clientHeight = 300, .y = 200},
        {.name = "middle", .parent = "outer", .clientWidth = 200, .clientHeight = 200},
        {.name = "inner", .parent = "middle", .clientWidth = 100, .clientHeight = 100},
        {.name = "outer2", .clientWidth = 150, .clientHeight = 250, .x = 300, .y = 200},
        {.name = "middle2", .parent = "outer2", .clientWidth = 200, .clientHeight = 200},
        {.name = "inner2", .parent = "middle2", .clientWidth = 100, .clientHeight = 100},
    });
    expectDepths(farm, {{"inEqual", 1}, {"inOneSmaller", 0}, {"inReshaped", 1}, {"inner", 2}, {"inner2", 1}});
}

TEST(NestingDepth, ParentMustLieOnTheDesktop) {
    const RECT screen = virtualScreenRect();
    const auto parentAt = [](const char* name, int x, int y) {
        return FarmWindowSpec{.name = name, .x = x, .y = y};
    };
    const auto childOf = [](const char* parent, int size) {
        return FarmWindowSpec{.name = std::string("in_") + parent,
                              .parent = parent,
                              .clientWidth = size,
                              .clientHeight = size,
                              .x = 0,
                              .y = 0};
    };
    FarmScene scene = {
        parentAt("outside", screen.right + 4000, screen.top + 10),
        parentAt("touchingRight", screen.right, screen.top + 10),
        parentAt("touchingBottom", screen.left + 10, screen.bottom),
        parentAt("oneColumnOn", screen.right - 1, screen.top + 10),
        parentAt("partlyLeft", screen.left - 50, screen.top + 10),
        {.name = "minimized", .minimized = true},
        // A pop-up on the desktop whose owner is not: the climb stops after one step.
        {.name = "farOwner", .clientWidth = 800, .clientHeight = 600, .x = screen.right + 4000, .y = screen.top},
        {.name = "popup", .owner = "farOwner", .clientWidth = 400, .clientHeight = 300, .x = 100, .y = 100},
    };
    for (const char* parent : {"outside", "touchingRight", "touchingBottom", "oneColumnOn", "partlyLeft", "popup"}) {
        scene.push_back(childOf(parent, 10));
    }
    // A minimised window's client area is empty: only an empty child passes the area test.
    scene.push_back(childOf("minimized", 0));
    WindowFarm farm(scene);
    expectDepths(farm, {
                           {"in_outside", 0},
                           {"in_touchingRight", 0},
                           {"in_touchingBottom", 0},
                           {"in_oneColumnOn", 1},
                           {"in_partlyLeft", 1},
                           {"in_minimized", 0},
                           {"in_popup", 1},
                       });
}

TEST(NestingDepth, ThreeNestedWindowsOnTheDesktop) {
    WindowFarm farm({
        {.name = "outer", .clientWidth = 600, .clientHeight = 500},
        {.name = "middle", .parent = "outer", .clientWidth = 400, .clientHeight = 300},
        {.name = "inner", .parent = "middle", .clientWidth = 100, .clientHeight = 100},
    });
    expectDepths(farm, {{"outer", 0}, {"middle", 1}, {"inner", 2}});
}

// A search reads the screen once and passes it: the climb tests the parents
// against the rectangle it is given, not against the screen of the moment.
TEST(NestingDepth, ClimbsAgainstTheDesktopRectangleGiven) {
    WindowFarm farm({
        {.name = "outer", .clientWidth = 600, .clientHeight = 500, .x = 0, .y = 0},
        {.name = "middle", .parent = "outer", .clientWidth = 400, .clientHeight = 300},
        {.name = "inner", .parent = "middle", .clientWidth = 100, .clientHeight = 100},
    });
    const HWND inner = farm.window("inner");
    const RECT screen = virtualScreenRect();
    const RECT elsewhere{screen.right + 5000, screen.top, screen.right + 6000, screen.bottom};
    EXPECT_EQ(getNestingDepth(inner, screen), 2);
    EXPECT_EQ(getNestingDepth(inner, elsewhere), 0) << "no parent overlaps the rectangle given";
    EXPECT_EQ(getNestingDepth(inner), 2);
}

// GetParent gives the owner of an owned pop-up, so the climb goes on through owners.
TEST(NestingDepth, OwnedPopupClimbsToItsOwner) {
    WindowFarm farm({
        {.name = "main", .clientWidth = 800, .clientHeight = 600},
        {.name = "popup", .owner = "main", .clientWidth = 200, .clientHeight = 100},
        {.name = "popupControl", .parent = "popup", .clientWidth = 50, .clientHeight = 20},
        {.name = "ownedDialog", .owner = "main", .className = L"#32770", .clientWidth = 200, .clientHeight = 100},
        {.name = "popupA", .owner = "main", .clientWidth = 400, .clientHeight = 300},
        {.name = "popupB", .owner = "popupA", .clientWidth = 200, .clientHeight = 100},
        {.name = "smallOwner", .clientWidth = 100, .clientHeight = 50, .x = 500},
        {.name = "largerPopup", .owner = "smallOwner", .clientWidth = 200, .clientHeight = 100},
    });
    ASSERT_EQ(GetParent(farm.window("popup")), farm.window("main"));
    expectDepths(farm, {{"popup", 1}, {"popupControl", 2}, {"ownedDialog", 0}, {"popupB", 2}, {"largerPopup", 0}});
}

// Width times height is taken in 32 bits and compared unsigned: a parent of
// 65536 × 65536 has area 0, one of 65536 × 65537 area 65536, one of
// 65536 × 40000 an area above 2^31. The scene needs child windows with client
// areas of those sizes. Wine makes them as asked; Microsoft's documents
// neither promise nor forbid a child window this large, so the sizes are
// checked first.
TEST(NestingDepth, AreasWrapAt32BitsAndCompareUnsigned) {
    WindowFarm farm({
        {.name = "main", .clientWidth = 800, .clientHeight = 600},
        {.name = "wrapsToZero", .parent = "main", .clientWidth = 65536, .clientHeight = 65536, .x = 0, .y = 0},
        {.name = "inWrapsToZero", .parent = "wrapsToZero", .clientWidth = 10, .clientHeight = 10},
        {.name = "wrapsSmall", .parent = "main", .clientWidth = 65536, .clientHeight = 65537, .x = 0, .y = 0},
        {.name = "fitsWrapped", .parent = "wrapsSmall", .clientWidth = 200, .clientHeight = 200},
        {.name = "exceedsWrapped", .parent = "wrapsSmall", .clientWidth = 300, .clientHeight = 300},
        {.name = "highBit", .parent = "main", .clientWidth = 65536, .clientHeight = 40000, .x = 0, .y = 0},
        {.name = "inHighBit", .parent = "highBit", .clientWidth = 100, .clientHeight = 100},
    });
    struct Huge {
        const char* window;
        LONG width, height;
    };
    for (const Huge& huge : {Huge{"wrapsToZero", 65536, 65536}, Huge{"wrapsSmall", 65536, 65537},
                             Huge{"highBit", 65536, 40000}}) {
        RECT client{};
        ASSERT_TRUE(GetClientRect(farm.window(huge.window), &client)) << GetLastError();
        SKIP_UNLESS_ASSUMED(client.right == huge.width && client.bottom == huge.height,
                            "a child window's client area is made as large as asked; "
                                << huge.window << " was asked for " << huge.width << " x " << huge.height
                                << " and is " << client.right << " x " << client.bottom);
    }
    expectDepths(farm, {
                           {"inWrapsToZero", 0},
                           // 40000 fits 65536, and the wrapped 65536 then fits main's area.
                           {"fitsWrapped", 2},
                           {"exceedsWrapped", 0},
                           // Above 2^31 is large, not negative; then larger than main's.
                           {"inHighBit", 1},
                       });
}

}  // namespace

}  // namespace hookhelper
