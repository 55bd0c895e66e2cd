// Turns the bytes a terminal sends for keystrokes into PC keys: a character code, or "\0" and
// the scan code of an extended key. Pure: the caller reads the bytes and keeps the time.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace lumvex {

// Silence after which a lone Esc byte is the Esc key and not the start of a sequence.
inline constexpr double kEscapeSeconds = 0.025;

struct KeyDecoder {
  // Typed characters arrive as UTF-8; otherwise as single Latin-1 bytes.
  bool utf8 = true;
  // Bytes of a key whose end has not arrived yet.
  std::string pending;
};

// Adds the bytes that arrived; every key they complete is appended to `keys`. Unknown sequences
// are swallowed whole and characters outside code page 437 are dropped.
void FeedKeyBytes(KeyDecoder& decoder, std::string_view bytes, std::deque<std::string>& keys);

// The input has been quiet for kEscapeSeconds: a pending lone Esc becomes the Esc key, an
// unfinished sequence is settled as far as it goes or dropped.
void FlushKeyDecoder(KeyDecoder& decoder, std::deque<std::string>& keys);

inline bool KeyDecoderWaiting(const KeyDecoder& decoder) {
  return !decoder.pending.empty();
}

}  // namespace lumvex
