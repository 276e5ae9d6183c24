// A learner's profile: settings, level changes, lessons, scored copies and
// per-character results, kept in one SQLite database. Every change is one
// transaction (a crash leaves the profile as the last finished command left
// it); a second command waits for the first (busy timeout) instead of
// failing. The schema carries a version (PRAGMA user_version) and the
// program's mark (PRAGMA application_id); a file of a later version or of
// another program is refused, never changed. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules.h"

struct sqlite3;

namespace Course {

// 1: the course; 2: the drills (drills, drill_chars); 3: the sending
// drill's fist (send_fists); 4: the alphabet of each level change, lesson
// and drill (a column `alphabet`, "latin" for what was there before). An
// older profile is brought up to this version when a command opens it to
// write; read, it reads as one without what the later versions added (all
// of it Latin).
inline constexpr int kSchemaVersion = 4;
inline constexpr std::int32_t kApplicationId = 0x4D524B43;  // "MRKC"
// How long a command waits for another one to finish with the profile.
inline constexpr int kBusyTimeoutMs = 60000;

struct LevelChange {
    std::string when;  // ISO 8601, UTC
    int level = kFirstLevel;
    std::string cause;  // "passed", "set"
    Alphabet::Name alphabet = Alphabet::Name::Latin;
};

struct Lesson {
    std::int64_t id = 0;
    std::string created;
    int level = kFirstLevel;
    std::string characters;
    std::string weak;   // the characters weighted up
    Settings settings;  // speeds, pitch, group length and alphabet it was made with
    double seconds = 0.0;
    std::uint64_t seed = 0;
    std::string text;  // as sent
};

struct ScoreRecord {
    std::int64_t lessonId = 0;
    std::string scored;
    std::string copy;  // as typed
    std::int64_t sentCharacters = 0;
    std::int64_t errors = 0;
    std::int64_t substitutions = 0;
    std::int64_t omissions = 0;
    std::int64_t insertions = 0;
    double accuracy = 0.0;
    double passMark = 90.0;
    bool passed = false;
    int levelBefore = kFirstLevel;
    int levelAfter = kFirstLevel;
    std::vector<CharCount> characters;
    std::vector<ConfusionCount> confusions;
};

// One character's results in a drill: how often it was played and typed
// right, and the response times of its answers (from the end of the sound
// to the key).
struct DrillChar {
    std::string character;
    std::int64_t sent = 0;
    std::int64_t correct = 0;
    double totalMs = 0.0;    // the response times added up
    std::int64_t timed = 0;  // answers timed
    friend bool operator==(const DrillChar&, const DrillChar&) = default;
};

// The sender's timing in a sending drill, as the decoder measured it: the
// lengths of the dots, dashes and gaps added up, and how many of each.
struct SendFist {
    double dotMs = 0.0, dashMs = 0.0, elementGapMs = 0.0, characterGapMs = 0.0, wordGapMs = 0.0;
    std::int64_t dots = 0, dashes = 0, elementGaps = 0, characterGaps = 0, wordGaps = 0;
    friend bool operator==(const SendFist&, const SendFist&) = default;
};

// A drill session: "drill" (instant recognition), "calls" (a callsign run)
// or "send" (a sending drill).
struct DrillSession {
    std::int64_t id = 0;
    std::string started;  // ISO 8601, UTC
    std::string kind;
    int level = kFirstLevel;
    Alphabet::Name alphabet = Alphabet::Name::Latin;
    int groupLength = 1;     // characters played at once (a call: 0)
    std::int64_t items = 0;  // characters, groups or calls played (send: characters sent)
    std::int64_t right = 0;  // of them right
    double startWpm = 0.0;
    double endWpm = 0.0;
    double topWpm = 0.0;
    double seconds = 0.0;
    double score = 0.0;  // calls: the run's score; send: the accuracy in %
    std::vector<DrillChar> characters;
    // send, heard through a sound input: the sender's timing (a key decoder
    // on a serial port sends characters only).
    std::optional<SendFist> fist;
};

// Everything a profile holds, oldest first.
struct History {
    Settings settings;
    std::vector<LevelChange> levels;
    std::vector<Lesson> lessons;
    std::vector<ScoreRecord> scores;  // in the order they were scored
    std::vector<DrillSession> drills;

    // The level in the alphabet set (each alphabet keeps its own).
    int level() const { return levelIn(settings.alphabet); }
    int levelIn(Alphabet::Name alphabet) const;
    const ScoreRecord* scoreOf(std::int64_t lessonId) const;
    // The newest lesson not scored yet, or none.
    const Lesson* waiting() const;
};

// $XDG_DATA_HOME/morvik/course.sqlite, or ~/.local/share/morvik/ when it is
// unset or not absolute; empty when neither can be found.
std::string defaultProfilePath();

class Profile {
public:
    Profile() = default;
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // Opens an existing profile to read (false with `*missing` when there is
    // none), or to change, creating it and its folder when needed. `error`
    // gets one line naming the file.
    bool openToRead(const std::string& path, bool* missing, std::string* error);
    bool openToWrite(const std::string& path, std::string* error);

    bool load(History* history, std::string* error);

    // One change: begin() waits for any other writer, commit() makes it last.
    bool begin(std::string* error);
    bool commit(std::string* error);
    void rollback();

    bool saveSettings(const Settings& s, std::string* error);
    bool addLevel(const LevelChange& change, std::string* error);
    bool addLesson(Lesson* lesson, std::string* error);  // sets lesson->id
    bool addScore(const ScoreRecord& score, std::string* error);
    bool addDrill(DrillSession* drill, std::string* error);  // sets drill->id

private:
    bool open(const std::string& path, int flags, bool create, std::string* error);
    bool exec(const char* sql, std::string* error);
    bool upgrade(std::string* error);
    std::string failure(std::string_view what) const;

    sqlite3* db_ = nullptr;
    std::string path_;
};

}  // namespace Course
