/*
 * Turns a window's pixels or a stored PPM into one packed layout, three bytes per pixel with no
 * row padding, so that two frames can be compared index by index. A window that cannot be read
 * gives an empty frame, while a bad reference file throws. WritePpm emits the same header form
 * that ReadPpm accepts.
 */
#include "rgb_frame.h"

#include "file_bytes.h"

#include <X11/Xutil.h>

#include <bit>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace furnelle::bench {

namespace {

// Lets unique_ptr free the image on every return path; XDestroyImage releases the pixel data along
// with the structure.
struct ImageDeleter {
    void operator()(XImage *image) const { XDestroyImage(image); }
};

// Scales a channel of any width to 0..255. With mask 0xf800 the shift is 11 and max is 31, so a
// field of 16 gives 16 * 255 / 31 = 131.
std::uint8_t Channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask would make the shift as wide as the type and the divisor zero.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long max = mask >> shift;
    return static_cast<std::uint8_t>(value * 255 / max);
}

} // namespace

RgbFrame RgbFrame::Grab(Display *display, Window window)
{
    // The map state is checked first because XGetImage on a window that is not viewable raises a
    // BadMatch error, which Xlib's default handler answers by ending the program.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return {};
    const std::unique_ptr<XImage, ImageDeleter> image(
        XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap));
    if (!image)
        return {};

    RgbFrame frame;
    frame.width = image->width;
    frame.height = image->height;
    frame.rgb.resize(static_cast<std::size_t>(frame.width) *
                     static_cast<std::size_t>(frame.height) * 3);
    std::size_t out = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const unsigned long pixel = XGetPixel(image.get(), x, y);
            frame.rgb[out++] = Channel(pixel, image->red_mask);
            frame.rgb[out++] = Channel(pixel, image->green_mask);
            frame.rgb[out++] = Channel(pixel, image->blue_mask);
        }
    }
    return frame;
}

RgbFrame RgbFrame::ReadPpm(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    RgbFrame frame;
    in >> magic >> frame.width >> frame.height >> max;
    // Takes exactly one whitespace byte after the maximum. Skipping whitespace with >> could
    // swallow first pixels whose values look like blanks.
    in.get();
    if (!in || magic != "P6" || max != 255 || frame.width <= 0 || frame.height <= 0)
        throw std::runtime_error("not a reference frame: " + path.string());
    frame.rgb.resize(static_cast<std::size_t>(frame.width) *
                     static_cast<std::size_t>(frame.height) * 3);
    in.read(reinterpret_cast<char *>(frame.rgb.data()),
            static_cast<std::streamsize>(frame.rgb.size()));
    // A short read sets failbit, so a file with too few pixel bytes ends here.
    if (!in)
        throw std::runtime_error("reference frame cut short: " + path.string());
    return frame;
}

void RgbFrame::WritePpm(const std::filesystem::path &path) const
{
    std::string bytes = "P6\n" + std::to_string(width) + ' ' + std::to_string(height) + "\n255\n";
    bytes.append(rgb.begin(), rgb.end());
    furnelle::test::WriteFile(path, bytes);
}

std::size_t RgbFrame::DifferingPixels(const RgbFrame &other) const
{
    // The larger area counts as differing: 4x4 against 2x2 gives 16. Returning here also keeps the
    // loop from indexing past the end of other.rgb.
    if (width != other.width || height != other.height)
        return static_cast<std::size_t>(std::max(width * height, other.width * other.height));
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i] != other.rgb[i] || rgb[i + 1] != other.rgb[i + 1] ||
            rgb[i + 2] != other.rgb[i + 2])
            ++differing;
    }
    return differing;
}

} // namespace furnelle::bench
