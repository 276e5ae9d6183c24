// The course's progress chart (chart.h).
#include "chart.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace Course {

namespace {

// The canvas is 960 by 640, pixels in the PNG and points in the SVG; the margins leave the plot
// between x = 70 and x = 930.
constexpr double kWidth = 960.0;
constexpr double kHeight = 640.0;
constexpr double kLeft = 70.0;
constexpr double kRight = 30.0;
// The lessons' panel and the characters' panel, top to bottom.
constexpr double kLinesTop = 70.0;
constexpr double kLinesBottom = 320.0;
// Between the panels, 80 points hold the lesson numbers (16 below the lessons' axis), the word
// "lesson" (32 below) and the bars' title (14 above kBarsTop).
constexpr double kBarsTop = 400.0;
constexpr double kBarsBottom = 590.0;

struct Colour {
    double r, g, b;
};
constexpr Colour kInk{0.13, 0.13, 0.13};
constexpr Colour kGrid{0.85, 0.85, 0.85};
constexpr Colour kLine{0.10, 0.35, 0.70};
constexpr Colour kPass{0.10, 0.55, 0.20};
constexpr Colour kFail{0.80, 0.20, 0.15};
constexpr Colour kLevel{0.55, 0.35, 0.70};

void colour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// Draws `s` with its baseline at y; alignX puts that fraction of its advance width left of x, so 0
// starts at x, 0.5 centres on it and 1 ends at it.
void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX,
          bool bold = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - alignX * e.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// Rounds to a whole number, so 89.6 shows as "90".
std::string number(double x) {
    char s[32];
    std::snprintf(s, sizeof s, "%.0f", x);
    return s;
}

// A percentage axis from 0 to 100 at the left of a panel, with grid lines.
void percentAxis(cairo_t* cr, double top, double bottom, double right) {
    cairo_set_line_width(cr, 1.0);
    // Six grid lines, 0 to 100 in steps of 20; in the lessons' panel 20 % sits at 320 - 250 × 0.2
    // = 270. Labels end 8 left of the axis and 4 below the line, so they sit level with it.
    for (int p = 0; p <= 100; p += 20) {
        const double y = bottom - (bottom - top) * p / 100.0;
        colour(cr, kGrid);
        cairo_move_to(cr, kLeft, y);
        cairo_line_to(cr, right, y);
        cairo_stroke(cr);
        colour(cr, kInk);
        text(cr, kLeft - 8, y + 4, number(p) + " %", 11, 1.0);
    }
    colour(cr, kInk);
    cairo_move_to(cr, kLeft, top);
    cairo_line_to(cr, kLeft, bottom);
    cairo_line_to(cr, right, bottom);
    cairo_stroke(cr);
}

void draw(cairo_t* cr, const ChartData& d) {
    const double right = kWidth - kRight;
    // A white ground first: a new image surface starts all zero, black in RGB24, and the SVG would
    // otherwise have no background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    colour(cr, kInk);
    text(cr, kWidth / 2, 30, d.title, 18, 0.5, true);

    // Accuracy per lesson.
    text(cr, kLeft, kLinesTop - 14, "accuracy per lesson", 13, 0.0, true);
    percentAxis(cr, kLinesTop, kLinesBottom, right);
    // Percentages outside 0 to 100 are clamped so a mark stays in its panel; a pass mark of 90
    // lands at 320 - 250 × 0.9 = 95.
    auto yOf = [](double top, double bottom, double p) {
        return bottom - (bottom - top) * std::clamp(p, 0.0, 100.0) / 100.0;
    };
    const double passY = yOf(kLinesTop, kLinesBottom, d.passMark);
    const double dashes[] = {6.0, 4.0};
    cairo_set_dash(cr, dashes, 2, 0);
    colour(cr, kPass);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, kLeft, passY);
    cairo_line_to(cr, right, passY);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    text(cr, right, passY - 5, "pass " + number(d.passMark) + " %", 11, 1.0);

    const std::size_t n = d.lessons.size();
    // Lessons are spread evenly, 15 in from each end; 11 lessons give step (930 - 70 - 30) / 10 =
    // 83, so x runs 85, 168, … 915. One lesson has step 0 and sits at 85.
    const double step = n > 1 ? (right - kLeft - 30) / static_cast<double>(n - 1) : 0.0;
    auto xOf = [&](std::size_t i) { return kLeft + 15 + step * static_cast<double>(i); };
    // Level changes: a line before the first lesson of each new level.
    for (std::size_t i = 1; i < n; ++i) {
        if (d.lessons[i].level == d.lessons[i - 1].level) continue;
        const double x = (xOf(i) + xOf(i - 1)) / 2;
        colour(cr, kLevel);
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, x, kLinesTop);
        cairo_line_to(cr, x, kLinesBottom);
        cairo_stroke(cr);
        text(cr, x + 3, kLinesTop + 12, "level " + std::to_string(d.lessons[i].level), 10, 0.0);
    }
    if (n > 0) {
        colour(cr, kLine);
        cairo_set_line_width(cr, 2.0);
        // One path through all points, stroked once, so the joins are drawn as one line.
        for (std::size_t i = 0; i < n; ++i) {
            const double y = yOf(kLinesTop, kLinesBottom, d.lessons[i].accuracy);
            if (i == 0) {
                cairo_move_to(cr, xOf(i), y);
            } else {
                cairo_line_to(cr, xOf(i), y);
            }
        }
        cairo_stroke(cr);
        // Dots come after the line so they lie on top of it; green at or above the pass mark, red
        // below.
        for (std::size_t i = 0; i < n; ++i) {
            colour(cr, d.lessons[i].accuracy >= d.passMark ? kPass : kFail);
            cairo_arc(cr, xOf(i), yOf(kLinesTop, kLinesBottom, d.lessons[i].accuracy), 4, 0,
                      6.2832);
            cairo_fill(cr);
        }
        colour(cr, kInk);
        // Keeps the labels to about 15: 40 lessons give every = 2, numbered 1, 3, 5, …; fewer than
        // 30 lessons get each number.
        const std::size_t every = std::max<std::size_t>(1, n / 15);
        for (std::size_t i = 0; i < n; i += every) {
            text(cr, xOf(i), kLinesBottom + 16, std::to_string(i + 1), 10, 0.5);
        }
        text(cr, right, kLinesBottom + 32, "lesson", 11, 1.0);
    } else {
        colour(cr, kInk);
        text(cr, (kLeft + right) / 2, (kLinesTop + kLinesBottom) / 2, "no lesson scored yet", 14,
             0.5);
    }

    // Accuracy per character.
    colour(cr, kInk);
    text(cr, kLeft, kBarsTop - 14, "accuracy per character, recent lessons", 13, 0.0, true);
    percentAxis(cr, kBarsTop, kBarsBottom, right);
    const std::size_t bars = d.bars.size();
    if (bars == 0) return;
    // Each character gets an equal slot with a bar 70 % as wide, held to 2–48: 10 bars give slot
    // 86 and width 48, 40 bars slot 21.5 and width 15.05.
    const double slot = (right - kLeft) / static_cast<double>(bars);
    const double width = std::clamp(slot * 0.7, 2.0, 48.0);
    for (std::size_t i = 0; i < bars; ++i) {
        const ChartBar& b = d.bars[i];
        const double x = kLeft + slot * (static_cast<double>(i) + 0.5);
        if (b.heard) {
            const double y = yOf(kBarsTop, kBarsBottom, b.accuracy);
            colour(cr, b.accuracy >= d.passMark ? kPass : kFail);
            cairo_rectangle(cr, x - width / 2, y, width, kBarsBottom - y);
            cairo_fill(cr);
            // The figure above the bar, or inside it near the top.
            const bool inside = y - 4 < kBarsTop + 14;
            if (inside) {
                cairo_set_source_rgb(cr, 1, 1, 1);
            } else {
                colour(cr, kInk);
            }
            // Figures are drawn only when a slot is at least 18 wide, that is for 47 bars or
            // fewer.
            if (slot >= 18) text(cr, x, inside ? y + 12 : y - 4, number(b.accuracy), 9, 0.5);
        } else {
            // A character not heard yet gets no bar, only a grey "new" at the foot.
            colour(cr, kGrid);
            text(cr, x, kBarsBottom - 6, "new", 9, 0.5);
        }
        colour(cr, kInk);
        text(cr, x, kBarsBottom + 16, b.character, 12, 0.5, true);
    }
}

// Cairo's write callback; `closure` is the open scratch file, and a short write returns
// CAIRO_STATUS_WRITE_ERROR for cairo to keep as its status.
cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

ChartFormat chartFormatOf(const std::string& path) {
    // Only the last four bytes count, lowered: "Chart.SVG" is Svg, while "a.svgz" and a name
    // shorter than four are Png.
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".svg" ? ChartFormat::Svg : ChartFormat::Png;
}

bool drawChart(const ChartData& data, const std::string& path, std::string* error) {
    // The chart is drawn into a scratch file beside `path`, named with the process id; "x" makes
    // fopen fail if that name exists rather than write over it.
    const std::string scratch = path + ".part-" + std::to_string(::getpid());
    std::FILE* out = std::fopen(scratch.c_str(), "wbx");
    if (out == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (chartFormatOf(path) == ChartFormat::Svg) {
        // The SVG goes out as drawn and at cairo_surface_finish, so the surface's status is read
        // only after finishing, and only when drawing itself succeeded.
        cairo_surface_t* surface =
            cairo_svg_surface_create_for_stream(writeBytes, out, kWidth, kHeight);
        cairo_t* cr = cairo_create(surface);
        draw(cr, data);
        status = cairo_status(cr);
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
    } else {
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight));
        cairo_t* cr = cairo_create(surface);
        draw(cr, data);
        status = cairo_status(cr);
        cairo_destroy(cr);
        if (status == CAIRO_STATUS_SUCCESS) {
            status = cairo_surface_write_to_png_stream(surface, writeBytes, out);
        }
        cairo_surface_destroy(surface);
    }
    // Flushed and synced before the rename, so `path` never names a file whose bytes are still
    // only in memory; errno is saved before fclose can change it.
    const bool flushed = std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    const int flushErrno = errno;
    const bool closed = std::fclose(out) == 0;
    // On any failure the scratch file is removed and `path` is left untouched; a Cairo status is
    // reported in preference to a system error.
    if (status != CAIRO_STATUS_SUCCESS || !flushed || !closed) {
        *error = "cannot write " + path + ": " +
                 (status != CAIRO_STATUS_SUCCESS ? std::string(cairo_status_to_string(status))
                                                 : std::string(std::strerror(flushErrno)));
        std::remove(scratch.c_str());
        return false;
    }
    // rename replaces `path` in one step, since the scratch file is in the same directory.
    if (std::rename(scratch.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(scratch.c_str());
        return false;
    }
    return true;
}

void releaseChartFonts() {
    cairo_debug_reset_static_data();
    FcFini();
}

}  // namespace Course
