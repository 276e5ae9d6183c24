// The profile on a real SQLite file: what is stored comes back; a profile
// of a later schema, of another program or a damaged file is refused and
// left byte for byte as it was.
#include "profile.h"

#include "sqlone.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

class TempDir {
public:
    TempDir() {
        char name[] = "/tmp/morvik-course-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void sql(const std::string& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

// The profile path sits in subfolders that do not exist yet, so the write below succeeds only if
// openToWrite creates them.
TEST(CourseProfile, WhatIsStoredComesBack) {
    TempDir dir;
    const std::string path = dir.file("sub/folder/course.sqlite");
    {
        Course::Profile p;
        bool missing = false;
        std::string error;
        // Opening a missing file to read fails and reports it through missing instead of making an
        // empty profile.
        EXPECT_FALSE(p.openToRead(path, &missing, &error));
        EXPECT_TRUE(missing) << "reading never creates a profile";
    }
    Course::Settings s;
    s.charWpm = 25;
    s.groupLength = 3;
    Course::Lesson l;
    l.created = "2026-01-02T03:04:05Z";
    l.level = 7;
    l.characters = "KMURESN";
    l.weak = "NK";
    // The seed has its top bit set, above the signed 64-bit range SQLite stores, so it comes back
    // equal only if every bit survives storage and loading.
    l.seed = 0xFEDCBA9876543210ull;
    l.text = "N N N KMUNR";
    {
        Course::Profile p;
        std::string error;
        ASSERT_TRUE(p.openToWrite(path, &error)) << error;
        // Every write here sits between begin and commit, and nothing is checked until the profile
        // is reopened.
        ASSERT_TRUE(p.begin(&error)) << error;
        ASSERT_TRUE(p.saveSettings(s, &error)) << error;
        ASSERT_TRUE(p.addLevel({"2026-01-02T03:00:00Z", 7, "set"}, &error)) << error;
        ASSERT_TRUE(p.addLesson(&l, &error)) << error;
        Course::ScoreRecord r;
        // addLesson takes the lesson by pointer and fills in its id, which the score needs to name
        // its lesson.
        r.lessonId = l.id;
        r.copy = "n n n kmur";
        r.accuracy = 90.9;
        r.passed = true;
        r.characters = {{"K", 1, 1}, {"N", 4, 3}};
        // A confusion with an empty second character is stored and must load back unchanged.
        r.confusions = {{"N", "", 1}};
        ASSERT_TRUE(p.addScore(r, &error)) << error;
        // A second score for the same lesson is refused, and the transaction can still be
        // committed afterwards.
        ASSERT_FALSE(p.addScore(r, &error)) << "a lesson is scored once";
        ASSERT_TRUE(p.commit(&error)) << error;
    }
    Course::Profile p;
    bool missing = false;
    std::string error;
    ASSERT_TRUE(p.openToRead(path, &missing, &error)) << error;
    Course::History h;
    ASSERT_TRUE(p.load(&h, &error)) << error;
    EXPECT_EQ(h.settings, s);
    EXPECT_EQ(h.level(), 7);
    ASSERT_EQ(h.lessons.size(), 1u);
    EXPECT_EQ(h.lessons[0].seed, l.seed);
    EXPECT_EQ(h.lessons[0].text, l.text);
    ASSERT_EQ(h.scores.size(), 1u);
    EXPECT_EQ(h.scores[0].characters, (std::vector<Course::CharCount>{{"K", 1, 1}, {"N", 4, 3}}));
    EXPECT_EQ(h.scores[0].confusions, (std::vector<Course::ConfusionCount>{{"N", "", 1}}));
    // waiting() gives null here because the only lesson stored already has a score.
    EXPECT_EQ(h.waiting(), nullptr);
}

// In each case the file is made untrustworthy outside Profile, then opened both to read and to
// write. Both opens must fail with the reason and the path in the message, and leave every byte as
// it was.
TEST(CourseProfile, AProfileItCannotTrustIsLeftAsItWas) {
    const struct {
        const char* name;
        const char* change;  // SQL on a good profile, or null for a file of text
        const char* message;
    } cases[] = {
        {"a later schema", "PRAGMA user_version = 99", "later morvik-course"},
        {"another program's database", "PRAGMA application_id = 7", "not a morvik-course"},
        {"a file that is no database", nullptr, "damaged or not a database"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("course.sqlite");
        // A good profile is written first and closed when p leaves scope, so sql can change it
        // afterwards.
        if (c.change != nullptr) {
            Course::Profile p;
            std::string error;
            ASSERT_TRUE(p.openToWrite(path, &error)) << error;
        } else {
            // 5000 bytes of text make a file that SQLite cannot read as a database.
            std::ofstream(path) << std::string(5000, 'x');
        }
        if (c.change != nullptr) sql(path, c.change);
        // The snapshot is taken after the change, so only what Profile does from here on is
        // compared.
        const std::string before = bytesOf(path);
        // Reading is tried before writing, and the file is unchanged after both.
        for (const bool write : {false, true}) {
            Course::Profile p;
            std::string error;
            bool missing = false;
            const bool opened =
                write ? p.openToWrite(path, &error) : p.openToRead(path, &missing, &error);
            EXPECT_FALSE(opened) << c.name;
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
        }
        EXPECT_EQ(bytesOf(path), before) << c.name;
    }
}

// A profile of schema 1 (before the drills) reads as it is, unchanged; a
// command that writes brings it to the current schema keeping what it held,
// and a drill stored then comes back, with a sending drill's fist.
TEST(CourseProfile, AProfileOfSchemaOneIsReadAndUpgraded) {
    TempDir dir;
    const std::string path = dir.file("course.sqlite");
    {
        Course::Profile p;
        std::string error;
        ASSERT_TRUE(p.openToWrite(path, &error)) << error;
        ASSERT_TRUE(p.begin(&error) && p.addLevel({"2026-01-01T00:00:00Z", 5, "set"}, &error) &&
                    p.commit(&error))
            << error;
    }
    // The drill tables and alphabet columns are dropped and the version set to 1, which turns a
    // current profile into one of schema 1.
    sql(path,
        "DROP TABLE send_fists; DROP TABLE drill_chars; DROP TABLE drills; "
        "ALTER TABLE levels DROP COLUMN alphabet; ALTER TABLE lessons DROP COLUMN alphabet; "
        "PRAGMA user_version = 1");
    // Comparing these bytes after the read shows that reading loads schema 1 without upgrading or
    // touching it.
    const std::string before = bytesOf(path);
    {
        Course::Profile p;
        std::string error;
        bool missing = false;
        Course::History h;
        ASSERT_TRUE(p.openToRead(path, &missing, &error) && p.load(&h, &error)) << error;
        EXPECT_EQ(h.level(), 5);
        EXPECT_TRUE(h.drills.empty());
    }
    EXPECT_EQ(bytesOf(path), before);
    Course::DrillSession d;
    d.started = "2026-01-02T00:00:00Z";
    d.kind = "drill";
    d.level = 5;
    d.items = 3;
    d.right = 2;
    d.startWpm = 20;
    d.endWpm = 21;
    d.topWpm = 21;
    d.seconds = 9.5;
    d.characters = {{"K", 2, 1, 900.0, 2}, {"M", 1, 1, 400.0, 1}};
    // The send drill copies d and differs only in its kind and its fist.
    Course::DrillSession sent = d;
    sent.kind = "send";
    sent.fist = Course::SendFist{600.0, 1800.0, 580.0, 1900.0, 1300.0, 10, 10, 10, 10, 3};
    {
        Course::Profile p;
        std::string error;
        ASSERT_TRUE(p.openToWrite(path, &error)) << error;
        // addDrill takes each drill by pointer and fills in its id, which the load below is
        // expected to return.
        ASSERT_TRUE(p.begin(&error) && p.addDrill(&d, &error) && p.addDrill(&sent, &error) &&
                    p.commit(&error))
            << error;
    }
    // Opening to write has raised the file's user_version to the current schema.
    EXPECT_EQ(sqlOne(path, "PRAGMA user_version"), std::to_string(Course::kSchemaVersion));
    Course::Profile p;
    std::string error;
    bool missing = false;
    Course::History h;
    ASSERT_TRUE(p.openToRead(path, &missing, &error) && p.load(&h, &error)) << error;
    EXPECT_EQ(h.level(), 5);
    ASSERT_EQ(h.drills.size(), 2u);
    EXPECT_EQ(h.drills[0].id, d.id);
    EXPECT_EQ(h.drills[0].kind, "drill");
    EXPECT_EQ(h.drills[0].right, 2);
    EXPECT_EQ(h.drills[0].characters, d.characters);
    // The fist is optional: it is stored only for the send drill and is empty for the plain one.
    EXPECT_FALSE(h.drills[0].fist);
    EXPECT_EQ(h.drills[1].fist, sent.fist);
}
