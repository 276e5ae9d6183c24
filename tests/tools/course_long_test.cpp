// morvik-course over many runs: thirty lessons with a scripted learner, each
// lesson read back from its audio (decoded from the keyer's element timing
// and rendered again to compare sample by sample) and the chart of them;
// kill -9 at random moments of 200 scores; two scores at once while another
// connection holds the profile. The profile is checked with SQLite itself.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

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

// kill -9 at random moments of 200 scores: the profile is whole every time
// and every score that finished is there, as it was printed.
TEST(CourseTool, AScoreKilledAtAnyMomentLeavesTheProfileWhole) {
    ScopedWorkDir dir;
    std::mt19937 random(20261215);
    // 200 lessons waiting: one made by the tool, the rest its groups in
    // other orders (the table as FILES in the manual page describes it).
    ASSERT_EQ(course(dir.path(), {"lesson", "-o", "l.wav"}).status, 0);
    {
        Db db(profileOf(dir.path()));
        const std::string text = db.one("SELECT sent_text FROM lessons ORDER BY id DESC LIMIT 1");
        std::vector<std::string> words;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            words.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_TRUE(db.exec("BEGIN"));
        for (int k = 0; k < 200; ++k) {
            std::shuffle(words.begin() + 5, words.end(), random);
            std::string other;
            for (const std::string& w : words) other += (other.empty() ? "" : " ") + w;
            const std::string sql =
                "INSERT INTO lessons(created, level, characters, weak, char_wpm, overall_wpm, "
                "pitch_hz, group_length, seconds, seed, sent_text) SELECT created, level, "
                "characters, weak, char_wpm, overall_wpm, pitch_hz, group_length, seconds, seed, "
                "'" +
                other + "' FROM lessons ORDER BY id DESC LIMIT 1";
            ASSERT_TRUE(db.exec(sql.c_str()));
        }
        ASSERT_TRUE(db.exec("COMMIT"));
    }
    // How long a whole score takes here: the kills fall anywhere within it
    // and a little after.
    QElapsedTimer clock;
    clock.start();
    {
        Db db(profileOf(dir.path()));
        const std::string text = db.one("SELECT sent_text FROM lessons ORDER BY id DESC LIMIT 1");
        ASSERT_EQ(course(dir.path(), {"score", "-"}, QByteArray::fromStdString(text)).status, 0);
    }
    const auto span = std::max<qint64>(1000, clock.nsecsElapsed() / 1000 * 3 / 2);  // us
    std::map<std::string, double> finished;  // lesson id -> accuracy printed
    int killed = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("score " + std::to_string(i + 1));
        std::string id;
        std::string text;
        {
            Db db(profileOf(dir.path()));
            const char* waiting =
                "FROM lessons WHERE id NOT IN (SELECT lesson_id FROM scores) ORDER BY id DESC "
                "LIMIT 1";
            id = db.one((std::string("SELECT id ") + waiting).c_str());
            text = db.one((std::string("SELECT sent_text ") + waiting).c_str());
        }
        ASSERT_FALSE(id.empty());
        // Now and then characters missed, so that both verdicts come.
        if (i % 3 == 0) text.erase(text.size() / 2, 40);

        QProcess p;
        p.setProcessEnvironment(courseEnv(dir.path()));
        p.setWorkingDirectory(dir.path());
        p.start(MORVIK_COURSE_BIN, {"score", "--json", "-"});
        ASSERT_TRUE(p.waitForStarted());
        p.write(text.c_str());
        ASSERT_TRUE(p.waitForBytesWritten(60000));
        p.closeWriteChannel();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(60000));
        const bool done =
            p.exitStatus() == QProcess::NormalExit && (p.exitCode() == 0 || p.exitCode() == 1);
        if (done) {
            const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
            finished[id] = o["accuracy"].toDouble();
        } else {
            ++killed;
            ASSERT_NE(p.exitStatus(), QProcess::NormalExit)
                << p.readAllStandardError().toStdString();
        }
        Db db(profileOf(dir.path()));
        ASSERT_EQ(db.one("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(db.one("SELECT count(*) FROM scores WHERE lesson_id NOT IN "
                         "(SELECT lesson_id FROM char_results)"),
                  "0")
            << "a score without its characters";
        for (const auto& [lesson, accuracy] : finished) {
            const std::string sql = "SELECT accuracy FROM scores WHERE lesson_id = " + lesson;
            const std::string stored = db.one(sql.c_str());
            ASSERT_FALSE(stored.empty()) << "the score of lesson " << lesson << " was lost";
            EXPECT_NEAR(std::stod(stored), accuracy, 0.006);
        }
    }
    std::printf("killed during %d scores, %zu finished\n", killed, finished.size());
    EXPECT_GT(killed, 0);
    EXPECT_GT(finished.size(), 0u);
}

// Two scores at once while another command holds the profile: both wait,
// neither fails, both are stored.
TEST(CourseTool, TwoScoresAtOnceWaitForEachOther) {
    ScopedWorkDir dir;
    ASSERT_EQ(course(dir.path(), {"set", "--minutes", "0.5"}).status, 0);
    ASSERT_EQ(course(dir.path(), {"lesson", "-o", "a.wav"}).status, 0);
    ASSERT_EQ(course(dir.path(), {"lesson", "-o", "b.wav"}).status, 0);
    std::vector<std::string> texts;
    {
        Db db(profileOf(dir.path()));
        texts = db.column("SELECT sent_text FROM lessons ORDER BY id");
    }
    ASSERT_EQ(texts.size(), 2u);
    Db holder(profileOf(dir.path()));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    QProcess a;
    QProcess b;
    for (QProcess* p : {&a, &b}) {
        p->setProcessEnvironment(courseEnv(dir.path()));
        p->setWorkingDirectory(dir.path());
        p->start(MORVIK_COURSE_BIN, {"score", "-"});
        ASSERT_TRUE(p->waitForStarted());
        p->write((p == &a ? texts[1] : texts[0]).c_str());
        p->closeWriteChannel();
    }
    EXPECT_FALSE(a.waitForFinished(500)) << "the score did not wait for the profile";
    ASSERT_TRUE(holder.exec("COMMIT"));
    for (QProcess* p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(p->exitCode() == 0 || p->exitCode() == 1)
            << p->readAllStandardError().toStdString();
    }
    Db db(profileOf(dir.path()));
    EXPECT_EQ(db.one("SELECT count(*) FROM scores"), "2");
    EXPECT_EQ(db.one("PRAGMA integrity_check"), "ok");
}
