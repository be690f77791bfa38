/*
 * Encodes a Python str as UTF-8 by reading the str's stored code points directly. An all-ASCII str
 * is copied as it is. Any other str goes to a two-pass encoder picked by the width of its storage:
 * the first pass counts the bytes and rejects surrogates, and the second pass writes into the
 * buffer, which is resized once.
 */
#include "python/str_utf8.h"

#include <cstddef>
#include <cstdint>

namespace vt::python {
namespace {

// Sizes the result first so that it is allocated once, then writes it.
template <class CodeUnit>
bool encode(const CodeUnit* units, std::size_t length, std::string& out) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t c = units[i];
    // The check returns before `out` is resized, so on failure the caller's string is left as it
    // was.
    if (c >= 0xD800 && c <= 0xDFFF)
      return false;
    // Byte counts: U+00E9 takes 2, U+20AC takes 3 and U+1F600 takes 4.
    size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  out.resize(size);
  char* at = out.data();
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t c = units[i];
    if (c < 0x80) {
      *at++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *at++ = static_cast<char>(0xC0 | (c >> 6));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *at++ = static_cast<char>(0xE0 | (c >> 12));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *at++ = static_cast<char>(0xF0 | (c >> 18));
      *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

}  // namespace

bool str_to_utf8(PyObject* text, std::string& out) {
  const void* data = PyUnicode_DATA(text);
  const auto length = static_cast<std::size_t>(PyUnicode_GET_LENGTH(text));
  // ASCII storage is already UTF-8.
  if (PyUnicode_IS_ASCII(text)) {
    out.assign(static_cast<const char*>(data), length);
    return true;
  }
  switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND:
      return encode(static_cast<const Py_UCS1*>(data), length, out);
    case PyUnicode_2BYTE_KIND:
      return encode(static_cast<const Py_UCS2*>(data), length, out);
    default:
      // Any kind other than 1-byte or 2-byte is read as four-byte storage.
      return encode(static_cast<const Py_UCS4*>(data), length, out);
  }
}

}  // namespace vt::python
