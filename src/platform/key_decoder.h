// Turns the bytes a terminal sends for keystrokes into PC keys: a character code, or the scan
// code of an extended key. Pure: the caller reads the bytes and keeps the time.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/key.h"

namespace lumvex {

// Silence after which a lone Esc byte is the Esc key and not the start of a sequence. Over a
// slow link the bytes of one key can come up to a tenth of a second apart; the margin above that
// absorbs the delay between a byte's arrival and its read.
inline constexpr double kEscapeSeconds = 0.12;

struct KeyDecoder {
  // Typed characters arrive as UTF-8; otherwise as single Latin-1 bytes.
  bool utf8 = true;
  // Bytes of a key whose end has not arrived yet.
  std::string pending;
  // When the last bytes arrived, on the caller's clock (seconds).
  double lastBytesAt = 0;
};

// Adds the bytes that arrived; every key they complete is appended to `keys`. Unknown sequences
// are swallowed whole and characters outside code page 437 are dropped.
void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes, std::deque<Key>& keys);

// The input has been quiet for kEscapeSeconds: a pending lone Esc becomes the Esc key, an
// unfinished sequence is settled as far as it goes or dropped.
void FlushKeyDecoder(KeyDecoder& decoder, std::deque<Key>& keys);

inline bool KeyDecoderWaiting(const KeyDecoder& decoder) {
  return !decoder.pending.empty();
}

// FeedKeyBytes for bytes that arrived at `now`, so the silence after them can be timed.
void FeedKeyBytesAt(KeyDecoder& decoder, std::string_view bytes, double now, std::deque<Key>& keys);

// When the unfinished key settles if nothing more arrives (meaningful while waiting).
inline double KeyDecoderDeadline(const KeyDecoder& decoder) {
  return decoder.lastBytesAt + kEscapeSeconds;
}

// Settles an unfinished key once the input has been quiet for kEscapeSeconds at `now`.
void SettleKeyDecoder(KeyDecoder& decoder, double now, std::deque<Key>& keys);

}  // namespace lumvex
