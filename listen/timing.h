// Morse timing: mark and space lengths in, characters out. The speed is
// learned from the marks (two clusters, dots and dashes, over the last ones
// heard) and followed as it changes; spaces are judged against it.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "alphabet.h"
#include "gaps.h"

namespace Listen {

// The sender's timing over everything heard: sums and counts, so a caller
// can report means (ms) or combine sessions. Only elements of characters
// that were read count; pauses that end a line are no word gaps.
struct Fist {
    double dotMs = 0, dashMs = 0, elementGapMs = 0, characterGapMs = 0, wordGapMs = 0;
    long dots = 0, dashes = 0, elementGaps = 0, characterGaps = 0, wordGaps = 0;
};

class Timing {
public:
    // Patterns are read as characters of `alphabet` (and as prosigns).
    explicit Timing(double startUnitMs, Alphabet::Name alphabet = Alphabet::kDefault);

    // Starts over at a dot of `unitMs`, forgetting the marks heard; `trusted`
    // when that speed was measured (then it counts as settled at once).
    void restart(double unitMs, bool trusted);

    // A mark (tone) of `ms` just ended; a space begins.
    void markEnded(double ms);
    // The current space has lasted `ms` so far (called as it grows). A
    // character is complete after two dots of space; a word gap is told
    // from a character gap by the sender's own gaps (GapClusters).
    void spaceGrew(double ms);
    // A mark begins after a space of `ms`.
    void markStarted(double spaceMs);
    // End of input: the character still being keyed is complete.
    void finish();

    // Decoded text since the last take (see Decoder::take).
    std::string take();
    // The dot length now assumed, ms.
    double unitMs() const { return unit_; }
    // The gap between the elements of a character, ms: a dot at standard
    // weighting, shorter from a heavy key (marks lengthened, gaps shortened
    // by as much); the dot length until a few were heard.
    double elementGapMs() const { return elementGapMs_ > 0 ? elementGapMs_ : unit_; }
    // The dot as the filters should see it: on a clean signal, the element
    // gap where it is clearly shorter than the dot (a heavy key), else the
    // dot. (In noise, marks split by the noise would pass for short gaps.)
    double shortestMs() const {
        return clean_ && elementGapMs() < 0.65 * unit_ ? 1.1 * elementGapMs() : unit_;
    }
    // Where the signal does not stand far above the noise, `noted` is told
    // of each character as it ends (characterIndex() is its index then), so
    // that the word reader can find its sound again.
    void setCharacterNoter(std::function<void()> noted) { noted_ = std::move(noted); }
    // A character held with its word.
    struct Character {
        long index;     // characters ended before it since the start; -1: a word gap
        std::string c;  // as read (see take), " " for a word gap
    };
    // Where the signal does not stand far above the noise, the characters
    // of each word are held until the word has ended, and the text printed
    // for them is what `reader` makes of them (it may read the words again
    // from the sound: their characters and gaps). Words and the gaps
    // between them are held together until a gap clearly longer than a
    // word gap comes, so the reader can join a word split by a gap of
    // noise.
    void setWordReader(std::function<std::string(const std::vector<Character>&)> reader) {
        wordReader_ = std::move(reader);
    }
    // The index the character being ended now gets (valid while the
    // noter is told of it).
    long characterIndex() const { return ended_; }
    // A gap between characters at least this long (ms, as measured) ends a
    // word, as the sender's gaps heard so far tell.
    double wordGapMs() const { return gaps_.wordFrom() * unit_; }
    // The sender's gap between characters as heard so far, ms; 0 while
    // none was heard.
    double characterGapMs() const { return gaps_.characterDots() * unit_; }
    // Marks of a character not yet complete were heard.
    bool characterOpen() const { return !pending_.empty() || overflow_; }
    // The end of a character is judged against the dot as keyed. In noise
    // the box filter is most of a dot long, and its output crossing the
    // thresholds measures every mark short and every space long by the edge
    // bias (a seventh of the dot or so): two dots of space as measured were
    // well under two dots as keyed, and noise stretching an element gap a
    // little ended the character. On a strong signal (a short box, a small
    // bias) as measured. (Word gaps are told by the sender's own gaps,
    // measured alike, and a heavy key's long marks make the dot long:
    // judged in measured dots as before.)
    double keyedDot() const { return clean_ ? shortestMs() : unit_ + edgeBias_; }
    double keyedSpace(double ms) const { return clean_ ? ms : ms - edgeBias_; }
    // Whether the signal stands far above the noise (told by the levels).
    void setClean(bool clean) { clean_ = clean; }
    // Whether enough marks were heard to trust the speed.
    bool settled() const { return trusted_ || marks_.size() >= kSettledMarks; }

    // The sender's measured timing so far.
    const Fist& fist() const { return fist_; }
    // How much shorter than keyed the marks are measured now (and the gaps
    // longer): the box filter and the thresholds move both edges. Only the
    // fist is corrected by it; the decoding works on what was measured.
    void setEdgeBias(double ms) { edgeBias_ = ms; }
    double edgeBias() const { return edgeBias_; }

    // The character (UTF-8) or prosign ("<SK>") of a pattern of '.' and '-'
    // in `alphabet`, or "*" when it is neither. A pattern that is both (".-.-."
    // is "+" and <AR>) reads as the character, as Alphabet::decode decides.
    static std::string characterOf(const std::string& pattern,
                                   Alphabet::Name alphabet = Alphabet::kDefault);

private:
    static constexpr std::size_t kHistory = 16;
    static constexpr std::size_t kSettledMarks = 6;
    static constexpr std::size_t kMaxElements = 9;  // the longest prosign, <SOS>

    // A character whose word gap before it is not known yet.
    struct Held {
        double gapDots;  // the gap before it, dots; 0: none (start of a line)
        double gapMs;    // the same in ms
        bool spaceSent;  // a word gap before it was already sent
        std::string c;   // UTF-8, a prosign in angle brackets, or "*"
        long index;      // see Character
    };

    void learn(double ms);
    void emitCharacter();
    double dashThreshold() const;
    // Sends the held characters once their gaps can be judged (`force`:
    // by the dot count where the clusters still cannot tell).
    void release(bool force);
    double linePauseMs() const;
    double pauseMs() const;
    void noticeSpeedChange(double ms);
    // A character's text out, or held with its word (see setWordReader).
    void put(const Held& h);
    // A word gap: where words are held, one more gap among them (false);
    // else, or at the `last` (a pause, the end), the words held are read
    // and sent. Whether a word gap is still to follow them.
    bool endWord(bool last = false);
    // The words held are read and sent; whether that printed anything.
    bool readWords();

    struct Recent {
        double ms;
        bool shorter;
        bool longer;
    };
    std::deque<Recent> recent_;  // the last marks, and whether each was far off

    Alphabet::Name alphabet_;
    double unit_;
    double dot_ = 0;                  // mean dot length of the recent marks, 0 when none
    double dash_ = 0;                 // mean dash length, 0 when none
    std::deque<double> elementGaps_;  // the last gaps between elements, ms
    double elementGapMs_ = 0;         // their median once five were heard, else 0
    bool clean_ = false;
    std::function<void()> noted_;
    std::function<std::string(const std::vector<Character>&)> wordReader_;
    std::vector<Character> word_;  // the word held
    bool wordSent_ = false;        // part of the word was sent as it came
    long ended_ = 0;               // characters ended so far
    GapClusters gaps_;
    double lastGapDots_ = 0;  // the gap before the character being keyed; 0: none
    double lastGapMs_ = 0;
    std::vector<double> pendingGaps_;  // element gaps of the character being keyed, ms
    Fist fist_;
    double edgeBias_ = 0;
    bool lastGapSent_ = false;  // ...already sent as a word gap
    // A lone burst of noise dropped since the last character: the gap
    // before it and its length, added to the gap after it; and whether that
    // gap was already sent as a word gap.
    double carryMs_ = 0;
    bool carrySent_ = false;
    std::vector<Held> held_;
    std::deque<double> marks_;
    bool trusted_ = false;
    std::vector<double> pending_;  // marks of the character being keyed
    bool overflow_ = false;        // more elements than any character has
    bool charDone_ = false;        // the current space already ended a character
    bool wordDone_ = false;
    bool wordOpen_ = false;  // a character came since the last word gap

    bool lineDone_ = true;  // nothing on the line yet
    std::string out_;
};

}  // namespace Listen
