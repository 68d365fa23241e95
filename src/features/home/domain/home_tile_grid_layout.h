#pragma once

namespace verta::home {

// The tile grid's geometry: 4 columns in landscape and 2 in portrait, as long as each cell keeps
// kMinCellWidth (a card narrower than that cannot show its icon and a readable label), else as
// many as keep it, at least one; 12 pixels between rows and columns; a cell's width-to-height
// ratio of 1.0 below 360 pixels of available width, 1.05 from 360 to below 400, and 1.12 from 400
// up.
struct HomeTileGridLayout {
    static constexpr double kSpacing = 12.0;
    static constexpr double kMinCellWidth = 100.0;

    static int columns(bool landscape) { return landscape ? 4 : 2; }
    static int columns(bool landscape, double availableWidth)
    {
        int n = columns(landscape);
        while (n > 1 && (availableWidth - kSpacing * (n - 1)) / n < kMinCellWidth)
            --n;
        return n;
    }
    static double cellAspectRatio(double availableWidth)
    {
        if (availableWidth < 360.0)
            return 1.0;
        if (availableWidth < 400.0)
            return 1.05;
        return 1.12;
    }
    // A window wider than it is high is in landscape.
    static bool isLandscape(double windowWidth, double windowHeight) { return windowWidth > windowHeight; }
};

} // namespace verta::home
