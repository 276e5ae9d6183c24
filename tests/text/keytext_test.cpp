// What a key decoder sends, as text for the input box.
#include "keytext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KeepChunk, OnlyALoneSpaceIsDroppedAndOnlyWithoutAutoSpace) {
    const struct {
        const char* chunk;
        bool autoSpace;
        bool kept;
    } cases[] = {
        {" ", true, true},   {" ", false, false}, {"  ", false, true}, {"A ", false, true},
        {" A", false, true}, {"A", false, true},  {"\n", false, true}, {"", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyText::keepChunk(c.chunk, c.autoSpace), c.kept)
            << '"' << c.chunk << "\" autoSpace " << c.autoSpace;
    }
}

TEST(KeyTextDecoder, AsciiWithHighBytesAsQuestionMarksAndOneBreakPerLineEnd) {
    using Chunks = std::vector<std::string>;
    const struct {
        const char* name;
        Chunks chunks;
        Chunks expected;
    } cases[] = {
        {"plain", {"CQ DE"}, {"CQ DE"}},
        {"high bytes",
         {"A\x80\xff"
          "B"},
         {"A??B"}},
        {"low control bytes kept", {std::string("\x01\t", 2)}, {std::string("\x01\t", 2)}},
        {"a zero byte kept", {std::string("A\0B", 3)}, {std::string("A\0B", 3)}},
        {"LF", {"A\nB"}, {"A\nB"}},
        {"CR", {"A\rB"}, {"A\nB"}},
        {"CR LF", {"A\r\nB"}, {"A\nB"}},
        {"CR LF split", {"A\r", "\nB"}, {"A\n", "B"}},
        {"LF alone after CR", {"\r", "\n"}, {"\n", ""}},
        {"CR CR LF", {"\r\r\n"}, {"\n\n"}},
        {"LF CR", {"\n\r"}, {"\n\n"}},
        {"CR then space", {"\r", " ", "\n"}, {"\n", " ", "\n"}},
    };
    for (const auto& c : cases) {
        KeyText::Decoder decoder;
        Chunks got;
        for (const std::string& chunk : c.chunks) got.push_back(decoder.decode(chunk));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(KeyTextDecoder, ResetForgetsAPendingCr) {
    KeyText::Decoder decoder;
    EXPECT_EQ(decoder.decode("\r"), "\n");
    decoder.reset();
    EXPECT_EQ(decoder.decode("\nA"), "\nA");
}
