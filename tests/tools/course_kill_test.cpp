// morvik-course under stress: kill -9 at random moments of 200 scores, and
// two scores at once while another connection holds the profile. The
// profile is checked with SQLite itself.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include "course_support.h"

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
