// Tests of the key decoder: what terminals send for each key, sequences split across reads,
// the lone Esc, Alt combinations, typed characters and garbage.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvex {
namespace {

using enum ScanCode;

Key Ext(ScanCode scan) {
  return Key::Extended(scan);
}
Key Ch(int code) {
  return Key::Character(static_cast<uint8_t>(code));
}

std::string Describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    if (k.IsExtended()) {
      s += "[0," + std::to_string(static_cast<int>(k.Scan())) + "]";
    } else {
      s += "[" + std::to_string(k.Code()) + "]";
    }
  }
  return s;
}

// Decodes `bytes` as one read followed by silence.
std::vector<Key> Decode(std::string_view bytes, bool utf8 = true) {
  KeyDecoder d;
  d.utf8 = utf8;
  std::deque<Key> keys;
  FeedKeyBytes(d, bytes, keys);
  FlushKeyDecoder(d, keys);
  return {keys.begin(), keys.end()};
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(KeyDecoderTest, TerminalSequencesGivePcKeys) {
  const std::vector<KeyCase> cases = {
      {"up CSI", "\x1b[A", {Ext(Up)}},
      {"down CSI", "\x1b[B", {Ext(Down)}},
      {"right CSI", "\x1b[C", {Ext(Right)}},
      {"left CSI", "\x1b[D", {Ext(Left)}},
      {"up SS3", "\x1bOA", {Ext(Up)}},
      {"down SS3", "\x1bOB", {Ext(Down)}},
      {"right SS3", "\x1bOC", {Ext(Right)}},
      {"left SS3", "\x1bOD", {Ext(Left)}},
      {"home CSI H", "\x1b[H", {Ext(Home)}},
      {"end CSI F", "\x1b[F", {Ext(End)}},
      {"home SS3", "\x1bOH", {Ext(Home)}},
      {"end SS3", "\x1bOF", {Ext(End)}},
      {"home 1~", "\x1b[1~", {Ext(Home)}},
      {"home 7~", "\x1b[7~", {Ext(Home)}},
      {"end 4~", "\x1b[4~", {Ext(End)}},
      {"end 8~", "\x1b[8~", {Ext(End)}},
      {"insert", "\x1b[2~", {Ext(Ins)}},
      {"delete", "\x1b[3~", {Ext(Del)}},
      {"page up", "\x1b[5~", {Ext(PgUp)}},
      {"page down", "\x1b[6~", {Ext(PgDn)}},
      {"F1 SS3", "\x1bOP", {Ext(F1)}},
      {"F2 SS3", "\x1bOQ", {Ext(F2)}},
      {"F3 SS3", "\x1bOR", {Ext(F3)}},
      {"F4 SS3", "\x1bOS", {Ext(F4)}},
      {"F1 11~", "\x1b[11~", {Ext(F1)}},
      {"F4 14~", "\x1b[14~", {Ext(F4)}},
      {"F5", "\x1b[15~", {Ext(F5)}},
      {"F6", "\x1b[17~", {Ext(F6)}},
      {"F7", "\x1b[18~", {Ext(F7)}},
      {"F8", "\x1b[19~", {Ext(F8)}},
      {"F9", "\x1b[20~", {Ext(F9)}},
      {"F10", "\x1b[21~", {Ext(F10)}},
      {"F11", "\x1b[23~", {Ext(F11)}},
      {"F12", "\x1b[24~", {Ext(F12)}},
      {"F1 console", "\x1b[[A", {Ext(F1)}},
      {"F5 console", "\x1b[[E", {Ext(F5)}},
      {"shift tab", "\x1b[Z", {Ext(ShiftTab)}},
      {"ctrl up", "\x1b[1;5A", {Ext(CtrlUp)}},
      {"ctrl right", "\x1b[1;5C", {Ext(CtrlRight)}},
      {"ctrl end", "\x1b[1;5F", {Ext(CtrlEnd)}},
      {"shift up is up", "\x1b[1;2A", {Ext(Up)}},
      {"alt left", "\x1b[1;3D", {Ext(AltLeft)}},
      {"ctrl page down", "\x1b[6;5~", {Ext(CtrlPgDn)}},
      {"ctrl delete", "\x1b[3;5~", {Ext(CtrlDel)}},
      {"shift F1", "\x1b[1;2P", {Ext(ShiftF1)}},
      {"ctrl F5", "\x1b[15;5~", {Ext(CtrlF5)}},
      {"alt F10", "\x1b[21;3~", {Ext(AltF10)}},
      {"shift F12", "\x1b[24;2~", {Ext(ShiftF12)}},
      {"alt up with Esc prefix", "\x1b\x1b[A", {Ext(AltUp)}},
      {"ctrl home rxvt", "\x1b[7^", {Ext(CtrlHome)}},
      {"keypad enter", "\x1bOM", {Ch(13)}},
      {"keypad digit", "\x1bOq", {Ch('1')}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoderTest, PlainAndControlKeys) {
  const std::vector<KeyCase> cases = {
      {"letters", "aZ", {'a', 'Z'}},
      {"enter CR", "\r", {Ch(13)}},
      {"enter LF", "\n", {Ch(13)}},
      {"backspace DEL", "\x7f", {Ch(8)}},
      {"ctrl H", "\x08", {Ch(8)}},
      {"tab", "\t", {Ch(9)}},
      {"ctrl A", "\x01", {Ch(1)}},
      {"ctrl C is a key", "\x03", {Ch(3)}},
      {"ctrl @", std::string(1, '\0'), {Ext(CtrlAt)}},
      {"blank and digits", " 09", {' ', '0', '9'}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoderTest, AltWithLetterOrDigitGivesItsScanCode) {
  const std::string letters = "qwertyuiopasdfghjklzxcvbnm";
  const ScanCode scans[] = {AltQ, AltW, AltE, AltR, AltT, AltY, AltU, AltI, AltO,
                            AltP, AltA, AltS, AltD, AltF, AltG, AltH, AltJ, AltK,
                            AltL, AltZ, AltX, AltC, AltV, AltB, AltN, AltM};
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(Describe(Decode(std::string("\x1b") + letters[i])), Describe({Ext(scans[i])}))
        << "Alt+" << letters[i];
    const char upper = static_cast<char>(letters[i] - 'a' + 'A');
    if (upper == 'O') continue;  // ESC O opens a sequence; tested below
    EXPECT_EQ(Describe(Decode(std::string("\x1b") + upper)), Describe({Ext(scans[i])}))
        << "Alt+Shift+" << upper;
  }
  const std::string digits = "1234567890";
  const ScanCode digitScans[] = {Alt1, Alt2, Alt3, Alt4, Alt5, Alt6, Alt7, Alt8, Alt9, Alt0};
  for (size_t i = 0; i < digits.size(); ++i) {
    EXPECT_EQ(Describe(Decode(std::string("\x1b") + digits[i])), Describe({Ext(digitScans[i])}))
        << "Alt+" << digits[i];
  }
  // "ESC O" and then silence is Alt+Shift+O.
  EXPECT_EQ(Describe(Decode("\x1bO")), Describe({Ext(AltO)}));
}

TEST(KeyDecoderTest, LoneEscWaitsForSilence) {
  // Given a lone Esc byte, we should deliver nothing until the input goes quiet, then Esc;
  // Esc followed by a key in the same read is Esc and that key.
  KeyDecoder d;
  std::deque<Key> keys;
  FeedKeyBytes(d, "\x1b", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(KeyDecoderWaiting(d));
  FlushKeyDecoder(d, keys);
  EXPECT_EQ(Describe({keys.begin(), keys.end()}), Describe({Ch(27)}));
  EXPECT_FALSE(KeyDecoderWaiting(d));

  EXPECT_EQ(Describe(Decode("\x1b\x1b")), Describe({Ch(27), Ch(27)}));
  EXPECT_EQ(Describe(Decode("\x1b\r")), Describe({Ch(27), Ch(13)}));
}

TEST(KeyDecoderTest, SequencesSplitAcrossReadsDecodeTheSame) {
  // Given a burst of keys cut into two reads at every possible point, we should get the same
  // keys as from one read.
  const std::string burst = "\x1b[A\x1bOPx\x1b[21;5~\x1b[Z\xc2\xb1\x1b\x1b[B\x1bq";
  const std::string whole = Describe(Decode(burst));
  EXPECT_EQ(whole, Describe({Ext(Up), Ext(F1), 'x', Ext(CtrlF10), Ext(ShiftTab), Ch(241),
                             Ext(AltDown), Ext(AltQ)}));
  for (size_t cut = 1; cut < burst.size(); ++cut) {
    KeyDecoder d;
    std::deque<Key> keys;
    FeedKeyBytes(d, burst.substr(0, cut), keys);
    FeedKeyBytes(d, burst.substr(cut), keys);
    FlushKeyDecoder(d, keys);
    EXPECT_EQ(Describe({keys.begin(), keys.end()}), whole) << "cut at " << cut;
  }
}

TEST(KeyDecoderTest, UnknownSequencesAreSwallowedWhole) {
  const std::vector<KeyCase> cases = {
      {"unknown final", "\x1b[99Xa", {'a'}},
      {"unknown tilde number", "\x1b[99~b", {'b'}},
      {"private reply", "\x1b[?1;2cz", {'z'}},
      {"cursor report", "\x1b[12;40Rq", {'q'}},
      {"focus event", "\x1b[Ik", {'k'}},
      {"keypad centre", "\x1b[Ek", {'k'}},
      {"unknown SS3", "\x1bO~k", {'k'}},
      {"alt punctuation", "\x1b;k", {'k'}},
      {"broken by a new sequence", "\x1b[1\x1b[B", {Ext(Down)}},
      {"unfinished at silence", "\x1b[1;5", {}},
      {"bare CSI at silence", "\x1b[", {}},
      {"many parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22Ac", {'c'}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.keys)) << c.name;
  }
}

TEST(KeyDecoderTest, TypedCharactersOfTheCodePage) {
  const std::vector<KeyCase> cases = {
      {"plus-minus", "\xc2\xb1", {Ch(241)}},
      {"e acute", "\xc3\xa9", {Ch(130)}},
      {"box line", "\xe2\x95\x90", {Ch(205)}},
      {"pound", "\xc2\xa3", {Ch(156)}},
      {"not in the code page", "\xe2\x82\xac", {}},
      {"emoji", "\xf0\x9f\x98\x80", {}},
      {"picture character of a control code", "\xe2\x98\xba", {}},
      {"stray continuation",
       "\x80"
       "a",
       {'a'}},
      {"invalid lead",
       "\xff"
       "a",
       {'a'}},
      {"cut short by ASCII",
       "\xe2\x95"
       "a",
       {'a'}},
      {"alt with a character", "\x1b\xc3\xa9z", {'z'}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.keys)) << c.name;
  }
  // A terminal that is not in UTF-8 sends Latin-1 bytes.
  EXPECT_EQ(Describe(Decode("\xb1\xe9", false)), Describe({Ch(241), Ch(130)}));
}

}  // namespace
}  // namespace lumvex

namespace lumvex {
namespace {

// Bytes arriving at given times (seconds), and the keys settled at `end`, the way the terminal
// platform feeds and settles the decoder.
struct Arrival {
  double at;
  std::string bytes;
};

std::vector<Key> DecodeTimed(const std::vector<Arrival>& arrivals, double end) {
  KeyDecoder d;
  std::deque<Key> keys;
  for (const Arrival& a : arrivals) {
    SettleKeyDecoder(d, a.at, keys);  // the platform settles before it reads
    FeedKeyBytesAt(d, a.bytes, a.at, keys);
  }
  SettleKeyDecoder(d, end, keys);
  return {keys.begin(), keys.end()};
}

TEST(KeyDecoderTiming, SlowSequencesStayWholeAndALoneEscActsWithinATenth) {
  // Given the bytes of a key arriving as a slow link delivers them, a sequence whose bytes come
  // up to 100 ms apart should still be its key; only a longer silence makes the Esc a key.
  const std::string down = Describe({Ext(Down)});
  const struct {
    const char* what;
    std::vector<Arrival> arrivals;
    double end;
    std::string keys;
  } cases[] = {
      {"Down, 40 ms after the Esc", {{0, "\x1b"}, {0.04, "[B"}}, 1, down},
      {"Down, 90 ms after the Esc", {{0, "\x1b"}, {0.09, "[B"}}, 1, down},
      {"Down, 100 ms after the Esc", {{0, "\x1b"}, {0.1, "[B"}}, 1, down},
      {"Down, byte by byte 90 ms apart", {{0, "\x1b"}, {0.09, "["}, {0.18, "B"}}, 1, down},
      {"F10 in four pieces",
       {{0, "\x1b["}, {0.08, "2"}, {0.16, "1"}, {0.24, "~"}},
       1,
       Describe({Ext(F10)})},
      {"Esc, then a letter after a long silence",
       {{0, "\x1b"}, {0.5, "x"}},
       1,
       Describe({Ch(27), 'x'})},
      {"lone Esc", {{0, "\x1b"}}, 0.13, Describe({Ch(27)})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(DecodeTimed(c.arrivals, c.end)), c.keys) << c.what;
  }
  // A lone Esc is not yet a key at 50 ms, and is one by 130 ms, with nothing else arriving.
  EXPECT_EQ(Describe(DecodeTimed({{0, "\x1b"}}, 0.05)), "");
  KeyDecoder d;
  std::deque<Key> keys;
  FeedKeyBytesAt(d, "\x1b", 2.0, keys);
  EXPECT_GT(KeyDecoderDeadline(d), 2.1);
  EXPECT_LE(KeyDecoderDeadline(d), 2.13);
}

}  // namespace
}  // namespace lumvex
