// The key decoder: CSI and SS3 sequences of the common terminals (xterm modifiers included), Alt
// as an Esc prefix, the plain control keys, and typed UTF-8 characters of code page 437.
#include "platform/key_decoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace lumvex {
namespace {

enum class Step { kKey, kSwallow, kNeedMore };

struct Parsed {
  Step step = Step::kNeedMore;
  size_t used = 0;
  Key key;
};

Parsed Got(size_t used, Key key) {
  return {Step::kKey, used, key};
}
Parsed Swallow(size_t used) {
  return {Step::kSwallow, used, {}};
}
Parsed NeedMore() {
  return {};
}

Key Character(int code) {
  return Key::Character(static_cast<uint8_t>(code));
}

const Key kEsc = Key::Character(27);

// An extended key's scan codes alone and with Shift, Ctrl or Alt held.
struct ExtendedKey {
  ScanCode plain, shift, ctrl, alt;
};

using enum ScanCode;
constexpr ExtendedKey kUp{Up, Up, CtrlUp, AltUp};
constexpr ExtendedKey kDown{Down, Down, CtrlDown, AltDown};
constexpr ExtendedKey kLeft{Left, Left, CtrlLeft, AltLeft};
constexpr ExtendedKey kRight{Right, Right, CtrlRight, AltRight};
constexpr ExtendedKey kHome{Home, Home, CtrlHome, AltHome};
constexpr ExtendedKey kEnd{End, End, CtrlEnd, AltEnd};
constexpr ExtendedKey kPgUp{PgUp, PgUp, CtrlPgUp, AltPgUp};
constexpr ExtendedKey kPgDn{PgDn, PgDn, CtrlPgDn, AltPgDn};
constexpr ExtendedKey kIns{Ins, Ins, CtrlIns, AltIns};
constexpr ExtendedKey kDel{Del, Del, CtrlDel, AltDel};
constexpr ExtendedKey kFunction[12] = {
    {F1, ShiftF1, CtrlF1, AltF1},     {F2, ShiftF2, CtrlF2, AltF2},
    {F3, ShiftF3, CtrlF3, AltF3},     {F4, ShiftF4, CtrlF4, AltF4},
    {F5, ShiftF5, CtrlF5, AltF5},     {F6, ShiftF6, CtrlF6, AltF6},
    {F7, ShiftF7, CtrlF7, AltF7},     {F8, ShiftF8, CtrlF8, AltF8},
    {F9, ShiftF9, CtrlF9, AltF9},     {F10, ShiftF10, CtrlF10, AltF10},
    {F11, ShiftF11, CtrlF11, AltF11}, {F12, ShiftF12, CtrlF12, AltF12},
};

constexpr int kShiftBit = 1;
constexpr int kAltBit = 2;
constexpr int kCtrlBit = 4;
constexpr int kMetaBit = 8;
constexpr size_t kMaxSequence = 32;

// `bits` follows xterm's modifier parameter less one: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta.
Key WithModifiers(const ExtendedKey& k, int bits) {
  if (bits & (kAltBit | kMetaBit)) return Key::Extended(k.alt);
  if (bits & kCtrlBit) return Key::Extended(k.ctrl);
  if (bits & kShiftBit) return Key::Extended(k.shift);
  return Key::Extended(k.plain);
}

// The scan code of Alt with a letter, digit, '-' or '='; none when the PC has none.
std::optional<ScanCode> AltScan(uint8_t c) {
  static constexpr ScanCode kLetters[26] = {AltA, AltB, AltC, AltD, AltE, AltF, AltG, AltH, AltI,
                                            AltJ, AltK, AltL, AltM, AltN, AltO, AltP, AltQ, AltR,
                                            AltS, AltT, AltU, AltV, AltW, AltX, AltY, AltZ};
  static constexpr ScanCode kDigits[10] = {Alt0, Alt1, Alt2, Alt3, Alt4,
                                           Alt5, Alt6, Alt7, Alt8, Alt9};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '-') return AltMinus;
  if (c == '=') return AltEquals;
  return std::nullopt;
}

Key PlainKey(uint8_t b) {
  switch (b) {
    case 0:  // Ctrl+@ gives code 0 with the scan code of its key
      return Key::Extended(CtrlAt);
    case 8:
    case 127:
      return Character(8);
    case 10:
    case 13:
      return Character(13);
    default:
      return Character(b);
  }
}

const ExtendedKey* TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return &kHome;
    case 2:
      return &kIns;
    case 3:
      return &kDel;
    case 4:
    case 8:
      return &kEnd;
    case 5:
      return &kPgUp;
    case 6:
      return &kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return &kFunction[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return &kFunction[n - 12];
    case 23:
    case 24:
      return &kFunction[n - 13];
    default:
      return nullptr;
  }
}

// The key named by the final byte of a cursor or F1-F4 sequence (CSI or SS3).
const ExtendedKey* LetterKey(uint8_t final) {
  switch (final) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return &kFunction[final - 'P'];
    default:
      return nullptr;
  }
}

int Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// `in` starts with "ESC [" (or "ESC ESC [" when `alt`); the parameters begin at `start`.
Parsed ParseCsi(std::string_view in, size_t start, bool atEnd, bool alt) {
  size_t i = start;
  if (i >= in.size()) return atEnd ? Swallow(in.size()) : NeedMore();
  const int extra = alt ? kAltBit : 0;
  if (in[i] == '[') {  // the Linux console's F1-F5
    if (i + 1 >= in.size()) return atEnd ? Swallow(in.size()) : NeedMore();
    const char f = in[i + 1];
    if (f >= 'A' && f <= 'E') return Got(i + 2, WithModifiers(kFunction[f - 'A'], extra));
    return Swallow(i + 1);
  }
  const size_t paramStart = i;
  while (i < in.size() && in[i] >= 0x30 && in[i] <= 0x3F) ++i;
  const size_t paramEnd = i;
  // rxvt ends shifted editing keys with '$', which is otherwise an intermediate byte.
  const bool dollarFinal = i < in.size() && in[i] == '$' && paramEnd > paramStart;
  if (!dollarFinal) {
    while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x2F) ++i;
  }
  if (i >= in.size()) {
    return atEnd || in.size() > kMaxSequence ? Swallow(in.size()) : NeedMore();
  }
  const uint8_t final = static_cast<uint8_t>(in[i]);
  if (final < 0x40 || final > 0x7E) {
    if (!dollarFinal) return Swallow(i);  // broken off; the byte that broke it starts afresh
  }
  const size_t used = i + 1;

  int params[2] = {0, 0};
  int count = 0;
  for (size_t p = paramStart; p < paramEnd; ++p) {
    const char c = in[p];
    if (c == ';') {
      if (++count >= 2) return Swallow(used);  // keys carry at most two parameters
    } else if (c >= '0' && c <= '9') {
      params[count] = params[count] * 10 + (c - '0');
      if (params[count] > 9999) return Swallow(used);
    } else {
      return Swallow(used);  // private or sub-parameter forms are replies, not keys
    }
  }
  if (params[1] > 16) return Swallow(used);  // xterm's modifiers end at 16
  const int mod = params[1] > 1 ? params[1] - 1 : 0;

  if (const ExtendedKey* k = LetterKey(final)) {
    // A letter key carries at most "1;" before its modifier; other numbers mark a report.
    if (params[0] > 1) return Swallow(used);
    return Got(used, WithModifiers(*k, mod | extra));
  }
  switch (final) {
    case 'Z':
      return Got(used, Key::Extended(ShiftTab));
    case '~':
      if (const ExtendedKey* k = TildeKey(params[0])) {
        return Got(used, WithModifiers(*k, mod | extra));
      }
      return Swallow(used);
    case '^':
    case '@':
    case '$':
      if (const ExtendedKey* k = TildeKey(params[0])) {
        const int bits = final == '^' ? kCtrlBit : final == '@' ? kCtrlBit | kShiftBit : kShiftBit;
        return Got(used, WithModifiers(*k, bits | extra));
      }
      return Swallow(used);
    default:
      return Swallow(used);
  }
}

// `in` starts with "ESC O" (or "ESC ESC O"); the byte after the 'O' is at `start`.
Parsed ParseSs3(std::string_view in, size_t start, bool atEnd, bool alt) {
  size_t i = start;
  if (i >= in.size()) {
    if (!atEnd) return NeedMore();
    // Nothing followed: it was Alt+Shift+O.
    return alt ? Swallow(in.size()) : Got(in.size(), Key::Extended(AltO));
  }
  int mod = 0;
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    mod = mod * 10 + (in[i] - '0');
    if (++i - start > 3) return Swallow(i);
  }
  if (i >= in.size()) return atEnd ? Swallow(in.size()) : NeedMore();
  const uint8_t final = static_cast<uint8_t>(in[i]);
  if (final < 0x40 || final > 0x7E) return Swallow(i);
  const size_t used = i + 1;
  const int bits = (mod > 1 ? mod - 1 : 0) | (alt ? kAltBit : 0);
  if (const ExtendedKey* k = LetterKey(final)) return Got(used, WithModifiers(*k, bits));
  // The numeric keypad in application mode.
  if (final == 'M') return Got(used, Character(13));
  if (final == 'X') return Got(used, Character('='));
  if (final >= 'j' && final <= 'y') return Got(used, Character("*+,-./0123456789"[final - 'j']));
  return Swallow(used);
}

Parsed ParseEscape(std::string_view in, bool atEnd, bool utf8) {
  if (in.size() == 1) return atEnd ? Got(1, kEsc) : NeedMore();
  const uint8_t c = static_cast<uint8_t>(in[1]);
  if (c == '[') return ParseCsi(in, 2, atEnd, false);
  if (c == 'O') return ParseSs3(in, 2, atEnd, false);
  if (c == 0x1b) {
    // Some terminals send Alt with a cursor or function key as Esc before the key's sequence.
    if (in.size() == 2) return atEnd ? Got(1, kEsc) : NeedMore();
    if (in[2] == '[') return ParseCsi(in, 3, atEnd, true);
    if (in[2] == 'O') return ParseSs3(in, 3, atEnd, true);
    return Got(1, kEsc);
  }
  if (const auto scan = AltScan(c)) return Got(2, Key::Extended(*scan));
  if (c < 0x20) return Got(1, kEsc);  // Esc, then a control key of its own
  if (c >= 0x80 && utf8) {
    const size_t length = 1 + static_cast<size_t>(Utf8Length(c));
    if (in.size() < length && !atEnd) return NeedMore();
    return Swallow(std::min(length, in.size()));
  }
  return Swallow(2);  // Alt with a key the PC gives no code for
}

Parsed ParseCharacter(std::string_view in, bool atEnd, bool utf8) {
  const uint8_t b = static_cast<uint8_t>(in[0]);
  if (!utf8) {
    const int code = Cp437UpperFromUnicode(b);
    return code < 0 ? Swallow(1) : Got(1, Character(code));
  }
  const int length = Utf8Length(b);
  if (length == 0) return Swallow(1);
  char32_t cp = static_cast<char32_t>(b & (0xFF >> (length + 1)));
  for (int k = 1; k < length; ++k) {
    if (static_cast<size_t>(k) >= in.size()) return atEnd ? Swallow(in.size()) : NeedMore();
    const uint8_t next = static_cast<uint8_t>(in[static_cast<size_t>(k)]);
    if ((next & 0xC0) != 0x80) return Swallow(static_cast<size_t>(k));
    cp = (cp << 6) | (next & 0x3F);
  }
  const int code = Cp437UpperFromUnicode(cp);
  const size_t used = static_cast<size_t>(length);
  return code < 0 ? Swallow(used) : Got(used, Character(code));
}

Parsed ParseOne(std::string_view in, bool atEnd, bool utf8) {
  const uint8_t b = static_cast<uint8_t>(in[0]);
  if (b == 0x1b) return ParseEscape(in, atEnd, utf8);
  if (b < 0x80) return Got(1, PlainKey(b));
  return ParseCharacter(in, atEnd, utf8);
}

void Decode(KeyDecoder& d, std::deque<Key>& keys, bool atEnd) {
  const std::string_view in = d.pending;
  size_t pos = 0;
  while (pos < in.size()) {
    const Parsed p = ParseOne(in.substr(pos), atEnd, d.utf8);
    if (p.step == Step::kNeedMore) break;
    if (p.step == Step::kKey) keys.push_back(p.key);
    pos += p.used;
  }
  d.pending.erase(0, pos);
}

}  // namespace

void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes, std::deque<Key>& keys) {
  decoder.pending.append(bytes);
  Decode(decoder, keys, false);
}

void FlushKeyDecoder(KeyDecoder& decoder, std::deque<Key>& keys) {
  Decode(decoder, keys, true);
  decoder.pending.clear();
}

void FeedKeyBytesAt(KeyDecoder& decoder, std::string_view bytes, double now,
                    std::deque<Key>& keys) {
  if (!bytes.empty()) decoder.lastBytesAt = now;
  FeedKeyBytes(decoder, bytes, keys);
}

void SettleKeyDecoder(KeyDecoder& decoder, double now, std::deque<Key>& keys) {
  if (KeyDecoderWaiting(decoder) && now >= KeyDecoderDeadline(decoder)) {
    FlushKeyDecoder(decoder, keys);
  }
}

}  // namespace lumvex
