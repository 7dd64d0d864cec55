/*
 * Pure arithmetic for the window's layout, text sizes and colours, with no state kept between
 * calls.
 */
#include "help/core/HelpGeometry.h"

#include <algorithm>

namespace HelpGeometry {

int boundary(int x, int windowWidth)
{
    // In a window 800 wide, 100 gives 230, 400 stays and 700 gives 580.
    if (x < 230)
        return 230;
    if (x > windowWidth - 220)
        return windowWidth - 220;
    return x;
}

Split split(int x, int w, int navBarLeft)
{
    // For x = 230 and w = 800 the view starts at 240 and is 560 wide; the status line starts at
    // 243 and is 541 wide, ending 16 short of the right edge.
    Split s;
    s.listWidth = x + 1;
    s.searchFieldWidth = x - 40;
    s.searchButtonLeft = x - 30;
    s.indexFieldWidth = x - 5;
    s.tabsWidth = x + 2;
    s.grabberLeft = x + 3;
    s.viewLeft = x + 10;
    s.viewWidth = std::max(0, w - (x + 10));
    s.spacerWidth = x + 10;
    s.navBarWidth = x + 10 - navBarLeft;
    s.statusLeft = x + 13;
    s.statusWidth = std::max(0, w - (x + 29));
    return s;
}

bool isCursorGrabbing(int x, int y, int listWidth, int listTop, int viewLeft, int windowHeight)
{
    return x > listWidth - 1 && x < viewLeft && y > listTop && y < windowHeight;
}

Rect grabColumn(int listWidth, int listTop, int viewLeft, int windowHeight)
{
    // Covers the same points as isCursorGrabbing: a list width of 231 and a view at 240 give
    // columns 231 to 239, so 9 wide.
    return {listWidth, listTop + 1, std::max(0, viewLeft - listWidth),
            std::max(0, windowHeight - listTop - 1)};
}

int fontSize(int size) { return size >= 9 && size <= 16 ? size : 11; }

int smallerFont(double current)
{
    return current > 9 ? int(current - 1) : int(current);
}

int largerFont(double current)
{
    return current < 16 ? int(current + 1) : int(current);
}

Rgb darker(Rgb c, int amount)
{
    return {std::max(0, c.r - amount), std::max(0, c.g - amount), std::max(0, c.b - amount)};
}

Rgb lightShade(Rgb lightBevel) { return darker(lightBevel, 50); }

Rgb darkShade(Rgb darkBevel)
{
    // One low channel leaves the whole colour alone, so (39, 200, 200) is unchanged while (40, 40,
    // 40) becomes black.
    if (darkBevel.r > 39 && darkBevel.g > 39 && darkBevel.b > 39)
        return darker(darkBevel, 40);
    return darkBevel;
}

int grabberTop(int windowHeight) { return windowHeight / 2; }

} // namespace HelpGeometry
