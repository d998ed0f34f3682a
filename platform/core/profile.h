// Reader of initialisation files ("profile" files) with the rules that the
// components above were written against:
//
//   [Section]
//   ; a comment line
//   Key = value
//
// - A section starts at a line whose first non-blank character is '['; its
//   name runs up to the next ']' (or the end of the line) and is trimmed.
// - Lines whose first non-blank character is ';' are comments. Lines without
//   '=' inside a section, and lines before the first section, are ignored.
// - Section and key names are matched case-insensitively (ASCII); blanks and
//   tabs around names and values are trimmed; CR LF and LF line ends both work.
// - One pair of double quotes enclosing the whole (trimmed) value is removed.
// - The first occurrence of a section, and of a key inside that section, wins
//   for lookups; the lists of section and key names still hold every name as
//   it stands, a repeated one as often as it is repeated.
// - A missing file, section or key gives the default (null counts as ""), with
//   its trailing blanks removed.
//
// Buffer rules: nothing is written when size is 0. A single text is cut to
// size - 1 characters and NUL-terminated; the result is the number of
// characters copied, without the NUL. A list (names each ended by a NUL, the
// list ended by an extra NUL) that does not fit is cut so that it ends in two
// NULs at the end of the buffer, and the result is size - 2; a list that fits
// gives its length without the final NUL. An empty list is one or two NULs and
// gives 0.
//
// A null section gives the list of section names (as
// GetPrivateProfileSectionNames); a null key gives the list of the section's
// key names. A null or missing file name is a missing file.
#pragma once

#include <cstddef>

namespace hestora::platform {

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                    std::size_t size, const char* fileName);

std::size_t GetPrivateProfileSectionNames(char* buffer, std::size_t size, const char* fileName);

}  // namespace hestora::platform
