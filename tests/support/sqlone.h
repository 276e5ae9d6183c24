// The first column of the first row a query on an SQLite file gives, as
// text ("" when none, "cannot open" when the file cannot be opened): for
// tests that look into a profile the way any other program would.
#pragma once

#include <sqlite3.h>

#include <string>

inline std::string sqlOne(const std::string& path, const char* statement) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, statement, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        out = t != nullptr ? t : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}
