// The help window's numbers that need no widget: where the splitter may be
// dragged and what each drag step puts where, the splitter's hit test, the
// list text sizes, and the two edge colours of the drawn buttons.
#pragma once

namespace HelpGeometry {

// The splitter boundary for the pointer at x in a window w wide: never left
// of the design position 230, and at most w - 220.
int boundary(int x, int windowWidth);

// What one drag step writes, for the boundary x and the window width.
struct Split {
    int listWidth;        // HelpList, SearchList, IndexList
    int searchFieldWidth;
    int searchButtonLeft;
    int indexFieldWidth;
    int tabsWidth;        // HelpTabs
    int grabberLeft;
    int viewLeft, viewWidth;
    int spacerWidth;
    int navBarWidth;      // TopNavBar, whose left stays where it is
    int statusLeft, statusWidth;
};
Split split(int x, int windowWidth, int navBarLeft);

// True when (x, y) lies in the column between the left pane and the page
// view, below the top of the contents list.
bool isCursorGrabbing(int x, int y, int listWidth, int listTop, int viewLeft, int windowHeight);
// That column as a rectangle (left, top, width, height), the area that
// shows the resize pointer.
struct Rect {
    int x, y, w, h;
};
Rect grabColumn(int listWidth, int listTop, int viewLeft, int windowHeight);

// The text size the lists, fields and status line get: 9 to 16, else 11.
int fontSize(int size);
// The buttons under the lists: one point down or up, the fraction dropped,
// or the size unchanged at the ends (9 and 16).
int smallerFont(double current);
int largerFont(double current);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// The light edge colour: the light bevel colour with 50 off each channel,
// none below 0.
Rgb lightShade(Rgb lightBevel);
// The dark edge colour: the dark bevel colour with 40 off each channel when
// all three are at least 40, else unchanged.
Rgb darkShade(Rgb darkBevel);
// A colour darker by amount on each channel, none below 0.
Rgb darker(Rgb c, int amount);

// The splitter handle stays half-way down the window.
int grabberTop(int windowHeight);

} // namespace HelpGeometry
