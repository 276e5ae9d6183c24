// A learner's profile in SQLite (profile.h).
#include "profile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sqlite3.h>
#include <sys/stat.h>

namespace Course {

namespace {

// The tables of schema 1, made together for a new file. A score's key is its lesson's id, so each
// lesson has at most one score. Char_results and confusions hang off that score, with one row per
// lesson and character, or per lesson and sent/copied pair.
constexpr const char* kSchema = R"sql(
CREATE TABLE settings(
  key TEXT PRIMARY KEY,
  value REAL NOT NULL);
CREATE TABLE levels(
  id INTEGER PRIMARY KEY,
  changed TEXT NOT NULL,
  level INTEGER NOT NULL,
  cause TEXT NOT NULL);
CREATE TABLE lessons(
  id INTEGER PRIMARY KEY,
  created TEXT NOT NULL,
  level INTEGER NOT NULL,
  characters TEXT NOT NULL,
  weak TEXT NOT NULL,
  char_wpm REAL NOT NULL,
  overall_wpm REAL NOT NULL,
  pitch_hz REAL NOT NULL,
  group_length INTEGER NOT NULL,
  seconds REAL NOT NULL,
  seed INTEGER NOT NULL,
  sent_text TEXT NOT NULL);
CREATE TABLE scores(
  lesson_id INTEGER PRIMARY KEY REFERENCES lessons(id),
  scored TEXT NOT NULL,
  copy TEXT NOT NULL,
  sent_characters INTEGER NOT NULL,
  errors INTEGER NOT NULL,
  substitutions INTEGER NOT NULL,
  omissions INTEGER NOT NULL,
  insertions INTEGER NOT NULL,
  accuracy REAL NOT NULL,
  pass_mark REAL NOT NULL,
  passed INTEGER NOT NULL,
  level_before INTEGER NOT NULL,
  level_after INTEGER NOT NULL);
CREATE TABLE char_results(
  lesson_id INTEGER NOT NULL REFERENCES scores(lesson_id),
  character TEXT NOT NULL,
  sent INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  PRIMARY KEY(lesson_id, character));
CREATE TABLE confusions(
  lesson_id INTEGER NOT NULL REFERENCES scores(lesson_id),
  sent TEXT NOT NULL,
  copied TEXT NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY(lesson_id, sent, copied));
)sql";

// What version 2 added: the drills.
constexpr const char* kSchemaDrills = R"sql(
CREATE TABLE drills(
  id INTEGER PRIMARY KEY,
  started TEXT NOT NULL,
  kind TEXT NOT NULL,
  level INTEGER NOT NULL,
  group_length INTEGER NOT NULL,
  items INTEGER NOT NULL,
  right INTEGER NOT NULL,
  start_wpm REAL NOT NULL,
  end_wpm REAL NOT NULL,
  top_wpm REAL NOT NULL,
  seconds REAL NOT NULL,
  score REAL NOT NULL);
CREATE TABLE drill_chars(
  drill_id INTEGER NOT NULL REFERENCES drills(id),
  character TEXT NOT NULL,
  sent INTEGER NOT NULL,
  correct INTEGER NOT NULL,
  total_ms REAL NOT NULL,
  timed INTEGER NOT NULL,
  PRIMARY KEY(drill_id, character));
)sql";

// What version 3 added: the sending drill's fist, one row for each sending
// drill heard through a sound input.
constexpr const char* kSchemaFists = R"sql(
CREATE TABLE send_fists(
  drill_id INTEGER PRIMARY KEY REFERENCES drills(id),
  dot_ms REAL NOT NULL,
  dots INTEGER NOT NULL,
  dash_ms REAL NOT NULL,
  dashes INTEGER NOT NULL,
  element_gap_ms REAL NOT NULL,
  element_gaps INTEGER NOT NULL,
  character_gap_ms REAL NOT NULL,
  character_gaps INTEGER NOT NULL,
  word_gap_ms REAL NOT NULL,
  word_gaps INTEGER NOT NULL);
)sql";

// What version 4 added: the alphabet of each level change, lesson and
// drill; what was there before is Latin.
constexpr const char* kSchemaAlphabets = R"sql(
ALTER TABLE levels ADD COLUMN alphabet TEXT NOT NULL DEFAULT 'latin';
ALTER TABLE lessons ADD COLUMN alphabet TEXT NOT NULL DEFAULT 'latin';
ALTER TABLE drills ADD COLUMN alphabet TEXT NOT NULL DEFAULT 'latin';
)sql";

// An empty or unknown stored name reads as Latin. Rows from before schema 4 come out Latin through
// the same path.
Alphabet::Name alphabetOf(const std::string& name) {
    return Alphabet::parseName(name).value_or(Alphabet::Name::Latin);
}

// The text that the `alphabet` columns store. alphabetOf turns it back into a name when the
// profile is loaded.
std::string textOf(Alphabet::Name name) { return std::string(Alphabet::nameOf(name)); }

// One prepared statement, finalised on destruction.
class Statement {
public:
    // A failed prepare leaves `prepared_` false and keeps its code in `rc_`. Callers test ok()
    // before relying on any step, and finalising a null statement is a no-op in SQLite.
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
        prepared_ = rc_ == SQLITE_OK;
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Prepared, and no step or reset has failed.
    bool ok() const {
        // A failed prepare stays not ok even after a later reset() returns SQLITE_OK. A step that
        // ended in SQLITE_ROW or SQLITE_DONE still counts as ok.
        return prepared_ && (rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE);
    }
    int rc() const { return rc_; }
    void bind(int i, std::int64_t v) { sqlite3_bind_int64(st_, i, v); }
    void bind(int i, double v) { sqlite3_bind_double(st_, i, v); }
    void bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once. That lets callers bind temporaries
        // such as std::string("group_length").
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() {
        rc_ = sqlite3_step(st_);
        return rc_;
    }
    std::int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
    double real(int i) const { return sqlite3_column_double(st_, i); }
    std::string text(int i) const {
        // A NULL column gives an empty string. The length comes from sqlite3_column_bytes, called
        // after sqlite3_column_text, so the whole stored text is kept.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))) : "";
    }
    // Resetting also clears the bindings, so each reuse must bind every parameter again. It
    // returns false when the reset reports the error of the step before it.
    bool reset() {
        rc_ = sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
        return rc_ == SQLITE_OK;
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
    bool prepared_ = false;
};

// The settings as keys and values.
struct SettingKey {
    // The `key` column of the settings table.
    const char* key;
    // A pointer to one double member of Settings. Only double fields can be listed here:
    // groupLength and the alphabet are saved and loaded by hand.
    double Settings::*field;
};
// Every double setting, with the key it is stored under. saveSettings and load walk the same list,
// so a field added here is saved and read back without other changes.
constexpr SettingKey kSettingKeys[] = {
    {"char_wpm", &Settings::charWpm}, {"overall_wpm", &Settings::overallWpm},
    {"minutes", &Settings::minutes},  {"pass_mark", &Settings::passMark},
    {"pitch_hz", &Settings::pitchHz},
};

// Makes each folder above the file. Each prefix of the path that ends before a '/' is created with
// mode 0700, and the last part (the file itself) is skipped. For
// "/home/u/.local/share/morvik/course.sqlite", /home through /home/u/.local/share/morvik are tried
// in turn. Folders that already exist give EEXIST and are passed over. Starting the search at
// index 1 skips the root slash of an absolute path.
bool makeFolders(const std::string& path, std::string* error) {
    for (std::size_t at = 1; (at = path.find('/', at)) != std::string::npos; ++at) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

// A linear search that returns the first score for the lesson. The pointer points into `scores`
// and is valid only until that vector changes.
const ScoreRecord* History::scoreOf(std::int64_t lessonId) const {
    for (const ScoreRecord& s : scores) {
        if (s.lessonId == lessonId) return &s;
    }
    return nullptr;
}

// Since `levels` is oldest first, the newest change in that alphabet wins. An alphabet with no
// change yet is at kFirstLevel.
int History::levelIn(Alphabet::Name alphabet) const {
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        if (it->alphabet == alphabet) return it->level;
    }
    return kFirstLevel;
}

// Walks from the newest lesson back and returns the first one scoreOf finds no score for. Each
// step is a linear scan of `scores`.
const Lesson* History::waiting() const {
    for (auto it = lessons.rbegin(); it != lessons.rend(); ++it) {
        if (scoreOf(it->id) == nullptr) return &*it;
    }
    return nullptr;
}

// A relative XDG_DATA_HOME or HOME is ignored, as if unset. An empty result leaves the caller to
// ask for a path.
std::string defaultProfilePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/morvik/course.sqlite";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/morvik/course.sqlite";
    }
    return {};
}

// sqlite3_open_v2 can leave a handle even when opening fails, so the handle is closed whenever it
// is set.
Profile::~Profile() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

// Turns the connection's last error into one line naming the file. Extended codes are masked to
// their primary code, so every SQLITE_IOERR_* variant lands on the SQLITE_IOERR case. With no
// connection at all the error counts as SQLITE_CANTOPEN.
std::string Profile::failure(std::string_view what) const {
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    const std::string file = "the profile " + path_;
    switch (code & 0xFF) {
        case SQLITE_FULL:
            return file + ": the disk is full; nothing was changed";
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return file + " cannot be written (read-only); nothing was changed";
        case SQLITE_CANTOPEN:
            return file + " cannot be opened" +
                   (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return file +
                   " is damaged or not a database; it was left as it is; allowed: a "
                   "morvik-course profile (move this file away to start a new one)";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            // Reached only after the busy timeout ran out. With kBusyTimeoutMs at 60000, the
            // message says 60 s.
            return file + " was kept busy by another command for over " +
                   std::to_string(kBusyTimeoutMs / 1000) + " s; nothing was changed";
        case SQLITE_IOERR: {
            // The operating system's error for the failed read or write, or SQLite's own message
            // when there is none.
            const int e = sqlite3_system_errno(db_);
            return file + " cannot be written (" +
                   (e != 0 ? std::string(std::strerror(e)) : std::string(sqlite3_errmsg(db_))) +
                   "; is the disk full?); nothing was changed";
        }
        default:
            return file + ": " + std::string(what) + ": " +
                   (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open");
    }
}

// sqlite3_exec runs every statement in `sql`, so a whole schema text goes through in one call. The
// first failing statement stops it, and its error is described.
bool Profile::exec(const char* sql, std::string* error) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = failure("cannot be read");
        return false;
    }
    return true;
}

// The connection is meant for one thread (NOMUTEX). Extended result codes are switched on so
// failure() can tell causes apart. The busy timeout makes a second command wait for the first
// instead of failing. `create` decides whether an empty file gets the schema and an old one an
// upgrade.
bool Profile::open(const std::string& path, int flags, bool create, std::string* error) {
    path_ = path;
    errno = 0;
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = failure("cannot be opened");
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // What the file is: the program's mark and the schema's version.
    std::int64_t version = 0;
    std::int64_t application = 0;
    std::int64_t tables = 0;
    {
        // The program's mark, the schema version and the number of schema objects are read before
        // anything else. From them open() decides whether the file may be used at all.
        Statement a(db_, "PRAGMA application_id");
        Statement v(db_, "PRAGMA user_version");
        Statement t(db_, "SELECT count(*) FROM sqlite_master");
        if (!a.ok() || !v.ok() || !t.ok() || a.step() != SQLITE_ROW || v.step() != SQLITE_ROW ||
            t.step() != SQLITE_ROW) {
            *error = failure("cannot be read");
            return false;
        }
        application = a.integer(0);
        version = v.integer(0);
        tables = t.integer(0);
    }
    // The file is accepted when it carries this program's mark, or when it is wholly new (mark 0
    // and no tables). A file with tables but mark 0 belongs to something else and is refused
    // untouched.
    if (application != kApplicationId && (application != 0 || tables != 0)) {
        *error = "the profile " + path +
                 " is not a morvik-course profile; it was left as it is; allowed: a "
                 "morvik-course profile (--profile FILE)";
        return false;
    }
    // A later schema is refused before any transaction starts, so the file is never written.
    if (version > kSchemaVersion) {
        *error = "the profile " + path + " was written by a later morvik-course (schema " +
                 std::to_string(version) + "; this one knows " + std::to_string(kSchemaVersion) +
                 "); it was left as it is; allowed: a profile of schema " +
                 std::to_string(kSchemaVersion) + " or older (or a later morvik-course)";
        return false;
    }
    if (tables == 0) {
        // Opened only to read, an empty file gets no schema. load() finds no lessons table and
        // returns an empty History.
        if (!create) return true;  // an empty file: read as a new profile
        // BEGIN IMMEDIATE takes the write lock first, so the table count below cannot change
        // before the schema is made.
        if (!begin(error)) return false;
        // Another command may have made it meanwhile.
        Statement t(db_, "SELECT count(*) FROM sqlite_master");
        if (t.step() != SQLITE_ROW) {
            *error = failure("cannot be read");
            rollback();
            return false;
        }
        if (t.integer(0) == 0) {
            const std::string pragmas =
                "PRAGMA application_id = " + std::to_string(kApplicationId) +
                "; PRAGMA user_version = " + std::to_string(kSchemaVersion);
            if (!exec(kSchema, error) || !exec(kSchemaDrills, error) ||
                !exec(kSchemaFists, error) || !exec(kSchemaAlphabets, error) ||
                !exec(pragmas.c_str(), error)) {
                rollback();
                return false;
            }
        }
        return commit(error);
    }
    // Opened to read, an older file stays as it is. load() reads it with what the later versions
    // added left out.
    if (version < kSchemaVersion && create) return upgrade(error);
    return true;
}

// Brings a profile of an older schema up to this one, in one transaction
// (another command may have done it meanwhile).
bool Profile::upgrade(std::string* error) {
    // The version is read again under the write lock, since another command may have upgraded the
    // file after open() looked.
    if (!begin(error)) return false;
    Statement v(db_, "PRAGMA user_version");
    if (!v.ok() || v.step() != SQLITE_ROW) {
        *error = failure("cannot be read");
        rollback();
        return false;
    }
    const std::int64_t version = v.integer(0);
    // Each step runs only for versions below it, in order. Version 1 gets the drills, the fists
    // and the alphabets; version 3 gets only the alphabets. Any failure rolls back every step.
    if ((version < 2 && !exec(kSchemaDrills, error)) ||
        (version < 3 && !exec(kSchemaFists, error)) ||
        (version < 4 && !exec(kSchemaAlphabets, error))) {
        rollback();
        return false;
    }
    const std::string pragma = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    if (!exec(pragma.c_str(), error)) {
        rollback();
        return false;
    }
    return commit(error);
}

// Only ENOENT counts as missing. Any other stat failure falls through to open(), which reports the
// real error. Without SQLITE_OPEN_CREATE, open() cannot make the file.
bool Profile::openToRead(const std::string& path, bool* missing, std::string* error) {
    struct stat st {};
    *missing = false;
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        *missing = true;
        return false;
    }
    // Read-write when it can be, so that a transaction a crash left behind
    // is rolled back before reading; SQLite falls back to read-only.
    return open(path, SQLITE_OPEN_READWRITE, false, error);
}

bool Profile::openToWrite(const std::string& path, std::string* error) {
    // The folders must exist before SQLite can create the file inside them.
    if (!makeFolders(path, error)) return false;
    if (!open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true, error)) return false;
    // SQLite can open a file it may not write in read-only mode. That is caught here, before any
    // change is tried.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        *error = "the profile " + path + " cannot be written (read-only); nothing was changed";
        return false;
    }
    return true;
}

bool Profile::begin(std::string* error) {
    // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here
    // under the busy timeout rather than partway through a change.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = failure("cannot be changed");
        return false;
    }
    return true;
}

bool Profile::commit(std::string* error) {
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = failure("cannot be changed");
        // The connection is not left inside a transaction when the commit fails.
        rollback();
        return false;
    }
    return true;
}

void Profile::rollback() {
    // A transaction is open only while autocommit is off. Calling this when nothing is open, or
    // when SQLite already ended the transaction, does nothing.
    if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool Profile::load(History* h, std::string* error) {
    *h = History{};
    Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'lessons'");
    if (!tables.ok() || tables.step() != SQLITE_ROW) {
        *error = failure("cannot be read");
        return false;
    }
    // With no lessons table the file is empty (read-only on a new file). That is a new profile,
    // not an error.
    if (tables.integer(0) == 0) return true;  // empty: a new profile
    // Inside a change (begin()) it reads what that change sees; else in a
    // read transaction of its own, so that the tables agree.
    const bool own = sqlite3_get_autocommit(db_) != 0;
    if (own && sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *error = failure("cannot be read");
        return false;
    }
    bool ok = true;
    // Collects the state of every statement. Once one fails, `ok` stays false and later sections
    // are skipped.
    auto check = [&](Statement& st) { ok = ok && st.ok(); };
    // Before schema 4 everything was Latin.
    std::int64_t version = 0;
    {
        Statement v(db_, "PRAGMA user_version");
        if (v.ok() && v.step() == SQLITE_ROW) version = v.integer(0);
        check(v);
    }
    // Spliced into the selects below: the alphabet column on schema 4, else the literal 'latin',
    // so every row reads as Latin.
    const std::string alphabet = version >= 4 ? "alphabet" : "'latin'";
    {
        Statement s(db_, "SELECT key, value FROM settings");
        // Unknown keys are ignored, and a missing key keeps the default from Settings. Every value
        // is stored as REAL, so group_length 5 comes back as 5.0 and integer() turns it into 5.
        while (s.ok() && s.step() == SQLITE_ROW) {
            const std::string key = s.text(0);
            for (const SettingKey& k : kSettingKeys) {
                if (key == k.key) h->settings.*k.field = s.real(1);
            }
            if (key == "group_length") h->settings.groupLength = static_cast<int>(s.integer(1));
            if (key == "alphabet") {
                // The alphabet is stored as its index in Alphabet::names(). An index outside that
                // list keeps the default alphabet.
                const std::int64_t n = s.integer(1);
                if (n >= 0 && n < static_cast<std::int64_t>(Alphabet::names().size()))
                    h->settings.alphabet = Alphabet::names()[static_cast<std::size_t>(n)];
            }
        }
        check(s);
    }
    {
        // Ordered by id, which is the order of insertion, so levelIn finds the newest change last.
        Statement s(
            db_,
            ("SELECT changed, level, cause, " + alphabet + " FROM levels ORDER BY id").c_str());
        while (s.ok() && s.step() == SQLITE_ROW) {
            h->levels.push_back(
                {s.text(0), static_cast<int>(s.integer(1)), s.text(2), alphabetOf(s.text(3))});
        }
        check(s);
    }
    {
        Statement s(db_, ("SELECT id, created, level, characters, weak, char_wpm, overall_wpm, "
                          "pitch_hz, group_length, seconds, seed, sent_text, " +
                          alphabet + " FROM lessons ORDER BY id")
                             .c_str());
        while (s.ok() && s.step() == SQLITE_ROW) {
            Lesson l;
            l.id = s.integer(0);
            l.created = s.text(1);
            l.level = static_cast<int>(s.integer(2));
            l.characters = s.text(3);
            l.weak = s.text(4);
            l.settings.charWpm = s.real(5);
            l.settings.overallWpm = s.real(6);
            l.settings.pitchHz = s.real(7);
            l.settings.groupLength = static_cast<int>(s.integer(8));
            l.seconds = s.real(9);
            l.seed = static_cast<std::uint64_t>(s.integer(10));
            l.text = s.text(11);
            l.settings.alphabet = alphabetOf(s.text(12));
            h->lessons.push_back(std::move(l));
        }
        check(s);
    }
    {
        Statement s(db_,
                    "SELECT lesson_id, scored, copy, sent_characters, errors, substitutions, "
                    "omissions, insertions, accuracy, pass_mark, passed, level_before, "
                    "level_after FROM scores ORDER BY rowid");
        // The per-score queries are prepared once, then bound to each lesson id and reset after
        // use. reset() clears the binding for the next score.
        Statement c(db_, "SELECT character, sent, correct FROM char_results WHERE lesson_id = ?");
        Statement f(db_,
                    "SELECT sent, copied, count FROM confusions WHERE lesson_id = ? "
                    "ORDER BY count DESC, sent, copied");
        // A failure in a per-score query also stops the outer loop, since c.ok() and f.ok() are
        // tested before each new score is stepped.
        while (s.ok() && c.ok() && f.ok() && s.step() == SQLITE_ROW) {
            ScoreRecord r;
            r.lessonId = s.integer(0);
            r.scored = s.text(1);
            r.copy = s.text(2);
            r.sentCharacters = s.integer(3);
            r.errors = s.integer(4);
            r.substitutions = s.integer(5);
            r.omissions = s.integer(6);
            r.insertions = s.integer(7);
            r.accuracy = s.real(8);
            r.passMark = s.real(9);
            r.passed = s.integer(10) != 0;
            r.levelBefore = static_cast<int>(s.integer(11));
            r.levelAfter = static_cast<int>(s.integer(12));
            c.bind(1, r.lessonId);
            while (c.step() == SQLITE_ROW) {
                r.characters.push_back({c.text(0), c.integer(1), c.integer(2)});
            }
            check(c);
            c.reset();
            f.bind(1, r.lessonId);
            while (f.step() == SQLITE_ROW)
                r.confusions.push_back({f.text(0), f.text(1), f.integer(2)});
            check(f);
            f.reset();
            h->scores.push_back(std::move(r));
        }
        check(s);
        check(c);
        check(f);
    }
    // A profile of schema 1, opened only to read, has no drills.
    Statement drills(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'drills'");
    check(drills);
    // Stepping the count happens only while reading still works. A profile of schema 1 opened to
    // read has no drills table, so the drills are left empty.
    if (ok && drills.step() == SQLITE_ROW && drills.integer(0) > 0) {
        Statement s(db_, ("SELECT id, started, kind, level, group_length, items, right, "
                          "start_wpm, end_wpm, top_wpm, seconds, score, " +
                          alphabet + " FROM drills ORDER BY id")
                             .c_str());
        // A drill's characters come back in character order, whatever order addDrill inserted them
        // in.
        Statement c(db_,
                    "SELECT character, sent, correct, total_ms, timed FROM drill_chars "
                    "WHERE drill_id = ? ORDER BY character");
        while (s.ok() && c.ok() && s.step() == SQLITE_ROW) {
            DrillSession d;
            d.id = s.integer(0);
            d.started = s.text(1);
            d.kind = s.text(2);
            d.level = static_cast<int>(s.integer(3));
            d.groupLength = static_cast<int>(s.integer(4));
            d.items = s.integer(5);
            d.right = s.integer(6);
            d.startWpm = s.real(7);
            d.endWpm = s.real(8);
            d.topWpm = s.real(9);
            d.seconds = s.real(10);
            d.score = s.real(11);
            d.alphabet = alphabetOf(s.text(12));
            c.bind(1, d.id);
            while (c.step() == SQLITE_ROW) {
                d.characters.push_back(
                    {c.text(0), c.integer(1), c.integer(2), c.real(3), c.integer(4)});
            }
            check(c);
            c.reset();
            h->drills.push_back(std::move(d));
        }
        check(s);
        check(c);
    }
    // Schema 3: the fists of the sending drills.
    Statement fists(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'send_fists'");
    check(fists);
    // Each fist is attached to the drill with its drill_id by a scan over all loaded drills. A
    // fist whose drill is not among them is dropped.
    if (ok && fists.step() == SQLITE_ROW && fists.integer(0) > 0) {
        Statement s(db_,
                    "SELECT drill_id, dot_ms, dots, dash_ms, dashes, element_gap_ms, "
                    "element_gaps, character_gap_ms, character_gaps, word_gap_ms, word_gaps "
                    "FROM send_fists");
        while (s.ok() && s.step() == SQLITE_ROW) {
            SendFist f;
            // Column 0, the drill id, is matched against the drills below rather than stored in
            // the fist.
            f.dotMs = s.real(1);
            f.dots = s.integer(2);
            f.dashMs = s.real(3);
            f.dashes = s.integer(4);
            f.elementGapMs = s.real(5);
            f.elementGaps = s.integer(6);
            f.characterGapMs = s.real(7);
            f.characterGaps = s.integer(8);
            f.wordGapMs = s.real(9);
            f.wordGaps = s.integer(10);
            for (DrillSession& d : h->drills) {
                if (d.id == s.integer(0)) d.fist = f;
            }
        }
        check(s);
    }
    // The count statements are checked again after their steps, so a failed count also counts as a
    // failure.
    check(fists);
    check(drills);
    if (!ok) {
        *error = failure("cannot be read");
        // Only a read transaction this call began is rolled back. One opened by the caller's
        // begin() is left to the caller.
        if (own) rollback();
        return false;
    }
    // Ends the read transaction this call began. Inside the caller's change it returns true and
    // leaves that change open.
    return !own || exec("COMMIT", error);
}

bool Profile::saveSettings(const Settings& settings, std::string* error) {
    // INSERT OR REPLACE on the key, so saving again overwrites each value. The same statement is
    // reused for every key and reset between rows.
    Statement s(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
    bool ok = s.ok();
    for (const SettingKey& k : kSettingKeys) {
        if (!ok) break;
        s.bind(1, std::string(k.key));
        s.bind(2, settings.*k.field);
        ok = s.step() == SQLITE_DONE && s.reset();
    }
    if (!ok) {
        *error = failure("cannot be changed");
        return false;
    }
    {
        s.bind(1, std::string("group_length"));
        // Stored as a REAL like the other settings, since `value` is declared REAL. load() turns
        // it back into an int.
        s.bind(2, static_cast<double>(settings.groupLength));
        ok = s.step() == SQLITE_DONE && s.reset();
    }
    if (ok) {
        // The alphabet as its place in Alphabet::names().
        s.bind(1, std::string("alphabet"));
        // Stored as the alphabet's index into Alphabet::names(), widened to a double. load()
        // checks that index against the list.
        s.bind(2, static_cast<double>(settings.alphabet));
        // The last row needs no reset. The statement is finalised when it goes out of scope.
        ok = s.step() == SQLITE_DONE;
    }
    if (!ok) *error = failure("cannot be changed");
    return ok;
}

bool Profile::addLevel(const LevelChange& change, std::string* error) {
    Statement s(db_, "INSERT INTO levels(changed, level, cause, alphabet) VALUES(?, ?, ?, ?)");
    s.bind(1, change.when);
    s.bind(2, static_cast<std::int64_t>(change.level));
    s.bind(3, change.cause);
    s.bind(4, textOf(change.alphabet));
    if (!s.ok() || s.step() != SQLITE_DONE) {
        *error = failure("cannot be changed");
        return false;
    }
    return true;
}

bool Profile::addLesson(Lesson* l, std::string* error) {
    Statement s(db_,
                "INSERT INTO lessons(created, level, characters, weak, char_wpm, overall_wpm, "
                "pitch_hz, group_length, seconds, seed, sent_text, alphabet) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, l->created);
    s.bind(2, static_cast<std::int64_t>(l->level));
    s.bind(3, l->characters);
    s.bind(4, l->weak);
    s.bind(5, l->settings.charWpm);
    s.bind(6, l->settings.overallWpm);
    s.bind(7, l->settings.pitchHz);
    s.bind(8, static_cast<std::int64_t>(l->settings.groupLength));
    s.bind(9, l->seconds);
    // A seed above the int64 range is stored as the matching negative number. load() casts it back
    // to uint64_t, which gives the same bits, so 2^63 comes back as 2^63.
    s.bind(10, static_cast<std::int64_t>(l->seed));
    s.bind(11, l->text);
    s.bind(12, textOf(l->settings.alphabet));
    if (!s.ok() || s.step() != SQLITE_DONE) {
        *error = failure("cannot be changed");
        return false;
    }
    // The id SQLite gave the new row, which later scores use as their lesson_id.
    l->id = sqlite3_last_insert_rowid(db_);
    return true;
}

bool Profile::addScore(const ScoreRecord& r, std::string* error) {
    Statement s(db_,
                "INSERT INTO scores(lesson_id, scored, copy, sent_characters, errors, "
                "substitutions, omissions, insertions, accuracy, pass_mark, passed, "
                "level_before, level_after) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // `lessonId` is the scores key, so a second score for the same lesson fails the insert here.
    s.bind(1, r.lessonId);
    s.bind(2, r.scored);
    s.bind(3, r.copy);
    s.bind(4, r.sentCharacters);
    s.bind(5, r.errors);
    s.bind(6, r.substitutions);
    s.bind(7, r.omissions);
    s.bind(8, r.insertions);
    s.bind(9, r.accuracy);
    s.bind(10, r.passMark);
    s.bind(11, static_cast<std::int64_t>(r.passed ? 1 : 0));
    s.bind(12, static_cast<std::int64_t>(r.levelBefore));
    s.bind(13, static_cast<std::int64_t>(r.levelAfter));
    if (!s.ok() || s.step() != SQLITE_DONE) {
        *error = failure("cannot be changed");
        return false;
    }
    bool ok = true;
    Statement c(db_,
                "INSERT INTO char_results(lesson_id, character, sent, correct) "
                "VALUES(?, ?, ?, ?)");
    for (const CharCount& ch : r.characters) {
        if (!ok) break;
        c.bind(1, r.lessonId);
        c.bind(2, ch.character);
        c.bind(3, ch.sent);
        c.bind(4, ch.correct);
        // The first failed row stops the loop and sets the error. Rows already inserted are not
        // removed here; a caller's rollback() undoes them.
        ok = c.ok() && c.step() == SQLITE_DONE && c.reset();
        if (!ok) *error = failure("cannot be changed");
    }
    Statement f(db_, "INSERT INTO confusions(lesson_id, sent, copied, count) VALUES(?, ?, ?, ?)");
    for (const ConfusionCount& x : r.confusions) {
        if (!ok) break;
        f.bind(1, r.lessonId);
        f.bind(2, x.sent);
        f.bind(3, x.copied);
        f.bind(4, x.count);
        ok = f.ok() && f.step() == SQLITE_DONE && f.reset();
        if (!ok) *error = failure("cannot be changed");
    }
    return ok;
}

bool Profile::addDrill(DrillSession* d, std::string* error) {
    Statement s(db_,
                "INSERT INTO drills(started, kind, level, group_length, items, right, start_wpm, "
                "end_wpm, top_wpm, seconds, score, alphabet) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, d->started);
    s.bind(2, d->kind);
    s.bind(3, static_cast<std::int64_t>(d->level));
    s.bind(4, static_cast<std::int64_t>(d->groupLength));
    s.bind(5, d->items);
    s.bind(6, d->right);
    s.bind(7, d->startWpm);
    s.bind(8, d->endWpm);
    s.bind(9, d->topWpm);
    s.bind(10, d->seconds);
    s.bind(11, d->score);
    s.bind(12, textOf(d->alphabet));
    if (!s.ok() || s.step() != SQLITE_DONE) {
        *error = failure("cannot be changed");
        return false;
    }
    // The id is set before the character and fist rows, which reference it. It stays set even when
    // a later insert fails.
    d->id = sqlite3_last_insert_rowid(db_);
    Statement c(db_,
                "INSERT INTO drill_chars(drill_id, character, sent, correct, total_ms, timed) "
                "VALUES(?, ?, ?, ?, ?, ?)");
    for (const DrillChar& ch : d->characters) {
        c.bind(1, d->id);
        c.bind(2, ch.character);
        c.bind(3, ch.sent);
        c.bind(4, ch.correct);
        c.bind(5, ch.totalMs);
        c.bind(6, ch.timed);
        if (!c.ok() || c.step() != SQLITE_DONE || !c.reset()) {
            *error = failure("cannot be changed");
            return false;
        }
    }
    // A drill with no fist (a sending drill from a key decoder, or any other kind) stores no
    // send_fists row.
    if (!d->fist) return true;
    Statement f(db_,
                "INSERT INTO send_fists(drill_id, dot_ms, dots, dash_ms, dashes, "
                "element_gap_ms, element_gaps, character_gap_ms, character_gaps, word_gap_ms, "
                "word_gaps) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const SendFist& x = *d->fist;
    f.bind(1, d->id);
    f.bind(2, x.dotMs);
    f.bind(3, x.dots);
    f.bind(4, x.dashMs);
    f.bind(5, x.dashes);
    f.bind(6, x.elementGapMs);
    f.bind(7, x.elementGaps);
    f.bind(8, x.characterGapMs);
    f.bind(9, x.characterGaps);
    f.bind(10, x.wordGapMs);
    f.bind(11, x.wordGaps);
    if (!f.ok() || f.step() != SQLITE_DONE) {
        *error = failure("cannot be changed");
        return false;
    }
    return true;
}

}  // namespace Course
