/* The lower bound for rendering an exercise to a WAV file: a plain C program
 * that writes the same bytes as morvik-render with one sin() per tone sample,
 * zeros for the silences and one write of the whole file.
 *
 *   render_floor TEXT DOT_MS HZ OUT.wav
 *
 * Only for the benchmarks: it trusts its arguments. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char keys[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=.,";
static const char* const codes[] = {
    ".-",    "-...",  "-.-.",  "-..",   ".",     "..-.",   "--.",    "....",   "..",
    ".---",  "-.-",   ".-..",  "--",    "-.",    "---",    ".--.",   "--.-",   ".-.",
    "...",   "-",     "..-",   "...-",  ".--",   "-..-",   "-.--",   "--..",   "-----",
    ".----", "..---", "...--", "....-", ".....", "-....",  "--...",  "---..",  "----.",
    "-..-.", "..--..", "-...-", ".-.-.-", "--..--"};
static const char* const prefix[] = {"...-", "...-", "...-", "-...-"};

enum { RATE = 4000, RAMP = 8, STEP = 4095, PEAK = 32760 };

static int32_t dot, dash, wordGap, charGap, freq;
static double phase;
static unsigned char* out;
static size_t at; /* bytes */

static const char* code(char c) {
    const char* k = memchr(keys, c, sizeof keys - 1);
    return k && c ? codes[k - keys] : NULL;
}

static void tone(int32_t len) {
    int32_t n = len - 2 * RAMP;
    int32_t total = 2 * RAMP + (n > 0 ? n : 0);
    for (int32_t k = 0; k < total; ++k) {
        int32_t a = k < RAMP ? k * STEP : k >= total - RAMP ? (total - k) * STEP : PEAK;
        phase = ((double)(freq * 2) * 3.141592653589793) / RATE + phase;
        int16_t v = (int16_t)(int32_t)(sin(phase) * a);
        out[at++] = (unsigned char)(v & 0xff);
        out[at++] = (unsigned char)((uint16_t)v >> 8);
    }
}

/* count only: the length of a pattern in samples */
static int64_t patternLen(const char* p) {
    int64_t n = 0;
    for (; *p; ++p) {
        int32_t len = *p == '.' ? dot : dash;
        n += (len > 2 * RAMP ? len : 2 * RAMP) + dot;
    }
    return n;
}

static void pattern(const char* p) {
    for (; *p; ++p) {
        tone(*p == '.' ? dot : dash);
        at += 2 * (size_t)dot;
    }
}

static void put32(unsigned char* p, uint32_t v) {
    p[0] = v & 0xff, p[1] = (v >> 8) & 0xff, p[2] = (v >> 16) & 0xff, p[3] = v >> 24;
}

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const char* text = argv[1];
    size_t size = strlen(text);
    dot = RATE * atoi(argv[2]) / 1000;
    dash = 3 * dot, wordGap = 6 * dot, charGap = 2 * dot;
    freq = atoi(argv[3]);

    int64_t n = 0;
    for (int i = 0; i < 4; ++i) n += patternLen(prefix[i]) + charGap;
    n += wordGap;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == ' ') { n += wordGap; continue; }
        const char* c = code(text[i]);
        if (!c) continue;
        n += patternLen(c);
        if (i + 1 >= size || text[i + 1] != ' ') n += charGap;
    }
    n += wordGap + patternLen(".-.-.");

    size_t bytes = 44 + 2 * (size_t)n;
    out = calloc(bytes, 1); /* zero pages: the silences cost nothing */
    memcpy(out, "RIFF", 4), put32(out + 4, (uint32_t)(2 * n + 36));
    memcpy(out + 8, "WAVEfmt ", 8), put32(out + 16, 16);
    out[20] = 1, out[22] = 1, put32(out + 24, RATE), put32(out + 28, 2 * RATE);
    out[32] = 2, out[34] = 16, memcpy(out + 36, "data", 4), put32(out + 40, (uint32_t)(2 * n));
    at = 44;

    for (int i = 0; i < 4; ++i) pattern(prefix[i]), at += 2 * (size_t)charGap;
    at += 2 * (size_t)wordGap;
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == ' ') { at += 2 * (size_t)wordGap; continue; }
        const char* c = code(text[i]);
        if (!c) continue;
        pattern(c);
        if (i + 1 >= size || text[i + 1] != ' ') at += 2 * (size_t)charGap;
    }
    at += 2 * (size_t)wordGap;
    pattern(".-.-.");

    FILE* f = fopen(argv[4], "wb");
    if (!f || fwrite(out, 1, bytes, f) != bytes || fclose(f) != 0) return 1;
    free(out);
    return 0;
}
