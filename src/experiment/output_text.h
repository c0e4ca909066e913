// The small pieces of text the experiment's files and tables are made of:
// JSON numbers and strings, CSV fields, and columns padded for a terminal.
#pragma once

#include <string>

namespace ondara {

// A number as the shortest text that reads back as the same double; the
// string "inf" (quoted) for +infinity, which JSON has no number for ("-inf"
// likewise); null for NaN, a value that is not known.
std::string json_number(double value);

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(const std::string& text);

// text padded with blanks to width columns (a negative width: aligned on
// the left), counting a character of UTF-8 text as one column and any
// other text (Windows-1252) byte by byte, as a terminal shows them.
std::string padded(const std::string& text, int width);

// A JSON string: quote, backslash and control bytes escaped; a name that is
// UTF-8 is kept as it is, any other name has its bytes above 127 read as
// Latin-1 and escaped as \u00XX.
std::string json_string(const std::string& text);

// A CSV field: quoted, with quotes doubled, when it holds a comma, a quote
// or a line break.
std::string csv_field(const std::string& text);

// A CSV number: the shortest text that reads back as the same double, "inf"
// for +infinity, empty for NaN.
std::string csv_number(double value);

}  // namespace ondara
