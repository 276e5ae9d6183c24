// morvik-score: counts known by hand for omissions, insertions and
// substitutions, the pass mark in the exit status, the JSON shape, the
// trainer's positional count, and bad input.
#include <string>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

ToolRun score(const QString& workDir, const QStringList& args, const QByteArray& input = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "tr_TR.UTF-8");  // a locale with its own i and I
    return runTool(MORVIK_SCORE_BIN, workDir, args, input, env);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(ScoreTool, CountsEachKindOfErrorAndSaysWhetherTheCopyPasses) {
    const struct {
        const char* name;
        QByteArray sent;
        QByteArray copy;
        int substitutions;
        int omissions;
        int insertions;
        double accuracy;
        int status;
    } cases[] = {
        {"perfect, other case and lines", "KMURE SNAPT\nLWIJZ\n", "kmure\nsnapt   lwijz", 0, 0, 0,
         100.0, 0},
        // 3 errors in 17 characters (the two word gaps count)
        {"one of each", "KMURE SNAPT LWIJZ", "kmre snaapt lwxjz", 1, 1, 1, 82.35, 1},
        // one missed letter early costs one error, not every later position
        {"one missed letter", "KMURE SNAPT LWIJZ KMURE SNAPT", "KMRE SNAPT LWIJZ KMURE SNAPT", 0, 1,
         0, 96.55, 0},
        // 3 of 30 wrong: exactly the pass mark
        {"the pass mark", "KMURE SNAPT LWIJZ KMURE SNAPTL", "KMUXE SNXPT LWIJZ KMUXE SNAPTL", 3, 0,
         0, 90.0, 0},
        // figures are rounded down: 86.666... is 86.66
        {"just below it", "KMURE SNAPT LWIJZ KMURE SNAPTL", "KMUXE SNXPT LWIJZ KMUXE SNAPXL", 4, 0,
         0, 86.66, 1},
        {"a missed word gap", "AB CD", "ABCD", 0, 1, 0, 80.0, 1},
        {"nothing copied", "PARIS", "", 0, 5, 0, 0.0, 1},
        {"more errors than letters", "E", "TTTT", 1, 0, 3, 0.0, 1},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        writeFile(dir.file("sent.txt"), c.sent);
        writeFile(dir.file("copy.txt"), c.copy);
        const ToolRun r = score(dir.path(), {"--json", "sent.txt", "copy.txt"});
        ASSERT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        QJsonParseError parseError;
        const QJsonObject o = QJsonDocument::fromJson(r.out, &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError)
            << c.name << ": " << r.out.toStdString();
        EXPECT_EQ(o["substitutions"].toInt(), c.substitutions) << c.name;
        EXPECT_EQ(o["omissions"].toInt(), c.omissions) << c.name;
        EXPECT_EQ(o["insertions"].toInt(), c.insertions) << c.name;
        EXPECT_EQ(o["errors"].toInt(), c.substitutions + c.omissions + c.insertions) << c.name;
        EXPECT_NEAR(o["accuracy"].toDouble(), c.accuracy, 0.005) << c.name;
        EXPECT_EQ(o["pass"].toBool(), c.status == 0) << c.name;
    }
}

TEST(ScoreTool, JsonHasOneObjectOfAFixedShape) {
    ScopedWorkDir dir;
    writeFile(dir.file("sent.txt"), "SHE SEES \"HIS\" SHOES\n");
    const ToolRun r = score(dir.path(), {"--json", "sent.txt", "-"}, "hhe see \"his\" hhoes");
    ASSERT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    const QStringList keys{"accuracy",
                           "aligned",
                           "confusions",
                           "copied_characters",
                           "errors",
                           "insertions",
                           "mode",
                           "omissions",
                           "pass",
                           "pass_mark",
                           "sent_characters",
                           "substitutions"};
    EXPECT_EQ(o.keys(), keys);
    EXPECT_EQ(o["mode"].toString(), "aligned");
    EXPECT_EQ(o["pass_mark"].toInt(), 90);
    EXPECT_EQ(o["sent_characters"].toInt(), 20);
    EXPECT_EQ(o["copied_characters"].toInt(), 19);
    EXPECT_EQ(o["aligned"].toObject()["sent"].toString(), "SHE SEES \"HIS\" SHOES");
    EXPECT_EQ(o["aligned"].toObject()["copy"].toString(), "HHE SEE_ \"HIS\" HHOES");
    const QJsonArray top = o["confusions"].toArray();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0].toObject(), (QJsonObject{{"sent", "S"}, {"copied", "H"}, {"count", 2}}));
    EXPECT_EQ(top[1].toObject(), (QJsonObject{{"sent", "S"}, {"copied", ""}, {"count", 1}}));
}

// The text report: counts, the aligned texts with brackets (no terminal
// here), and the table of the errors made most often.
TEST(ScoreTool, PrintsTheAlignedTextsAndTheFrequentErrors) {
    ScopedWorkDir dir;
    writeFile(dir.file("sent.txt"), "KMURE SNAPT LWIJZ");
    writeFile(dir.file("copy.txt"), "kmre snaapt lwxjz");
    const ToolRun r = score(dir.path(), {"sent.txt", "copy.txt"});
    EXPECT_EQ(r.status, 1);
    const QString out = QString::fromUtf8(r.out);
    EXPECT_TRUE(out.startsWith("accuracy: 82.3 % (not yet a pass; 90 % passes)\n"))
        << r.out.toStdString();
    EXPECT_TRUE(out.contains("errors: 3 (1 substituted, 1 missed, 1 extra)"))
        << r.out.toStdString();
    EXPECT_TRUE(out.contains("sent  KM[U]RE SN[_]APT LW[I]JZ\ncopy  KM[_]RE SN[A]APT LW[X]JZ\n"))
        << r.out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("\\n  I +X +1\\n"))) << r.out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression("\\n  U +\\(none\\) +1\\n")))
        << r.out.toStdString();
    EXPECT_FALSE(out.contains("\033")) << "no colour off a terminal";
}

// --positional counts as the trainer's Check: a missed letter shifts every
// later position.
TEST(ScoreTool, PositionalCountsAsTheTrainersCheck) {
    ScopedWorkDir dir;
    writeFile(dir.file("sent.txt"), "KMURE SNAPT");
    writeFile(dir.file("copy.txt"), "KMRE SNAPT");
    const ToolRun aligned = score(dir.path(), {"--json", "sent.txt", "copy.txt"});
    const ToolRun positional =
        score(dir.path(), {"--json", "--positional", "sent.txt", "copy.txt"});
    EXPECT_EQ(QJsonDocument::fromJson(aligned.out).object()["errors"].toInt(), 1);
    const QJsonObject o = QJsonDocument::fromJson(positional.out).object();
    EXPECT_EQ(o["mode"].toString(), "positional");
    EXPECT_EQ(o["errors"].toInt(), 8);  // URE SNAPT against RE SNAPT: all but K, M shifted
    EXPECT_EQ(o["compared"].toInt(), 10);
    EXPECT_EQ(positional.status, 1);

    // Check compares at most 300 characters
    writeFile(dir.file("long.txt"), QByteArray(400, 'E'));
    const ToolRun longRun = score(dir.path(), {"--json", "--positional", "long.txt", "long.txt"});
    const QJsonObject l = QJsonDocument::fromJson(longRun.out).object();
    EXPECT_EQ(l["compared"].toInt(), 300);
    EXPECT_EQ(l["errors"].toInt(), 0);
    EXPECT_EQ(longRun.status, 0);
}

// The printed figure and the verdict agree: 2249 of 2499 right is 89.996 %,
// shown as 89.9 (rounded down), not yet a pass; 2250 of 2500 is 90.0, a pass.
TEST(ScoreTool, TheFigureShownAgreesWithTheVerdict) {
    const struct {
        int length;
        const char* line;
        const char* json;
        int status;
    } cases[] = {
        {2499, "accuracy: 89.9 % (not yet a pass; 90 % passes)\n", "\"accuracy\":89.99,", 1},
        {2500, "accuracy: 90.0 % (pass; 90 % passes)\n", "\"accuracy\":90.00,", 0},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        QByteArray sent(c.length, 'K');
        QByteArray copy = sent;
        for (int k = 0; k < 250; ++k) copy[k * 9] = 'M';
        writeFile(dir.file("sent.txt"), sent);
        writeFile(dir.file("copy.txt"), copy);
        const ToolRun text = score(dir.path(), {"sent.txt", "copy.txt"});
        EXPECT_EQ(text.status, c.status) << c.length;
        EXPECT_TRUE(text.out.startsWith(c.line)) << text.out.left(80).toStdString();
        const ToolRun json = score(dir.path(), {"--json", "sent.txt", "copy.txt"});
        EXPECT_EQ(json.status, c.status) << c.length;
        EXPECT_TRUE(json.out.contains(c.json)) << json.out.left(80).toStdString();
    }
}

// A NUL or an escape sequence in the copy is shown as a visible escape and
// marked where it is an error; nothing reaches the terminal raw.
TEST(ScoreTool, ShowsControlCharactersAsEscapes) {
    ScopedWorkDir dir;
    writeFile(dir.file("sent.txt"), "KMKMK KMKMK");
    writeFile(dir.file("copy.txt"), QByteArray("KM\0MK K\x1b[31mKMK", 15));
    const ToolRun r = score(dir.path(), {"sent.txt", "copy.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.out.contains('\0'));
    EXPECT_FALSE(r.out.contains('\x1b'));
    EXPECT_TRUE(r.out.contains("errors: 5 (1 substituted, 0 missed, 4 extra)"))
        << r.out.toStdString();
    EXPECT_TRUE(
        r.out.contains("sent  KM[K   ]MK K[_   ___]MKMK\ncopy  KM[\\x00]MK K[\\x1b[31]MKMK\n"))
        << r.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).contains(QRegularExpression("\\n  K +\\\\x00 +1\\n")))
        << r.out.toStdString();
}

// Koch lesson 2 (two letters: few distinct stretches to go by) with a
// stretch not copied: the errors are the characters missed.
TEST(ScoreTool, CountsAStretchMissedInAKochLesson) {
    ScopedWorkDir dir;
    QByteArray sent;
    unsigned state = 1;
    for (int g = 0; g < 600; ++g) {
        if (g > 0) sent += ' ';
        for (int k = 0; k < 5; ++k) {
            state = state * 1103515245u + 12345u;
            sent += (state >> 16) % 2 ? 'K' : 'M';
        }
    }
    writeFile(dir.file("sent.txt"), sent);
    writeFile(dir.file("copy.txt"), sent.left(1500) + sent.mid(1600));
    const ToolRun r = score(dir.path(), {"--json", "sent.txt", "copy.txt"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o["errors"].toInt(), 100);
    EXPECT_EQ(o["omissions"].toInt(), 100);
    EXPECT_TRUE(o["pass"].toBool());
}

TEST(ScoreTool, RefusesBadInputWithOneLine) {
    const struct {
        QStringList args;
        const char* names;
    } cases[] = {
        {{}, "two files"},
        {{"sent.txt"}, "two files"},
        {{"sent.txt", "copy.txt", "third"}, "third"},
        {{"-", "-"}, "standard input"},
        {{"missing.txt", "copy.txt"}, "missing.txt"},
        {{"sent.txt", "."}, "."},
        {{"empty.txt", "copy.txt"}, "empty.txt"},
        {{"blank.txt", "copy.txt"}, "blank.txt"},
        {{"--bogus", "sent.txt", "copy.txt"}, "--bogus"},
        {{"--json=1", "sent.txt", "copy.txt"}, "--json"},
        {{"", "copy.txt"}, "empty"},
    };
    for (const auto& c : cases) {
        ScopedWorkDir dir;
        writeFile(dir.file("sent.txt"), "PARIS");
        writeFile(dir.file("copy.txt"), "PARIS");
        writeFile(dir.file("empty.txt"), "");
        writeFile(dir.file("blank.txt"), " \n\t\n");
        const ToolRun r = score(dir.path(), c.args);
        expectRefusal(r, c.names, c.args.join(' ').toStdString());
    }
}

TEST(ScoreTool, HelpAndVersion) {
    expectHelpAndVersion(MORVIK_SCORE_BIN, "morvik-score", "Usage: morvik-score");
}
