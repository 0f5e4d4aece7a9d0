// Starts a program and reports when its window first shows its full picture, seen from outside
// through the X server alone, so the program needs no hook of its own.
//
//   first_frame --record FILE.ppm -- PROGRAM ARGS...
//       waits 2 s after the window appears and saves what it shows: the reference frame
//   first_frame --reference FILE.ppm -- PROGRAM ARGS...
//       the time from just before the program starts to the first frame that matches the
//       reference (up to one pixel in 500 may differ, for a text cursor that blinks), and the
//       program's peak resident memory by then
//
// Prints one JSON object. The window is the first top-level one mapped whose _NET_WM_PID is the
// program's; every paint is noticed through the DAMAGE extension, so the window is read only
// when something has been drawn and the polling itself does not slow the program down.
#include "measure.h"
#include "rgb_frame.h"
#include "x_property.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using furnelle::bench::RgbFrame;
using furnelle::test::WindowPid;
using Clock = std::chrono::steady_clock;

constexpr long kSettleMs = 2000;
constexpr long kTimeoutMs = 30000;

struct Options {
    std::string record;
    std::string reference;
    std::vector<char *> program;
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: first_frame (--record FILE | --reference FILE) -- PROGRAM [ARGS...]\n");
    std::exit(2);
}

Options ParseOptions(int argc, char **argv)
{
    if (argc < 5 || std::strcmp(argv[3], "--") != 0)
        Usage();
    Options options;
    const std::string flag = argv[1];
    if (flag == "--record")
        options.record = argv[2];
    else if (flag == "--reference")
        options.reference = argv[2];
    else
        Usage();
    options.program.assign(argv + 4, argv + argc);
    options.program.push_back(nullptr);
    return options;
}

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

double MsSince(Clock::time_point start, Clock::time_point when)
{
    return std::chrono::duration<double, std::milli>(when - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const Options options = ParseOptions(argc, argv);
    std::optional<RgbFrame> reference;
    if (!options.reference.empty())
        reference = RgbFrame::ReadPpm(options.reference);
    const std::size_t tolerance =
        reference ? std::max<std::size_t>(64, reference->rgb.size() / 3 / 500) : 0;

    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fprintf(stderr, "first_frame: cannot open the display\n");
        return 1;
    }
    furnelle::test::IgnoreXErrors();
    int damage_event = 0;
    int damage_error = 0;
    if (!XDamageQueryExtension(display.get(), &damage_event, &damage_error)) {
        std::fprintf(stderr, "first_frame: the X server has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display.get());
    XSelectInput(display.get(), root, SubstructureNotifyMask);
    XSync(display.get(), False);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        close(ConnectionNumber(display.get()));
        execvp(options.program[0], options.program.data());
        std::perror(options.program[0]);
        _exit(127);
    }

    Window window = None;
    Damage damage = None;
    std::optional<double> mapped_ms;
    std::optional<double> frame_ms;
    std::size_t differing = 0;
    RgbFrame last;
    const auto check = [&](Clock::time_point when) {
        last = RgbFrame::Grab(display.get(), window);
        if (!reference || last.Empty())
            return;
        differing = last.DifferingPixels(*reference);
        if (differing <= tolerance)
            frame_ms = MsSince(start, when);
    };

    const int fd = ConnectionNumber(display.get());
    bool child_gone = false;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (MsSince(start, now) > static_cast<double>(kTimeoutMs) || frame_ms)
            break;
        if (!reference && mapped_ms &&
            MsSince(start, now) > *mapped_ms + static_cast<double>(kSettleMs)) {
            check(now);
            break;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            child_gone = true;
            break;
        }
        if (XPending(display.get()) == 0) {
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 5);
            continue;
        }
        XEvent event;
        XNextEvent(display.get(), &event);
        const Clock::time_point received = Clock::now();
        if (event.type == MapNotify && window == None &&
            WindowPid(display.get(), event.xmap.window).value_or(pid) == pid) {
            window = event.xmap.window;
            mapped_ms = MsSince(start, received);
            damage = XDamageCreate(display.get(), window, XDamageReportNonEmpty);
            check(received); // it may have been drawn before the damage was being watched
        } else if (event.type == damage_event + XDamageNotify && damage != None) {
            XDamageSubtract(display.get(), damage, None, None);
            check(received);
        }
    }

    const long peak_rss_kib = child_gone ? -1 : furnelle::bench::PeakRssKib(std::to_string(pid));
    if (!child_gone) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    if (!options.record.empty() && !last.Empty())
        last.WritePpm(options.record);
    const bool ok = reference ? frame_ms.has_value() : !last.Empty();
    std::printf(
        "{\"ok\": %s, \"mapped_ms\": %.3f, \"first_frame_ms\": %.3f, \"peak_rss_kib\": %ld, "
        "\"differing_pixels\": %zu, \"tolerance\": %zu, \"width\": %d, \"height\": %d}\n",
        ok ? "true" : "false", mapped_ms.value_or(-1), frame_ms.value_or(-1), peak_rss_kib,
        differing, tolerance, last.width, last.height);
    if (!ok)
        std::fprintf(stderr, "first_frame: %s\n",
                     child_gone   ? "the program exited before its window was complete"
                     : !mapped_ms ? "no window appeared in time"
                                  : "the window never matched the reference");
    return ok ? 0 : 1;
}
