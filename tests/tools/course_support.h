// What the tests of morvik-course share: the tool run with its profile in
// the test's folder, and a SQLite connection of the test's own to check it.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testsupport.h"

inline QProcessEnvironment courseEnv(const QString& dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dir + "/data");
    return env;
}

inline QString profileOf(const QString& dir) { return dir + "/data/morvik/course.sqlite"; }

inline ToolRun course(const QString& dir, const QStringList& args, const QByteArray& input = {}) {
    return runTool(MORVIK_COURSE_BIN, dir, args, input, courseEnv(dir));
}

inline QJsonObject jsonOf(const ToolRun& r) {
    QJsonParseError e;
    const QJsonObject o = QJsonDocument::fromJson(r.out, &e).object();
    EXPECT_EQ(e.error, QJsonParseError::NoError) << r.out.toStdString() << r.err.toStdString();
    return o;
}

inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A connection of the test's own to a profile.
class Db {
public:
    explicit Db(const QString& path) {
        if (sqlite3_open(path.toLocal8Bit().constData(), &db_) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << path.toStdString();
        }
        sqlite3_busy_timeout(db_, 60000);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // The first column of each row, as text.
    std::vector<std::string> column(const char* sql) {
        std::vector<std::string> out;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.push_back(t ? t : "");
        }
        sqlite3_finalize(st);
        return out;
    }
    std::string one(const char* sql) {
        const auto rows = column(sql);
        return rows.empty() ? "" : rows[0];
    }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0; }

private:
    sqlite3* db_ = nullptr;
};
