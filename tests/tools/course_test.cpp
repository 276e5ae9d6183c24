// morvik-course as a learner and a script use it: thirty lessons with a
// scripted learner, each lesson read back from its audio (decoded from the
// keyer's element timing and rendered again to compare sample by sample);
// the chart; and every refusal leaving the profile as it was. The profile is
// checked with SQLite (course_kill_test.cpp: kill -9 and two at once).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "course_support.h"
#include "keyer.h"
#include "morse.h"
#include "testsupport.h"
#include "text.h"

namespace {

constexpr int kRate = 8000;

// The samples of a 16-bit mono WAV file with a 44-byte header.
std::vector<std::int16_t> readWav(const QString& path, int* rate) {
    const QByteArray b = bytesOf(path);
    std::vector<std::int16_t> s;
    if (b.size() < 44 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE") return s;
    *rate = static_cast<unsigned char>(b[24]) | static_cast<unsigned char>(b[25]) << 8 |
            static_cast<unsigned char>(b[26]) << 16;
    s.resize(static_cast<std::size_t>(b.size() - 44) / 2);
    std::memcpy(s.data(), b.constData() + 44, s.size() * 2);
    return s;
}

// The text of a recording without noise, from the lengths of its tones and
// silences (a tone's own zero crossings are far shorter than half a dot).
std::string decode(const std::vector<std::int16_t>& s, const Practice::KeyerTiming& t) {
    std::map<std::string, char> table;
    for (const char c : Practice::kKochOrder) table[std::string(SoundBld::patternOf(c))] = c;
    struct Mark {
        std::int64_t start, end;
    };
    std::vector<Mark> marks;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(s.size()); ++i) {
        if (s[static_cast<std::size_t>(i)] == 0) continue;
        if (marks.empty() || i - marks.back().end > t.dot / 2) {
            marks.push_back({i, i + 1});
        } else {
            marks.back().end = i + 1;
        }
    }
    std::string text;
    std::string pattern;
    auto flush = [&] {
        const auto it = table.find(pattern);
        text += it == table.end() ? '*' : it->second;
        pattern.clear();
    };
    for (std::size_t k = 0; k < marks.size(); ++k) {
        pattern += marks[k].end - marks[k].start < 2 * t.dot ? '.' : '-';
        if (k + 1 == marks.size()) break;
        const std::int64_t gap = marks[k + 1].start - marks[k].end;
        if (gap < (t.elementGap + t.charGap) / 2) continue;
        flush();
        if (gap >= (t.charGap + t.wordGap) / 2) text += ' ';
    }
    if (!pattern.empty()) flush();
    return text;
}

std::vector<std::int16_t> render(const std::string& text, const Practice::KeyerSettings& k) {
    std::vector<std::int16_t> out;
    Practice::Keyer keyer(k, [&](const std::int16_t* p, std::size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    keyer.feed(text);
    keyer.finish();
    return out;
}

// The beginner's settings as the keyer takes them: 20 wpm characters, 10 wpm overall.
Practice::KeyerSettings beginner() {
    Practice::KeyerSettings k;
    k.sampleRate = kRate;
    k.dotMs = 60.0;
    k.frequencyHz = 700.0;
    k.farnsworthWpm = 10.0;
    return k;
}

int countOf(const std::string& text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

// A learner who never hears `missed` and copies every `every`-th `confused` as `as`.
struct Learner {
    char missed;
    char confused;
    char as;
    int every;
    int heard = 0;  // `confused` heard so far

    struct Tally {
        int missedSent = 0;
        int confusedSent = 0;
        int confusedRight = 0;
    };
    QByteArray copy(const std::string& text, Tally* tally) {
        QByteArray out;
        for (const char c : text) {
            if (c == missed) {
                ++tally->missedSent;
                continue;
            }
            if (c == confused) {
                ++tally->confusedSent;
                if (++heard % every == 0) {
                    out += as;
                    continue;
                }
                ++tally->confusedRight;
            }
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return out + "\n";
    }
};

double accuracyIn(const QJsonObject& stats, char c) {
    for (const QJsonValue& v : stats["per_character"].toArray()) {
        const QJsonObject o = v.toObject();
        if (o["character"].toString() == QString(QChar(c))) {
            return o["accuracy"].isNull() ? -1.0 : o["accuracy"].toDouble();
        }
    }
    return -2.0;
}

}  // namespace

// Thirty lessons, read back from their audio: the level goes up exactly on a
// pass; the weakest characters are weighted up, every character of the
// level is heard and none beyond it, the new one first; each lesson lasts
// the set five minutes within 5 % at the set Farnsworth timing to the
// sample; the statistics give back the accuracy the learner put in; the
// chart shows the lessons.
TEST(CourseTool, ThirtyLessonsFollowTheLearner) {
    ScopedWorkDir dir;
    ASSERT_EQ(course(dir.path(), {"level", "8"}).status, 0);
    Learner learner{'I', 'U', 'M', 4};
    std::vector<Learner::Tally> tallies;
    int passes = 0;
    int repeats = 0;
    const Practice::KeyerSettings keyer = beginner();
    const Practice::KeyerTiming timing = Practice::timingOf(keyer);
    // The Farnsworth spacing of 20/10 wpm (ARRL): t = (60c - 37.2W) / (cW) s.
    const double t = (60.0 * 20 - 37.2 * 10) / (20.0 * 10);
    EXPECT_EQ(timing.charGap, std::llround(3 * t / 19 * kRate));
    EXPECT_EQ(timing.wordGap, std::llround(7 * t / 19 * kRate));

    for (int lesson = 0; lesson < 30; ++lesson) {
        SCOPED_TRACE("lesson " + std::to_string(lesson + 1));
        const QJsonObject before = jsonOf(course(dir.path(), {"stats", "--json"}));
        const int level = before["level"].toInt();
        const std::string chars = Practice::kochCharacters(level);

        const ToolRun made = course(dir.path(), {"lesson", "-o", "lesson.wav"});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        int rate = 0;
        const std::vector<std::int16_t> samples = readWav(dir.file("lesson.wav"), &rate);
        ASSERT_EQ(rate, kRate);
        const std::string heard = decode(samples, timing);
        ASSERT_EQ(heard.find('*'), std::string::npos) << heard;

        // Timing to the sample, and the length within 5 % of five minutes.
        EXPECT_TRUE(render(heard, keyer) == samples) << "not the set Farnsworth timing";
        EXPECT_NEAR(static_cast<double>(samples.size()) / kRate, 300.0, 15.0);
        // The new character first, on its own.
        EXPECT_EQ(heard.substr(0, 4), std::string(1, chars.back()) + " " + chars.back() + " ");
        // Never printed.
        const std::string group = heard.substr(heard.rfind(' ') + 1);
        EXPECT_FALSE(made.out.contains(group.c_str()) || made.err.contains(group.c_str()));

        int total = 0;
        for (const char c : heard) {
            if (c == ' ') continue;
            ++total;
            EXPECT_NE(chars.find(c), std::string::npos) << c << " is beyond the level";
        }
        for (const char c : chars) EXPECT_GT(countOf(heard, c), 0) << c << " is missing";
        if (lesson >= 2) {
            // The characters below 100 % among the weakest of the level
            // (three, or as many as can each have twice their share).
            std::vector<std::pair<double, char>> known;
            for (const char c : chars) {
                const double a = accuracyIn(before, c);
                if (a >= 0 && a < 100) known.push_back({a, c});
            }
            std::sort(known.begin(), known.end());
            const std::size_t weighted = std::min<std::size_t>(3, (chars.size() - 1) / 2);
            ASSERT_FALSE(known.empty());
            for (std::size_t k = 0; k < std::min(weighted, known.size()); ++k) {
                const char c = known[k].second;
                EXPECT_GE(countOf(heard, c) * static_cast<int>(chars.size()), 2 * total)
                    << c << " (" << known[k].first << " %) is heard " << countOf(heard, c)
                    << " times of " << total;
            }
        }

        Learner::Tally tally;
        const QByteArray copy = learner.copy(heard, &tally);
        tallies.push_back(tally);
        const ToolRun scored = course(dir.path(), {"score", "--json", "-"}, copy);
        const QJsonObject s = jsonOf(scored);
        const qint64 sent = s["sent_characters"].toInteger();
        const qint64 errors = s["errors"].toInteger();
        const bool pass = 10 * (sent - errors) >= 9 * sent;
        EXPECT_EQ(scored.status, pass ? 0 : 1) << scored.err.toStdString();
        EXPECT_EQ(s["pass"].toBool(), pass);
        EXPECT_EQ(s["level_before"].toInt(), level);
        EXPECT_EQ(s["level_after"].toInt(), pass ? level + 1 : level);
        (pass ? passes : repeats) += 1;
    }
    EXPECT_GT(passes, 0);
    EXPECT_GT(repeats, 0);

    // What was put in over the last ten lessons comes back within a point.
    Learner::Tally window;
    for (std::size_t k = tallies.size() - 10; k < tallies.size(); ++k) {
        window.missedSent += tallies[k].missedSent;
        window.confusedSent += tallies[k].confusedSent;
        window.confusedRight += tallies[k].confusedRight;
    }
    ASSERT_GT(window.missedSent, 0);
    ASSERT_GT(window.confusedSent, 0);
    const QJsonObject stats = jsonOf(course(dir.path(), {"stats", "--json"}));
    EXPECT_NEAR(accuracyIn(stats, 'I'), 0.0, 1.0);
    EXPECT_NEAR(accuracyIn(stats, 'U'), 100.0 * window.confusedRight / window.confusedSent, 1.0);
    EXPECT_EQ(stats["lessons_scored"].toInt(), 30);
    const QJsonArray confusions = stats["confusions"].toArray();
    ASSERT_FALSE(confusions.isEmpty());
    EXPECT_EQ(confusions[0].toObject()["sent"].toString(), "U");
    EXPECT_EQ(confusions[0].toObject()["copied"].toString(), "M");

    // The chart of these lessons, beside the chart of a learner with none.
    ScopedWorkDir empty;
    for (const char* name : {"chart.png", "chart.svg"}) {
        ASSERT_EQ(course(dir.path(), {"stats", "--chart", name}).status, 0) << name;
        ASSERT_EQ(course(empty.path(), {"stats", "--chart", name}).status, 0) << name;
        EXPECT_FALSE(QFile::exists(profileOf(empty.path()))) << "reading creates no profile";
        const QByteArray full = bytesOf(dir.file(name));
        EXPECT_NE(full, bytesOf(empty.file(name))) << name;
        if (QString(name).endsWith(".png")) {
            QImage image;
            ASSERT_TRUE(image.loadFromData(full, "PNG"));
            EXPECT_EQ(image.size(), QSize(960, 640));
            QImage none;
            ASSERT_TRUE(none.loadFromData(bytesOf(empty.file(name)), "PNG"));
            // The lessons' line and points and the bars: many pixels more
            // than the empty axes.
            int differ = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    differ += image.pixel(x, y) != none.pixel(x, y);
            }
            EXPECT_GT(differ, 20000);
        } else {
            QXmlStreamReader xml(full);
            int elements = 0;
            QString root;
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement) {
                    if (root.isEmpty()) root = xml.name().toString();
                    ++elements;
                }
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
            EXPECT_EQ(root, "svg");
            EXPECT_GT(elements, 100);
        }
    }
}

// Every refusal: one line, status 2, and the profile byte for byte as it was.
TEST(CourseTool, RefusalsChangeNothing) {
    const struct {
        const char* name;
        const char* prepare;  // "lesson", "scored", "damaged", "later" or ""
        QStringList args;
        QByteArray input;
        const char* says;
    } cases[] = {
        {"no -o", "", {"lesson"}, {}, "-o FILE"},
        {"no lesson waiting", "", {"score", "-"}, "KMKMK", "no lesson is waiting"},
        {"a copy scored twice", "scored", {"score", "-"}, "", "scored already"},
        {"an empty copy", "lesson", {"score", "-"}, " \n\t", "holds no text"},
        {"a copy that cannot be read", "lesson", {"score", "nothing.txt"}, {}, "nothing.txt"},
        {"a speed too high", "lesson", {"set", "--wpm", "61"}, {}, "--wpm"},
        {"overall above characters", "lesson", {"set", "--farnsworth", "25"}, {}, "--farnsworth"},
        {"a level beyond the order", "lesson", {"level", "42"}, {}, "42"},
        {"an unknown command", "lesson", {"lessons"}, {}, "lessons"},
        {"an option of another command", "lesson", {"stats", "-o", "x.wav"}, {}, "-o"},
        {"a damaged profile", "damaged", {"lesson", "-o", "x.wav"}, {}, "damaged"},
        {"a damaged profile read", "damaged", {"stats"}, {}, "damaged"},
        {"a later schema", "later", {"score", "-"}, "KMKMK", "later morvik-course"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        const QString profile = profileOf(dir.path());
        const std::string prepare = c.prepare;
        QByteArray input = c.input;
        if (prepare == "lesson" || prepare == "scored" || prepare == "later") {
            ASSERT_EQ(course(dir.path(), {"set", "--minutes", "0.5"}).status, 0);
            ASSERT_EQ(course(dir.path(), {"lesson", "-o", "l.wav"}).status, 0);
        }
        if (prepare == "scored") {
            Db db(profile);
            input = QByteArray::fromStdString(db.one("SELECT sent_text FROM lessons"));
            ASSERT_EQ(course(dir.path(), {"score", "-"}, input).status, 0);
            ASSERT_EQ(course(dir.path(), {"lesson", "-o", "l.wav"}).status, 0);
        }
        if (prepare == "later") {
            Db db(profile);
            ASSERT_TRUE(db.exec("PRAGMA user_version = 2"));
        }
        if (prepare == "damaged") {
            ASSERT_TRUE(QDir().mkpath(dir.path() + "/data/morvik"));
            QFile f(profile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("SQLite format 3") + QByteArray(8000, '\x5a'));
        }
        const QByteArray before = bytesOf(profile);
        const ToolRun r = course(dir.path(), c.args, input);
        expectRefusal(r, c.says, c.name);
        EXPECT_EQ(bytesOf(profile), before) << c.name;
        EXPECT_FALSE(QFile::exists(dir.file("x.wav"))) << c.name;
    }
}

// A full disk and a read-only profile: a clear line, status 2, and the
// waiting lesson still there to be scored afterwards.
TEST(CourseTool, AFullOrReadOnlyDiskLosesNothing) {
    ScopedWorkDir dir;
    ASSERT_EQ(course(dir.path(), {"set", "--minutes", "0.5"}).status, 0);
    ASSERT_EQ(course(dir.path(), {"lesson", "-o", "l.wav"}).status, 0);
    const QString profile = profileOf(dir.path());
    QByteArray copy;
    {
        Db db(profile);
        copy = QByteArray::fromStdString(db.one("SELECT sent_text FROM lessons"));
    }
    const QByteArray before = bytesOf(profile);
    {
        FileSizeLimit full(1024);
        for (const QStringList& args : {QStringList{"score", "-"}, QStringList{"level", "9"},
                                        QStringList{"lesson", "-o", "m.wav"}}) {
            const ToolRun r = course(dir.path(), args, copy);
            EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains("is the disk full?")) << r.err.toStdString();
        }
    }
    EXPECT_EQ(bytesOf(profile), before);

    // Read-only: the profile's folder and file cannot be written by the user
    // who runs the tool (root writes anything, so then another user runs it).
    const QString folder = dir.path() + "/data/morvik";
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    for (const QString& d : {dir.path() + "/data", folder}) {
        ASSERT_EQ(::chmod(d.toLocal8Bit().constData(), 0555), 0);
    }
    ASSERT_EQ(::chmod(profile.toLocal8Bit().constData(), 0444), 0);
    ToolRun r;
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        ASSERT_FALSE(setpriv.isEmpty()) << "setpriv (util-linux) is needed to run as another user";
        // The tool copied where that user can run it.
        const QString bin = dir.file("morvik-course");
        ASSERT_TRUE(QFile::copy(MORVIK_COURSE_BIN, bin));
        ASSERT_EQ(::chmod(bin.toLocal8Bit().constData(), 0755), 0);
        QProcessEnvironment env = courseEnv(dir.path());
        env.remove("LSAN_OPTIONS");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        r = runTool(setpriv, dir.path(),
                    {"--reuid=65534", "--regid=65534", "--clear-groups", bin, "score", "-"}, copy,
                    env);
    } else {
        r = course(dir.path(), {"score", "-"}, copy);
    }
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cannot be written (read-only)")) << r.err.toStdString();
    for (const QString& d : {dir.path() + "/data", folder}) {
        ASSERT_EQ(::chmod(d.toLocal8Bit().constData(), 0755), 0);
    }
    ASSERT_EQ(::chmod(profile.toLocal8Bit().constData(), 0644), 0);
    EXPECT_EQ(bytesOf(profile), before);

    // Afterwards the lesson is still waiting, and is scored.
    const ToolRun later = course(dir.path(), {"score", "-"}, copy);
    EXPECT_EQ(later.status, 0) << later.err.toStdString();
}

TEST(CourseTool, HelpAndVersion) {
    expectHelpAndVersion(MORVIK_COURSE_BIN, "morvik-course", "Usage: morvik-course");
}
