#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace furnelle::bench {

// The pixels of a window as 8-bit red, green, blue triplets, row by row.
struct RgbFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    // What the X server shows of `window` now; empty when it cannot be read (e.g. unmapped).
    static RgbFrame Grab(Display *display, Window window);

    // Binary PPM (P6), which ImageMagick and image viewers open, so a reference can be looked at.
    static RgbFrame ReadPpm(const std::filesystem::path &path);
    void WritePpm(const std::filesystem::path &path) const;

    bool Empty() const { return rgb.empty(); }

    // How many pixels differ from `other`; every pixel when the sizes differ.
    std::size_t DifferingPixels(const RgbFrame &other) const;
};

} // namespace furnelle::bench
