// The course's progress as a picture (PNG or SVG, drawn with Cairo): the
// accuracy of each scored lesson with the pass mark as a line and each
// change of level marked with the character it added, and the recent
// accuracy of each character of the level as bars. Takes the figures as
// values; the only I/O is the file written.
#pragma once

#include <string>
#include <vector>

namespace Course {

struct ChartLesson {
    double accuracy = 0.0;  // %
    int level = 0;          // the level the lesson was made at
};

struct ChartBar {
    std::string character;  // UTF-8
    double accuracy = 0.0;  // %
    bool heard = false;     // false: not sent in the window yet
};

struct ChartData {
    std::string title;
    double passMark = 90.0;
    std::vector<ChartLesson> lessons;  // scored lessons, oldest first
    std::vector<ChartBar> bars;        // characters of the level, Koch order
};

enum class ChartFormat { Png, Svg };

// The format a file name asks for: ".svg" (any case) is SVG, else PNG.
ChartFormat chartFormatOf(const std::string& path);

// Writes the chart to `path` in one step (a file that was there stays as it
// was when drawing fails); false with `error` set.
bool drawChart(const ChartData& data, const std::string& path, std::string* error);

// Frees what Cairo and fontconfig keep for drawing text (their caches and
// configuration), so that a leak checker sees nothing left. For the end of a
// program that draws no more and uses fontconfig nowhere else.
void releaseChartFonts();

}  // namespace Course
