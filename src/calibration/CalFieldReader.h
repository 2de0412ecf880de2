#pragma once

#include <QByteArray>
#include <QIODevice>

#include <optional>

// Splits a calibration file into its fields, one at a time, reading no further than needed.
//
// - A comma or a line end ends a field. CR LF is one line end; a lone CR or a lone LF counts as a
//   line end too, so files saved with Unix or old Mac line ends read the same.
// - Blanks (spaces and tabs) before a field are skipped; they never skip a line end, so an empty
//   line is one empty field.
// - A field that begins with a double quote runs to the next double quote, line ends and commas
//   included; the quotes are not part of it. Whatever follows the closing quote up to the next
//   comma or line end is dropped. A quote that is never closed runs to the end of the file.
// - Any other field runs to the next comma or line end; blanks at its end are dropped.
// - Asking for a field when nothing but blanks is left before the end of the file gives nothing.
class CalFieldReader {
public:
    explicit CalFieldReader(QIODevice& device) : device_(device) {}

    std::optional<QByteArray> NextField();

private:
    bool Get(char& c) { return device_.getChar(&c); }
    // Consumes the LF of a CR LF pair.
    void SwallowLineFeed();
    void SkipToSeparator();

    QIODevice& device_;
};
