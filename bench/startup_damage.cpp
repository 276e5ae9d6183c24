// startup_damage: start-up measured from outside, as a user sees it: from
// just before the process is started to the first X DAMAGE event on any
// window it creates (its first drawing reaching the display), read by a
// separate X client. Runs the two commands in pairs (A, B, A, B, ...) after
// two warm-up pairs and prints each one's median and quartiles, the ratio of
// the medians and the median of the pairs' ratios.
//
//   startup_damage PAIRS -- CMD_A ARGS... -- CMD_B ARGS...
//
// Run it on the display the programs use (DISPLAY), with no window manager
// (windows are created as children of the root window). A program's own
// end does not matter: it is stopped once its first drawing is seen.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t damageEvent = 0;
};

// Drops the events still queued from an earlier run.
void drain(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // a round trip
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
}

// Milliseconds from just before the fork to the first DAMAGE on a window
// the program created; negative when it failed or drew nothing in 60 s.
double runOnce(Display& d, std::vector<char*>& argv) {
    drain(d.connection);
    const long long start = monotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    double ms = -1;
    pollfd fd{xcb_get_file_descriptor(d.connection), POLLIN, 0};
    const long long deadline = start + 60'000'000'000LL;
    while (ms < 0 && monotonicNs() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(d.connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(d.connection)) break;
            ::poll(&fd, 1, 100);
            continue;
        }
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            // every window, as it is made: its first drawing is reported
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            xcb_damage_create(d.connection, xcb_generate_id(d.connection), created->window,
                              XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            xcb_flush(d.connection);
        } else if (type == d.damageEvent + XCB_DAMAGE_NOTIFY) {
            ms = static_cast<double>(monotonicNs() - start) / 1e6;
        }
        std::free(event);  // errors (an input-only window cannot be damaged) are dropped
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return ms;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<std::vector<char*>> commands;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().push_back(argv[i]);
        }
    }
    if (pairs < 1 || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "usage: startup_damage PAIRS -- CMD_A ARGS... -- CMD_B ARGS...\n");
        return 2;
    }
    for (auto& command : commands) command.push_back(nullptr);

    Display d;
    int screen = 0;
    d.connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(d.connection)) {
        std::fprintf(stderr, "startup_damage: cannot connect to the display (DISPLAY)\n");
        return 1;
    }
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(d.connection, &xcb_damage_id);
    if (damage == nullptr || !damage->present) {
        std::fprintf(stderr, "startup_damage: the display has no DAMAGE extension\n");
        return 1;
    }
    d.damageEvent = damage->first_event;
    std::free(xcb_damage_query_version_reply(
        d.connection, xcb_damage_query_version(d.connection, 1, 1), nullptr));
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(d.connection));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    d.root = it.data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(d.connection, d.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(d.connection);

    std::vector<double> times[2];
    std::vector<double> ratios;
    for (int round = -2; round < pairs; ++round) {
        double pair[2];
        for (int c = 0; c < 2; ++c) {
            pair[c] = runOnce(d, commands[static_cast<std::size_t>(c)]);
            if (pair[c] < 0) {
                std::fprintf(stderr, "startup_damage: '%s' failed or drew nothing\n",
                             commands[static_cast<std::size_t>(c)][0]);
                return 1;
            }
        }
        if (round < 0) continue;
        for (int c = 0; c < 2; ++c) times[c].push_back(pair[c]);
        ratios.push_back(pair[0] / pair[1]);
    }
    for (int c = 0; c < 2; ++c) {
        std::printf("%-40s first DAMAGE: median %7.1f ms  quartiles %7.1f .. %7.1f ms  (%d runs)\n",
                    commands[static_cast<std::size_t>(c)][0], quantile(times[c], 0.5),
                    quantile(times[c], 0.25), quantile(times[c], 0.75), pairs);
    }
    std::printf("ratio of medians: %.2f; median of the %d pairs' ratios: %.2f\n",
                quantile(times[0], 0.5) / quantile(times[1], 0.5), pairs, quantile(ratios, 0.5));
    xcb_disconnect(d.connection);
    return 0;
}
