#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "csv_reader.h"

namespace cli {

// Where results go: takes bytes in large blocks, false when they could not be written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const char* data, std::size_t n) = 0;
};

enum class Format { Csv, JsonLines };

// The input's columns, in the order the help and the manual list them.
inline constexpr std::string_view kInputColumns[] = {"sex",      "age",       "mass",
                                                     "systolic", "diastolic", "breath_hold",
                                                     "balance",  "rating",    "statements"};
inline constexpr std::string_view kOutputColumns[] = {"biological_age", "due_biological_age",
                                                      "difference", "band", "verdict"};

struct BatchSummary {
    std::size_t written = 0;   // rows computed and written
    std::size_t rejected = 0;  // rows reported and left out
    bool failed = false;       // the input or the output as a whole failed; see message
    std::string message;       // what failed, in Russian
};

// Reads a table of people, computes each row and writes it out with the results appended.
// Each bad row is reported through report (one Russian line, "строка N: ...") and left out;
// the others are written. Memory stays bounded whatever the number of rows; a record longer
// than max_record bytes is one bad row.
BatchSummary RunBatch(ByteSource& input, ByteSink& output, Format format,
                      const std::function<void(std::string_view)>& report,
                      std::size_t max_record = CsvReader::kDefaultMaxRecord);

// For messages: at most a few dozen characters of s, control characters replaced, so that a
// hostile file cannot drive the terminal.
std::string Shown(std::string_view s);

}  // namespace cli
