// The Morse tables as data: every alphabet's characters with their codes and
// sources, the prosigns, the reductions and decompositions, and the letter
// frequencies behind the Koch orders.
//
// Where sources disagree, the entry keeps the standard's code and a comment
// beside it says what others send. Sources, shortened in the table:
//   ITU-R M.1677-1  International Morse code (2009): letters, figures,
//                   . , : ? ' - / ( ) " = + × @, the error signal and the
//                   operating signals.
//   common use      signs outside the recommendation that amateur and
//                   commercial tables agree on (! & ; _ $).
//   national        a country's own letters, as its operators send them.
#include "tables.h"

#include <algorithm>
#include <array>
#include <vector>

namespace Alphabet::Data {

namespace {

constexpr std::string_view kItu = "ITU-R M.1677-1";
constexpr std::string_view kCommon = "common use";

// Latin: the ITU letters, the multiplication sign and the national letters.
// Letters that share a code read back as the first one named (the one
// most operators send); `readsAs` says which.
constexpr Entry kLatin[] = {
    {"A", ".-", kItu},
    {"B", "-...", kItu},
    {"C", "-.-.", kItu},
    {"D", "-..", kItu},
    {"E", ".", kItu},
    {"F", "..-.", kItu},
    {"G", "--.", kItu},
    {"H", "....", kItu},
    {"I", "..", kItu},
    {"J", ".---", kItu},
    {"K", "-.-", kItu},
    {"L", ".-..", kItu},
    {"M", "--", kItu},
    {"N", "-.", kItu},
    {"O", "---", kItu},
    {"P", ".--.", kItu},
    {"Q", "--.-", kItu},
    {"R", ".-.", kItu},
    {"S", "...", kItu},
    {"T", "-", kItu},
    {"U", "..-", kItu},
    {"V", "...-", kItu},
    {"W", ".--", kItu},
    {"X", "-..-", kItu},
    {"Y", "-.--", kItu},
    {"Z", "--..", kItu},
    // The recommendation sends the multiplication sign as the letter X.
    {"×", "-..-", kItu, "X"},
    {"Ä", ".-.-", "national: German, Swedish, Finnish"},
    {"Æ", ".-.-", "national: Danish, Norwegian", "Ä"},
    {"Ą", ".-.-", "national: Polish", "Ä"},  // some tables send A (.-)
    {"À", ".--.-", "national: French"},
    {"Å", ".--.-", "national: Danish, Norwegian, Swedish", "À"},
    {"Á", ".--.-", "national: Hungarian", "À"},
    {"Ç", "-.-..", "national: French, Portuguese"},
    {"Ĉ", "-.-..", "national: Esperanto", "Ç"},
    {"Ć", "-.-..", "national: Polish", "Ç"},  // some tables send C (-.-.)
    {"CH", "----", "national: German, Czech, Slovak"},
    {"Ĥ", "----", "national: Esperanto", "CH"},              // some tables send -.--.
    {"Š", "----", "national: Czech, Slovak (as CH)", "CH"},  // some tables send S (...)
    {"Ð", "..--.", "national: Icelandic"},
    {"É", "..-..", "national: French"},
    {"Đ", "..-..", "national: Croatian", "É"},  // some tables send D (-..)
    {"Ę", "..-..", "national: Polish", "É"},    // some tables send E (.)
    {"È", ".-..-", "national: French, Italian"},
    {"Ł", ".-..-", "national: Polish", "È"},  // some tables send L (.-..)
    {"Ĝ", "--.-.", "national: Esperanto"},
    {"Ĵ", ".---.", "national: Esperanto"},
    {"Ñ", "--.--", "national: Spanish"},
    {"Ń", "--.--", "national: Polish", "Ñ"},  // some tables send N (-.)
    {"Ö", "---.", "national: German, Swedish, Finnish, Hungarian"},
    {"Ø", "---.", "national: Danish, Norwegian", "Ö"},
    {"Ó", "---.", "national: Polish", "Ö"},  // some tables send O (---)
    {"Ś", "...-...", "national: Polish"},    // some tables send S (...)
    {"Ŝ", "...-.", "national: Esperanto"},   // the same code as the prosign SN
    {"Þ", ".--..", "national: Icelandic"},
    {"Ü", "..--", "national: German"},
    {"Ŭ", "..--", "national: Esperanto", "Ü"},
    {"Ź", "--..-.", "national: Polish"},  // some tables send Z (--..)
    {"Ż", "--..-", "national: Polish"},   // some tables send Z (--..)
    // German: S and Z with no gap; many operators send SS (two letters).
    {"ß", "...--..", "national: German (SZ)"},
};

// Figures and punctuation, shared by every alphabet whose own letters leave
// their codes free.
constexpr Entry kShared[] = {
    {"0", "-----", kItu},
    {"1", ".----", kItu},
    {"2", "..---", kItu},
    {"3", "...--", kItu},
    {"4", "....-", kItu},
    {"5", ".....", kItu},
    {"6", "-....", kItu},
    {"7", "--...", kItu},
    {"8", "---..", kItu},
    {"9", "----.", kItu},
    {".", ".-.-.-", kItu},
    {",", "--..--", kItu},
    {":", "---...", kItu},
    {"?", "..--..", kItu},
    {"'", ".----.", kItu},
    {"-", "-....-", kItu},
    {"/", "-..-.", kItu},
    {"(", "-.--.", kItu},
    {")", "-.--.-", kItu},
    {"\"", ".-..-.", kItu},
    {"=", "-...-", kItu},
    {"+", ".-.-.", kItu},
    {"@", ".--.-.", kItu},
    // KW; older tables send ..--. , which is Ð and Wabun's handakuten.
    {"!", "-.-.--", kCommon},
    {"&", ".-...", kCommon},  // AS sent as one sign; some send E S
    {";", "-.-.-.", kCommon},
    {"_", "..--.-", kCommon},
    {"$", "...-..-", kCommon},
};

constexpr std::string_view kGreekSource = "national: Greek";
constexpr Entry kGreek[] = {
    {"Α", ".-", kGreekSource},   {"Β", "-...", kGreekSource}, {"Γ", "--.", kGreekSource},
    {"Δ", "-..", kGreekSource},  {"Ε", ".", kGreekSource},    {"Ζ", "--..", kGreekSource},
    {"Η", "....", kGreekSource}, {"Θ", "-.-.", kGreekSource}, {"Ι", "..", kGreekSource},
    {"Κ", "-.-", kGreekSource},  {"Λ", ".-..", kGreekSource}, {"Μ", "--", kGreekSource},
    {"Ν", "-.", kGreekSource},   {"Ξ", "-..-", kGreekSource}, {"Ο", "---", kGreekSource},
    {"Π", ".--.", kGreekSource}, {"Ρ", ".-.", kGreekSource},  {"Σ", "...", kGreekSource},
    {"Τ", "-", kGreekSource},    {"Υ", "-.--", kGreekSource}, {"Φ", "..-.", kGreekSource},
    {"Χ", "----", kGreekSource}, {"Ψ", "--.-", kGreekSource}, {"Ω", ".--", kGreekSource},
};

// Russian (the national table of 1856) with the Ukrainian, Bulgarian and
// Serbian letters. Where those languages send a shared letter differently,
// the Russian code is kept: Ukrainian tables send И as -.-- and Г as ....,
// Bulgarian tables send Ъ as -..- and Ь as -.--.
constexpr std::string_view kRussian = "national: Russian";
constexpr Entry kCyrillic[] = {
    {"А", ".-", kRussian},
    {"Б", "-...", kRussian},
    {"В", ".--", kRussian},
    {"Г", "--.", kRussian},
    {"Д", "-..", kRussian},
    {"Е", ".", kRussian},
    {"Ж", "...-", kRussian},
    {"З", "--..", kRussian},
    {"И", "..", kRussian},
    {"Й", ".---", kRussian},
    {"К", "-.-", kRussian},
    {"Л", ".-..", kRussian},
    {"М", "--", kRussian},
    {"Н", "-.", kRussian},
    {"О", "---", kRussian},
    {"П", ".--.", kRussian},
    {"Р", ".-.", kRussian},
    {"С", "...", kRussian},
    {"Т", "-", kRussian},
    {"У", "..-", kRussian},
    {"Ф", "..-.", kRussian},
    {"Х", "....", kRussian},
    {"Ц", "-.-.", kRussian},
    {"Ч", "---.", kRussian},
    {"Ш", "----", kRussian},
    {"Щ", "--.-", kRussian},
    {"Ь", "-..-", kRussian},
    {"Ы", "-.--", kRussian},
    {"Э", "..-..", kRussian},
    {"Ю", "..--", kRussian},
    {"Я", ".-.-", kRussian},
    {"Ё", ".", kRussian, "Е"},
    {"Ъ", "-..-", kRussian, "Ь"},  // some tables send --.--
    {"Ї", ".---.", "national: Ukrainian"},
    {"І", "..", "national: Ukrainian", "И"},
    {"Є", "..-..", "national: Ukrainian", "Э"},
    {"Ґ", "--.", "national: Ukrainian", "Г"},
    {"Ј", ".---", "national: Serbian", "Й"},
};

constexpr std::string_view kHebrewSource = "national: Hebrew";
constexpr Entry kHebrew[] = {
    {"א", ".-", kHebrewSource},   {"ב", "-...", kHebrewSource}, {"ג", "--.", kHebrewSource},
    {"ד", "-..", kHebrewSource},  {"ה", "---", kHebrewSource},  {"ו", ".", kHebrewSource},
    {"ז", "--..", kHebrewSource}, {"ח", "....", kHebrewSource}, {"ט", "..-", kHebrewSource},
    {"י", "..", kHebrewSource},   {"כ", "-.-", kHebrewSource},  {"ל", ".-..", kHebrewSource},
    {"מ", "--", kHebrewSource},   {"נ", "-.", kHebrewSource},   {"ס", "-.-.", kHebrewSource},
    {"ע", ".---", kHebrewSource}, {"פ", ".--.", kHebrewSource}, {"צ", ".--", kHebrewSource},
    {"ק", "--.-", kHebrewSource}, {"ר", ".-.", kHebrewSource},  {"ש", "...", kHebrewSource},
    {"ת", "-", kHebrewSource},
};

constexpr std::string_view kArabicSource = "national: Arabic";
constexpr Entry kArabic[] = {
    {"ا", ".-", kArabicSource},   {"ب", "-...", kArabicSource},  {"ت", "-", kArabicSource},
    {"ث", "-.-.", kArabicSource}, {"ج", ".---", kArabicSource},  {"ح", "....", kArabicSource},
    {"خ", "---", kArabicSource},  {"د", "-..", kArabicSource},   {"ذ", "--..", kArabicSource},
    {"ر", ".-.", kArabicSource},  {"ز", "---.", kArabicSource},  {"س", "...", kArabicSource},
    {"ش", "----", kArabicSource}, {"ص", "-..-", kArabicSource},  {"ض", "...-", kArabicSource},
    {"ط", "..-", kArabicSource},  {"ظ", "-.--", kArabicSource},  {"ع", ".-.-", kArabicSource},
    {"غ", "--.", kArabicSource},  {"ف", "..-.", kArabicSource},  {"ق", "--.-", kArabicSource},
    {"ك", "-.-", kArabicSource},  {"ل", ".-..", kArabicSource},  {"م", "--", kArabicSource},
    {"ن", "-.", kArabicSource},   {"ه", "..-..", kArabicSource}, {"و", ".--", kArabicSource},
    {"ي", "..", kArabicSource},   {"ء", ".", kArabicSource},
};

// Persian shares most letters with Arabic but keys several differently
// (ع ---, خ -..-, ه .): it is an alphabet of its own. Its ق takes the
// colon's code, so Persian has no colon of its own.
constexpr std::string_view kPersianSource = "national: Persian";
constexpr Entry kPersian[] = {
    {"ا", ".-", kPersianSource},   {"ب", "-...", kPersianSource}, {"پ", ".--.", kPersianSource},
    {"ت", "-", kPersianSource},    {"ث", "-.-.", kPersianSource}, {"ج", ".---", kPersianSource},
    {"چ", "---.", kPersianSource}, {"ح", "....", kPersianSource}, {"خ", "-..-", kPersianSource},
    {"د", "-..", kPersianSource},  {"ذ", "...-", kPersianSource}, {"ر", ".-.", kPersianSource},
    {"ز", "--..", kPersianSource}, {"ژ", "--.", kPersianSource},  {"س", "...", kPersianSource},
    {"ش", "----", kPersianSource}, {"ص", ".-.-", kPersianSource}, {"ض", "..-..", kPersianSource},
    {"ط", "..-", kPersianSource},  {"ظ", "-.--", kPersianSource}, {"ع", "---", kPersianSource},
    {"غ", "..--", kPersianSource}, {"ف", "..-.", kPersianSource}, {"ق", "---...", kPersianSource},
    {"ک", "-.-", kPersianSource},  {"گ", "--.-", kPersianSource}, {"ل", ".-..", kPersianSource},
    {"م", "--", kPersianSource},   {"ن", "-.", kPersianSource},   {"و", ".--", kPersianSource},
    {"ه", ".", kPersianSource},    {"ی", "..", kPersianSource},
};

// Wabun: katakana (hiragana fold to them), the voicing marks sent after
// their kana, the long-vowel mark and Japanese punctuation.
constexpr std::string_view kWabunSource = "Wabun (Japanese)";
constexpr Entry kWabun[] = {
    {"ア", "--.--", kWabunSource},  {"イ", ".-", kWabunSource},     {"ウ", "..-", kWabunSource},
    {"エ", "-.---", kWabunSource},  {"オ", ".-...", kWabunSource},  {"カ", ".-..", kWabunSource},
    {"キ", "-.-..", kWabunSource},  {"ク", "...-", kWabunSource},   {"ケ", "-.--", kWabunSource},
    {"コ", "----", kWabunSource},   {"サ", "-.-.-", kWabunSource},  {"シ", "--.-.", kWabunSource},
    {"ス", "---.-", kWabunSource},  {"セ", ".---.", kWabunSource},  {"ソ", "---.", kWabunSource},
    {"タ", "-.", kWabunSource},     {"チ", "..-.", kWabunSource},   {"ツ", ".--.", kWabunSource},
    {"テ", ".-.--", kWabunSource},  {"ト", "..-..", kWabunSource},  {"ナ", ".-.", kWabunSource},
    {"ニ", "-.-.", kWabunSource},   {"ヌ", "....", kWabunSource},   {"ネ", "--.-", kWabunSource},
    {"ノ", "..--", kWabunSource},   {"ハ", "-...", kWabunSource},   {"ヒ", "--..-", kWabunSource},
    {"フ", "--..", kWabunSource},   {"ヘ", ".", kWabunSource},      {"ホ", "-..", kWabunSource},
    {"マ", "-..-", kWabunSource},   {"ミ", "..-.-", kWabunSource},  {"ム", "-", kWabunSource},
    {"メ", "-...-", kWabunSource},  {"モ", "-..-.", kWabunSource},  {"ヤ", ".--", kWabunSource},
    {"ユ", "-..--", kWabunSource},  {"ヨ", "--", kWabunSource},     {"ラ", "...", kWabunSource},
    {"リ", "--.", kWabunSource},    {"ル", "-.--.", kWabunSource},  {"レ", "---", kWabunSource},
    {"ロ", ".-.-", kWabunSource},   {"ワ", "-.-", kWabunSource},    {"ヰ", ".-..-", kWabunSource},
    {"ヱ", ".--..", kWabunSource},  {"ヲ", ".---", kWabunSource},   {"ン", ".-.-.", kWabunSource},
    {"゛", "..", kWabunSource},     {"゜", "..--.", kWabunSource},  {"ー", ".--.-", kWabunSource},
    {"、", ".-.-.-", kWabunSource}, {"。", ".-.-..", kWabunSource}, {"（", "-.--.-", kWabunSource},
    {"）", ".-..-.", kWabunSource},
};

// SKATS: the Korean code, whose letters are keyed as Latin letters are
// (ㄱ as L ...). Compound letters and syllables are keyed as their parts.
constexpr std::string_view kSkatsSource = "SKATS (Korean)";
constexpr Entry kSkats[] = {
    {"ㄱ", ".-..", kSkatsSource}, {"ㄴ", "..-.", kSkatsSource}, {"ㄷ", "-...", kSkatsSource},
    {"ㄹ", "...-", kSkatsSource}, {"ㅁ", "--", kSkatsSource},   {"ㅂ", ".--", kSkatsSource},
    {"ㅅ", "--.", kSkatsSource},  {"ㅇ", "-.-", kSkatsSource},  {"ㅈ", ".--.", kSkatsSource},
    {"ㅊ", "-.-.", kSkatsSource}, {"ㅋ", "-..-", kSkatsSource}, {"ㅌ", "--..", kSkatsSource},
    {"ㅍ", "---", kSkatsSource},  {"ㅎ", ".---", kSkatsSource}, {"ㅏ", ".", kSkatsSource},
    {"ㅑ", "..", kSkatsSource},   {"ㅓ", "-", kSkatsSource},    {"ㅕ", "...", kSkatsSource},
    {"ㅗ", ".-", kSkatsSource},   {"ㅛ", "-.", kSkatsSource},   {"ㅜ", "....", kSkatsSource},
    {"ㅠ", ".-.", kSkatsSource},  {"ㅡ", "-..", kSkatsSource},  {"ㅣ", "..-", kSkatsSource},
    {"ㅐ", "-.--", kSkatsSource}, {"ㅔ", "--.-", kSkatsSource},
};

// The operating signals. ITU-R M.1677-1 defines the error signal, the
// starting signal, "understood", "wait", "end of work", the cross and the
// double hyphen (the last two are also + and =).
constexpr Prosign kProsigns[] = {
    {"AR", ".-.-.", kItu},
    {"AS", ".-...", kItu},
    {"BK", "-...-.-", kCommon},
    {"BT", "-...-", kItu},
    {"CL", "-.-..-..", kCommon},
    {"CT", "-.-.-", kItu},
    {"DO", "-..---", "Wabun (Japanese): Japanese text follows"},
    {"HH", "........", kItu},
    {"KA", "-.-.-", kItu, "CT"},
    {"KN", "-.--.", kCommon},
    {"SK", "...-.-", kItu},
    {"SN", "...-.", kItu},
    {"SOS", "...---...", kItu},
    {"VA", "...-.-", kItu, "SK"},
    {"VE", "...-.", kItu, "SN"},
};

// The base letters of a Latin letter with an accent, upper case only (the
// encoder folds first), or an empty view. Letters with codes of their own
// are looked up before this is asked.
std::string_view latinBase(char32_t c) {
    static constexpr std::string_view kLatin1[32] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
        "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "",
    };
    if (c >= 0xC0 && c <= 0xDF) return kLatin1[c - 0xC0];
    struct Run {
        int count;
        std::string_view base;
    };
    // U+0100..U+017F as runs of one base.
    static constexpr Run kExtendedA[] = {
        {6, "A"}, {8, "C"},  {4, "D"},  {10, "E"}, {8, "G"}, {4, "H"},  {10, "I"}, {2, "IJ"},
        {2, "J"}, {3, "K"},  {10, "L"}, {9, "N"},  {6, "O"}, {2, "OE"}, {6, "R"},  {8, "S"},
        {6, "T"}, {12, "U"}, {2, "W"},  {3, "Y"},  {6, "Z"}, {1, "S"},
    };
    if (c >= 0x100 && c <= 0x17F) {
        char32_t at = 0x100;
        for (const Run& r : kExtendedA) {
            if (c < at + static_cast<char32_t>(r.count)) return r.base;
            at += static_cast<char32_t>(r.count);
        }
    }
    if (c >= 0x180 && c <= 0x183) return "B";  // ƀ Ɓ Ƃ ƃ
    return {};
}

constexpr Reduction kOtherReductions[] = {
    // Typographic forms of ASCII signs.
    {0x60, "'"},
    {0xAB, "\""},
    {0xB4, "'"},
    {0xBB, "\""},
    // Greek: the question mark, and the accented capitals (the tonos and
    // dialytika are not keyed).
    {0x37E, "?"},
    {0x386, "Α"},
    {0x388, "Ε"},
    {0x389, "Η"},
    {0x38A, "Ι"},
    {0x38C, "Ο"},
    {0x38E, "Υ"},
    {0x38F, "Ω"},
    {0x390, "Ι"},
    {0x3AA, "Ι"},
    {0x3AB, "Υ"},
    {0x3B0, "Υ"},
    // Cyrillic letters of other languages: accented letters as their base,
    // Serbian and Macedonian letters spelt as in their Latin alphabets
    // (Đ as DJ, Lj, Nj, Dž; Ć as C).
    {0x400, "Е"},
    {0x402, "ДЈ"},
    {0x403, "ГЈ"},
    {0x405, "ДЗ"},
    {0x409, "ЛЈ"},
    {0x40A, "НЈ"},
    {0x40B, "Ц"},
    {0x40C, "КЈ"},
    {0x40D, "И"},
    {0x40E, "У"},
    {0x40F, "ДЖ"},
    // Arabic punctuation, hamza seats and letter forms.
    {0x60C, ","},
    {0x61B, ";"},
    {0x61F, "?"},
    {0x622, "ا"},
    {0x623, "ا"},
    {0x624, "و"},
    {0x625, "ا"},
    {0x626, "ي"},
    {0x629, "ه"},
    {0x649, "ي"},
    {0x671, "ا"},
    {0x6C0, "ه"},
    // Small kana are keyed as the full-size ones.
    {0x30A1, "ア"},
    {0x30A3, "イ"},
    {0x30A5, "ウ"},
    {0x30A7, "エ"},
    {0x30A9, "オ"},
    {0x30C3, "ツ"},
    {0x30E3, "ヤ"},
    {0x30E5, "ユ"},
    {0x30E7, "ヨ"},
    {0x30EE, "ワ"},
    {0x30F5, "カ"},
    {0x30F6, "ケ"},
    // Hyphens, dashes, quotation marks, the ellipsis, primes and minus.
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2015, "-"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, "'"},
    {0x201B, "'"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x201F, "\""},
    {0x2026, "..."},
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2212, "-"},
};

constexpr std::string_view kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view kAscii =
    "!\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

#include "compositions.inc"

constexpr std::u32string_view kDakuten = U"\u309B";
constexpr std::u32string_view kHandakuten = U"\u309C";

// Frequencies of letters in running text, as commonly published for each
// language, most frequent first.
constexpr std::string_view kGreekFrequency[] = {"Α", "Ο", "Ε", "Ι", "Τ", "Σ", "Ν", "Η",
                                                "Υ", "Ρ", "Π", "Κ", "Μ", "Λ", "Ω", "Δ",
                                                "Γ", "Χ", "Θ", "Φ", "Β", "Ξ", "Ζ", "Ψ"};
constexpr std::string_view kCyrillicFrequency[] = {
    "О", "Е", "А", "И", "Н", "Т", "С", "Р", "В", "Л", "К", "М", "Д", "П", "У", "Я",
    "Ы", "Ь", "Г", "З", "Б", "Ч", "Й", "Х", "Ж", "Ш", "Ю", "Ц", "Щ", "Э", "Ф", "Ї"};
constexpr std::string_view kHebrewFrequency[] = {"י", "ו", "ה", "מ", "ל", "א", "ר", "ב",
                                                 "ת", "נ", "ש", "ע", "כ", "ד", "ח", "ק",
                                                 "פ", "ס", "ז", "ג", "ט", "צ"};
constexpr std::string_view kArabicFrequency[] = {"ا", "ل", "ي", "م", "و", "ن", "ه", "ر", "ت", "ب",
                                                 "ك", "ع", "د", "ف", "ق", "س", "ح", "ج", "ش", "ص",
                                                 "ط", "ذ", "خ", "ث", "ز", "ض", "غ", "ظ", "ء"};
constexpr std::string_view kPersianFrequency[] = {
    "ا", "ی", "ر", "ن", "د", "ه", "م", "و", "ت", "ب", "س", "ل", "ک", "ز", "ش", "ف",
    "خ", "ع", "ق", "گ", "ج", "ح", "پ", "ص", "چ", "ط", "غ", "ض", "ذ", "ظ", "ث", "ژ"};
constexpr std::string_view kWabunFrequency[] = {
    "イ", "ウ", "ン", "シ", "ノ", "カ", "ト", "ニ", "ル", "タ", "テ", "ス", "ク", "コ",
    "ナ", "キ", "ツ", "ヨ", "オ", "ラ", "マ", "モ", "ハ", "レ", "リ", "サ", "ア", "ヲ",
    "゛", "ヒ", "ミ", "ヤ", "ー", "ソ", "セ", "メ", "ワ", "チ", "ネ", "フ", "ケ", "エ",
    "ユ", "ホ", "ロ", "ヘ", "ム", "ヌ", "゜", "、", "。", "（", "）", "ヰ", "ヱ"};
constexpr std::string_view kSkatsFrequency[] = {
    "ㅇ", "ㄱ", "ㅏ", "ㄴ", "ㅣ", "ㄹ", "ㅓ", "ㅡ", "ㅗ", "ㅅ", "ㄷ", "ㅈ", "ㅁ",
    "ㅜ", "ㅎ", "ㅂ", "ㅕ", "ㅐ", "ㅔ", "ㅊ", "ㅌ", "ㅋ", "ㅍ", "ㅛ", "ㅠ", "ㅑ"};

}  // namespace

std::span<const Entry> own(Name name) {
    switch (name) {
        case Name::Latin:
            return kLatin;
        case Name::Greek:
            return kGreek;
        case Name::Cyrillic:
            return kCyrillic;
        case Name::Hebrew:
            return kHebrew;
        case Name::Arabic:
            return kArabic;
        case Name::Persian:
            return kPersian;
        case Name::Wabun:
            return kWabun;
        case Name::Skats:
            return kSkats;
    }
    return {};
}

std::span<const Entry> shared() { return kShared; }

std::span<const Prosign> prosigns() { return kProsigns; }

std::span<const Reduction> reductions() {
    static const std::vector<Reduction> all = [] {
        std::vector<Reduction> v(std::begin(kOtherReductions), std::end(kOtherReductions));
        for (char32_t c = 0xC0; c <= 0x183; ++c) {
            const std::string_view base = latinBase(c);
            if (!base.empty()) v.push_back({c, base});
        }
        for (char32_t d = 0; d < 10; ++d) {
            v.push_back({0x660 + d, kDigits[d]});  // Arabic-Indic
            v.push_back({0x6F0 + d, kDigits[d]});  // Persian
        }
        // Full-width ASCII, as in Japanese text (（ and ） are Wabun's own).
        for (std::size_t i = 0; i < kAscii.size(); ++i) {
            v.push_back({static_cast<char32_t>(0xFF01 + i), kAscii.substr(i, 1)});
        }
        std::sort(v.begin(), v.end(),
                  [](const Reduction& a, const Reduction& b) { return a.from < b.from; });
        return v;
    }();
    return all;
}

std::span<const Decomposition> decompositions() {
    static const std::vector<Decomposition> all = [] {
        std::vector<Decomposition> v;
        // Voiced kana: the kana, then the dakuten (゛) or handakuten (゜).
        static constexpr char32_t kVoiced[] = {
            0x30AC, 0x30AE, 0x30B0, 0x30B2, 0x30B4, 0x30B6, 0x30B8, 0x30BA, 0x30BC, 0x30BE,
            0x30C0, 0x30C2, 0x30C5, 0x30C7, 0x30C9, 0x30D0, 0x30D3, 0x30D6, 0x30D9, 0x30DC};
        static std::u32string parts[std::size(kVoiced) + 5 + 3];
        std::size_t n = 0;
        for (const char32_t c : kVoiced) {
            parts[n] = std::u32string(1, c - 1) + std::u32string(kDakuten);
            v.push_back({c, parts[n++]});
        }
        for (const char32_t c : {0x30D1, 0x30D4, 0x30D7, 0x30DA, 0x30DD}) {
            parts[n] =
                std::u32string(1, static_cast<char32_t>(c - 2)) + std::u32string(kHandakuten);
            v.push_back({static_cast<char32_t>(c), parts[n++]});
        }
        for (const auto& [c, base] :
             {std::pair<char32_t, char32_t>{0x30F4, 0x30A6}, {0x30F7, 0x30EF}, {0x30FA, 0x30F2}}) {
            parts[n] = std::u32string(1, base) + std::u32string(kDakuten);
            v.push_back({c, parts[n++]});
        }
        // Double consonants and compound vowels of Hangul, as their letters.
        static constexpr Decomposition kJamo[] = {
            {0x3132, U"ㄱㄱ"}, {0x3133, U"ㄱㅅ"}, {0x3135, U"ㄴㅈ"}, {0x3136, U"ㄴㅎ"},
            {0x3138, U"ㄷㄷ"}, {0x313A, U"ㄹㄱ"}, {0x313B, U"ㄹㅁ"}, {0x313C, U"ㄹㅂ"},
            {0x313D, U"ㄹㅅ"}, {0x313E, U"ㄹㅌ"}, {0x313F, U"ㄹㅍ"}, {0x3140, U"ㄹㅎ"},
            {0x3143, U"ㅂㅂ"}, {0x3144, U"ㅂㅅ"}, {0x3146, U"ㅅㅅ"}, {0x3149, U"ㅈㅈ"},
            {0x3152, U"ㅑㅣ"}, {0x3156, U"ㅕㅣ"}, {0x3158, U"ㅗㅏ"}, {0x3159, U"ㅗㅐ"},
            {0x315A, U"ㅗㅣ"}, {0x315D, U"ㅜㅓ"}, {0x315E, U"ㅜㅔ"}, {0x315F, U"ㅜㅣ"},
            {0x3162, U"ㅡㅣ"},
        };
        v.insert(v.end(), std::begin(kJamo), std::end(kJamo));
        std::sort(v.begin(), v.end(),
                  [](const Decomposition& a, const Decomposition& b) { return a.from < b.from; });
        return v;
    }();
    return all;
}

std::span<const Composition> compositions() { return kCompositions; }

std::span<const std::string_view> byFrequency(Name name) {
    switch (name) {
        case Name::Latin:
            return {};
        case Name::Greek:
            return kGreekFrequency;
        case Name::Cyrillic:
            return kCyrillicFrequency;
        case Name::Hebrew:
            return kHebrewFrequency;
        case Name::Arabic:
            return kArabicFrequency;
        case Name::Persian:
            return kPersianFrequency;
        case Name::Wabun:
            return kWabunFrequency;
        case Name::Skats:
            return kSkatsFrequency;
    }
    return {};
}

}  // namespace Alphabet::Data
