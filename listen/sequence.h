// A stretch of the mixer's complex tick sums read whole, for signals deep in
// noise: the likeliest sequence of marks and spaces that the Morse code
// allows (an explicit-duration Viterbi search). Each mark is scored by how
// much likelier its ticks are as a tone of unknown phase than as noise (the
// matched filter of that element: a dash integrates three dots' energy);
// the lengths of marks and gaps are weighed by how far they lie from one and
// three dots; the marks of a character must spell a code of the alphabet.
// The character and word gaps are placed by the search too, not only the
// codes between them.
// Plain C++, no I/O.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alphabet.h"

namespace Listen {

class SequenceReader {
public:
    // The codes of `alphabet`'s characters and of the prosigns.
    explicit SequenceReader(Alphabet::Name alphabet);

    // What is known of the signal, per tick.
    struct Signal {
        double dotTicks = 60;  // the sender's dot as keyed
        double amplitude = 1;  // the tone's magnitude in one tick's sum
        double noise = 1;      // the noise's variance in one tick's sum (E|n|^2)
        // A gap between characters at least this many dots long is a word
        // gap; 0: none inside the stretch.
        double wordDots = 0;
        // The sender's gap between characters, dots: shorter ones are
        // weighed by how far they fall short of it (of three dots at
        // least), longer ones cost nothing. Farnsworth spacing stretches it,
        // and a gap that long split by a character of noise costs then.
        double characterDots = 3;
        // Ticks summed in phase at most: longer marks are scored in pieces,
        // so a pitch a little off does not turn a dash's sum away.
        double coherentTicks = 60;
        // What each character read costs (nats): noise must fit a
        // character this much better than silence to be read as one.
        double characterNats = 0;
        // ...and what a rare one costs on top: a letter of another script
        // than the Latin one, a digraph, a prosign (plain text is mostly
        // letters, figures and a few signs).
        double rareNats = 0;
    };

    struct Reading {
        // The codes read ("." and "-"), in order; " " stands for a word gap.
        std::vector<std::string> codes;
        // The log-likelihood ratio of that reading against silence (nats).
        double score = 0;
    };

    // The likeliest reading of `n` tick sums at the dot given. Silence
    // before the first and after the last mark is free.
    Reading read(const std::complex<float>* ticks, std::size_t n, const Signal& signal);

private:
    struct Node {
        int child[2] = {-1, -1};  // after a dot, after a dash
        int parent = -1;
        char element = 0;  // '.' or '-' (the root: 0)
        bool character = false;
        bool rare = false;  // a letter of another script, a prosign: see Signal
    };

    std::vector<Node> nodes_;
    // Scratch, kept between reads.
    std::vector<float> markScore_, gapScore_, markLlr_, boundary_, ended_;
    std::vector<std::uint8_t> markLength_, gapLength_;
    std::vector<int> endedNode_, boundaryFrom_;
    std::vector<std::complex<double>> prefix_;
};

}  // namespace Listen
