// morvik-course's refusals: one line, status 2, and the profile as it was,
// also on a full or read-only disk. The long runs (thirty lessons, kill -9,
// two at once) are in course_long_test.cpp.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "course_support.h"
#include "testsupport.h"

// Every refusal: one line, status 2, and the profile byte for byte as it was.
TEST(CourseTool, RefusalsChangeNothing) {
    const struct {
        const char* name;
        const char* prepare;  // "lesson", "scored", "damaged", "later" or ""
        QStringList args;
        QByteArray input;
        const char* says;
    } cases[] = {
        {"a seed that is no number", "", {"lesson", "--seed", "x"}, {}, "--seed"},
        {"a group too long", "lesson", {"drill", "--group", "6"}, {}, "--group"},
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
            ASSERT_TRUE(db.exec("PRAGMA user_version = 99"));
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

// Live sound with no sound server (or, for the drills, no terminal): one
// line, status 2, and no profile made.
TEST(CourseTool, NoSoundServerMakesNothing) {
    for (const QStringList& args :
         {QStringList{"lesson"}, QStringList{"drill"}, QStringList{"calls"}}) {
        ScopedWorkDir dir;
        QProcessEnvironment env = courseEnv(dir.path());
        env.insert("PULSE_SERVER", "unix:" + dir.path() + "/no-server");
        const ToolRun r = runTool(MORVIK_COURSE_BIN, dir.path(), args, {}, env);
        expectRefusal(r, args[0] == "lesson" ? "no sound server" : "terminal",
                      args[0].toStdString().c_str());
        EXPECT_FALSE(QFile::exists(profileOf(dir.path()))) << args[0].toStdString();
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

// Whether `actual` holds everything `expected` does (objects may have more
// members: what later versions added).
bool holds(const QJsonValue& actual, const QJsonValue& expected) {
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject a = actual.toObject();
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (!a.contains(it.key()) || !holds(a.value(it.key()), it.value())) return false;
        }
        return actual.isObject();
    }
    if (expected.isArray()) {
        const QJsonArray e = expected.toArray();
        const QJsonArray a = actual.toArray();
        if (!actual.isArray() || a.size() != e.size()) return false;
        for (qsizetype i = 0; i < e.size(); ++i) {
            if (!holds(a.at(i), e.at(i))) return false;
        }
        return true;
    }
    return actual == expected;
}

// A profile of schema 2, made by morvik-course before the sending drill
// (data/schema2-profile.sql, dumped from it, beside what its stats --json,
// history --json and set printed then): read as it is, and brought to the
// current schema by a command that writes, with every figure the same.
TEST(CourseTool, AnOlderProfileKeepsEveryFigure) {
    ScopedWorkDir dir;
    const QString profile = profileOf(dir.path());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/data/morvik"));
    {
        Db db(profile);
        ASSERT_TRUE(db.exec(bytesOf(MORVIK_COURSE_DATA "/schema2-profile.sql").constData()));
        ASSERT_EQ(db.one("PRAGMA user_version"), "2");
    }
    auto json = [](const QByteArray& bytes) { return QJsonDocument::fromJson(bytes); };
    const QJsonObject stats = json(bytesOf(MORVIK_COURSE_DATA "/schema2-stats.json")).object();
    const QJsonDocument history = json(bytesOf(MORVIK_COURSE_DATA "/schema2-history.json"));
    const QByteArray settings = bytesOf(MORVIK_COURSE_DATA "/schema2-settings.txt");
    ASSERT_FALSE(stats.isEmpty());
    auto expectSameFigures = [&](const char* when) {
        SCOPED_TRACE(when);
        const ToolRun s = course(dir.path(), {"stats", "--json"});
        ASSERT_EQ(s.status, 0) << s.err.toStdString();
        const QJsonObject now = jsonOf(s);
        for (auto it = stats.begin(); it != stats.end(); ++it) {
            if (it.key() == "days_at_level") continue;  // counted to today
            EXPECT_TRUE(holds(now.value(it.key()), it.value()))
                << it.key().toStdString() << ": "
                << QJsonDocument(now).toJson(QJsonDocument::Compact).toStdString();
        }
        const ToolRun h = course(dir.path(), {"history", "--json"});
        EXPECT_EQ(json(h.out), history) << h.out.toStdString();
        // The settings as they were; a later schema adds the alphabet after them.
        EXPECT_TRUE(course(dir.path(), {"set"}).out.startsWith(settings));
    };
    expectSameFigures("read");
    EXPECT_EQ(Db(profile).one("PRAGMA user_version"), "2") << "reading changes nothing";
    ASSERT_EQ(course(dir.path(), {"set", "--hz", "650"}).status, 0);
    EXPECT_NE(Db(profile).one("PRAGMA user_version"), "2");
    EXPECT_EQ(Db(profile).one("PRAGMA integrity_check"), "ok");
    expectSameFigures("upgraded");
}

// A Cyrillic and a Greek course: the lesson holds the level's letters of
// that alphabet, its file is what morvik-render makes of its text in that
// alphabet, and a copy typed in lower case with two letters wrong scores two
// errors, the characters named as they are.
TEST(CourseTool, ACyrillicOrGreekCourseRendersAndScores) {
    const struct {
        const char* alphabet;
        const char* level5;  // the first five of its Koch order
    } cases[] = {{"cyrillic", "ОАИНЕ"}, {"greek", "ΑΟΙΣΕ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphabet);
        ScopedWorkDir dir;
        ASSERT_EQ(course(dir.path(), {"set", "--alphabet", c.alphabet, "--minutes", "0.5"}).status,
                  0);
        ASSERT_EQ(course(dir.path(), {"level", "5"}).status, 0);
        const ToolRun made = course(dir.path(), {"lesson", "-o", "l.wav", "--seed", "3"});
        ASSERT_EQ(made.status, 0) << made.err.toStdString();
        Db db(profileOf(dir.path()));
        const QString text = QString::fromStdString(db.one("SELECT sent_text FROM lessons"));
        EXPECT_EQ(db.one("SELECT characters || ' ' || alphabet FROM lessons"),
                  std::string(c.level5) + " " + c.alphabet);
        const QString letters = QString::fromUtf8(c.level5);
        for (const QChar ch : text) {
            EXPECT_TRUE(ch == ' ' || letters.contains(ch)) << QString(ch).toStdString();
        }
        const ToolRun render = runTool(MORVIK_RENDER_BIN, dir.path(),
                                       {"--text", text, "--wpm", "20", "--farnsworth", "10",
                                        "--alphabet", c.alphabet, "--rate", "8000", "-o", "r.wav"});
        ASSERT_EQ(render.status, 0) << render.err.toStdString();
        EXPECT_EQ(bytesOf(dir.file("l.wav")), bytesOf(dir.file("r.wav")));

        // Two letters wrong: the 7th and the 12th turned into the level's first.
        QString copy = text.toLower();
        int letter = 0;
        QString wrongAs;
        for (QChar& ch : copy) {
            if (ch == ' ') continue;
            if (++letter == 7 || letter == 12) {
                ch = ch == letters[0].toLower() ? letters[1].toLower() : letters[0].toLower();
            }
        }
        const ToolRun scored = course(dir.path(), {"score", "--json", "-"}, copy.toUtf8());
        const QJsonObject o = jsonOf(scored);
        EXPECT_EQ(o.value("errors").toInt(), 2) << scored.out.toStdString();
        EXPECT_EQ(o.value("substitutions").toInt(), 2);
        EXPECT_EQ(o.value("per_character").toArray().first().toObject().value("character"),
                  QString(letters[0]));
        const ToolRun stats = course(dir.path(), {"stats", "--json"});
        EXPECT_EQ(jsonOf(stats).value("alphabet").toString(), c.alphabet);
    }
}

// stats shows the drills over time: each character's response time in the
// last drills and in the first, week by week, the sending drills' accuracy
// and fist; --json carries the same.
TEST(CourseTool, StatsShowTheDrillsOverTime) {
    ScopedWorkDir dir;
    ASSERT_EQ(course(dir.path(), {"level", "3"}).status, 0);
    {
        Db db(profileOf(dir.path()));
        ASSERT_TRUE(db.exec(
            "INSERT INTO drills(id, started, kind, level, group_length, items, right, start_wpm, "
            "end_wpm, top_wpm, seconds, score) VALUES"
            "(1, '2026-01-05T10:00:00Z', 'drill', 3, 1, 4, 2, 20, 19, 20, 30, 0),"
            "(2, '2026-01-14T10:00:00Z', 'drill', 3, 1, 4, 4, 20, 22, 22, 30, 0),"
            "(3, '2026-01-15T10:00:00Z', 'send', 3, 5, 20, 18, 20, 21, 21, 60, 90),"
            "(4, '2026-01-15T11:00:00Z', 'calls', 3, 0, 2, 1, 20, 20, 21, 20, 12.5);"
            "INSERT INTO drill_chars(drill_id, character, sent, correct, total_ms, timed) VALUES"
            "(1, 'K', 4, 2, 4000, 4), (2, 'K', 4, 4, 1200, 4), (3, 'K', 10, 9, 0, 0),"
            "(3, 'M', 10, 9, 0, 0);"
            "INSERT INTO send_fists VALUES(3, 600, 10, 2100, 10, 600, 10, 2400, 10, 4800, 2);"));
    }
    const ToolRun text = course(dir.path(), {"stats", "--last", "1"});
    ASSERT_EQ(text.status, 0) << text.err.toStdString();
    const std::string out = text.out.toStdString();
    EXPECT_NE(out.find("  K  0.30 s  100.0 % of 4  (-0.70 s)  first 1.00 s"), std::string::npos)
        << out;
    EXPECT_NE(out.find("  2026-W02  1.00 s  50.0 % of 4 in 1 drill"), std::string::npos) << out;
    EXPECT_NE(out.find("  2026-W03  0.30 s  100.0 % of 4 in 1 drill"), std::string::npos) << out;
    EXPECT_NE(out.find("sending over the last 1 drill: 90.0 % of 20 characters"), std::string::npos)
        << out;
    EXPECT_NE(out.find("fist: 20.0 wpm"), std::string::npos) << out;
    EXPECT_NE(
        out.find("dash 3.5 (3), element gap 1.0 (1), character gap 4.0 (3), word gap 40.0 (7)"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("     12.5  2026-01-15  1/2 right, top 21 wpm"), std::string::npos) << out;

    const QJsonObject o = jsonOf(course(dir.path(), {"stats", "--json", "--last", "1"}));
    const QJsonObject drills = o.value("drills").toObject();
    const QJsonObject k = drills.value("per_character").toArray().first().toObject();
    EXPECT_EQ(k.value("seconds").toDouble(), 0.3);
    EXPECT_EQ(k.value("first_seconds").toDouble(), 1.0);
    EXPECT_EQ(drills.value("weeks").toArray().size(), 2);
    const QJsonObject sending = o.value("sending").toObject();
    EXPECT_EQ(sending.value("accuracy").toDouble(), 90.0);
    EXPECT_EQ(sending.value("fist").toObject().value("dash_dots").toDouble(), 3.5);
    EXPECT_EQ(sending.value("fist").toObject().value("word_gap_dots").toDouble(), 40.0);
    EXPECT_EQ(o.value("best_call_runs").toArray().first().toObject().value("score").toDouble(),
              12.5);
}
