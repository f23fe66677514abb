/*
 * Turns a CSV table of people's measurements into the same rows with calculated ages added, as CSV
 * or as one JSON object per line. RunBatch builds a Batch for one pass: the header is read first
 * and fixes where each input stands, then rows are read, checked, calculated and written one at a
 * time. The header's maps and prepared prefixes are shared state that the row code relies on, so
 * no row may be handled before the header is accepted. A bad row is reported and skipped, while a
 * bad header, a failed read or a refused write ends the run with a message. Output gathers in a
 * buffer, so a last flush must follow the last row.
 */
#include "batch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "age_calc.h"
#include "assessment.h"
#include "input_ranges.h"
#include "result_text.h"
#include "utf8.h"

namespace cli {
namespace {

constexpr std::size_t kColumnCount = std::size(kInputColumns);
// The order must be that of kInputColumns: TakeColumn files a header position under the index of
// the name in that list, and Parse looks it up again by these constants.
enum Column : std::size_t {
    kSex,
    kAge,
    kMass,
    kSystolic,
    kDiastolic,
    kBreathHold,
    kBalance,
    kRating,
    kStatements
};

bool NeedsCsvQuotes(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

// Quoted only when the text needs it, so that plain fields come out as they went in.
void AppendCsv(std::string& out, std::string_view s) {
    if (std::none_of(s.begin(), s.end(), NeedsCsvQuotes)) {
        out.append(s);
        return;
    }
    // Inside quotes a quote is doubled, so a"b,c comes out as "a""b,c".
    out.push_back('"');
    for (char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// Appends s as a JSON string with its quotes. Bytes from 0x80 up pass unchanged, so the text has
// to be valid UTF-8 beforehand; TakeColumn and Parse check that for JSON output.
void AppendJson(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0;  // the start of a run that needs no escapes, appended at once
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto u = static_cast<unsigned char>(s[i]);
        if (u >= 0x20 && u != 0x7f && u != '"' && u != '\\') continue;
        // Flushes the plain run before the byte that needs an escape. For a"b the run "a" goes out
        // at i = 1, plain becomes 2, the quote is escaped, and the append after the loop brings
        // "b".
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        if (u == '"' || u == '\\') {
            out.push_back('\\');
            out.push_back(s[i]);
        } else {
            out.append("\\u00");
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
}

// Collects output and hands it on in large blocks.
class Writer {
public:
    // The extra 4096 bytes leave room for the row that crosses the flush limit, so that an
    // ordinary row does not make the buffer grow.
    explicit Writer(ByteSink& sink) : sink_(sink) { buffer_.reserve(kFlushAt + 4096); }

    void Append(std::string_view s) { buffer_.append(s); }
    void Append(char c) { buffer_.push_back(c); }
    void AppendInt(long long v) {
        // A 64-bit value needs at most 20 characters with its sign, so to_chars cannot run out of
        // room and its error code is not looked at.
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        buffer_.append(digits, static_cast<std::size_t>(r.ptr - digits));
    }
    void AppendFixed4(core::Fixed4 v) {
        char text[core::kFixed4TextMax];
        buffer_.append(text, core::WriteFixed4(v, text));
    }
    void AppendCsvField(std::string_view s) { AppendCsv(buffer_, s); }
    void AppendJsonString(std::string_view s) { AppendJson(buffer_, s); }

    // Ends a row; false once the sink has refused a block.
    bool EndRow() {
        buffer_.push_back('\n');
        // The size is tested after a whole row, so a block ends at a row boundary and may be
        // longer than kFlushAt. ReadRow and WriteCsvHeader turn a false into the end of the run.
        return buffer_.size() < kFlushAt || Flush();
    }
    bool Flush() {
        // A refusal is remembered: after it the sink is not called again. An empty buffer is not
        // handed to the sink and counts as success.
        if (!ok_) return false;
        if (!buffer_.empty()) ok_ = sink_.Write(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok_;
    }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    ByteSink& sink_;
    std::string buffer_;
    bool ok_ = true;
};

// The result is a view into the same bytes, valid as long as they are. Spaces and tabs go; other
// white space stays and makes a value fail its check.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Just a is lowered, and just its ASCII letters, so b must already be in lower case. The column
// names from the lists are passed as b.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

std::string Quoted(std::string_view s) { return "«" + Shown(s) + "»"; }

// The step is named when it is not 1, so a range of 5 to 90 with step 5 reads "5…90 с шагом 5".
std::string RangeText(const core::InputRange& r) {
    std::string t = std::to_string(r.min) + "…" + std::to_string(r.max);
    if (r.step != 1) t += " с шагом " + std::to_string(r.step);
    return t;
}

std::string ReaderProblem(CsvError e, std::size_t max_record) {
    switch (e) {
        case CsvError::StrayQuote:
            return "кавычка внутри поля, которое не начинается с кавычки";
        case CsvError::TextAfterQuote:
            return "после закрывающей кавычки идет не запятая и не конец строки";
        case CsvError::RecordTooLong:
            // Whole kibibytes are shown as such: a limit of 65536 reads "64 КиБ", while 1000 reads
            // "1000 байт".
            return max_record % 1024 == 0
                       ? "строка длиннее " + std::to_string(max_record / 1024) + " КиБ"
                       : "строка длиннее " + std::to_string(max_record) + " байт";
        case CsvError::UnterminatedQuote:
            return "кавычка открыта и не закрыта до конца файла";
        case CsvError::ReadFailed:
            return "ошибка чтения";
        case CsvError::NotText:
            return "в строке байт NUL — файл не похож на таблицу CSV: это двоичные данные, а не "
                   "текст";
        // Without a default label a compiler can warn when a new CsvError has no text here; None
        // shares the general words below.
        case CsvError::None:
            break;
    }
    return "ошибка разбора";
}

// Ties an input column to its allowed range and to the member of Assessment it fills, so that one
// loop in Parse serves all the whole-number inputs.
struct NumberColumn {
    Column column;
    const core::InputRange* range;
    int core::Assessment::*field;
};

// Rows are checked in this order and the first fault is the one reported. Sex and the statements
// are not whole numbers and have their own checks in Parse.
constexpr NumberColumn kNumbers[] = {
    {kAge, &core::kAgeRange, &core::Assessment::Age},
    {kMass, &core::kBodyMassRange, &core::Assessment::BodyMass},
    {kSystolic, &core::kSystolicRange, &core::Assessment::Systolic},
    {kDiastolic, &core::kDiastolicRange, &core::Assessment::Diastolic},
    {kBreathHold, &core::kBreathHoldRange, &core::Assessment::BreathHold},
    {kBalance, &core::kBalanceRange, &core::Assessment::Balance},
    {kRating, &core::kHealthRatingRange, &core::Assessment::HealthRating},
};

// One pass over one input. The object keeps a reference to the report function, which must outlive
// it, and its header state is built up once, so Run is meant to be called a single time.
class Batch {
public:
    Batch(ByteSource& input, ByteSink& output, Format format,
          const std::function<void(std::string_view)>& report, std::size_t max_record)
        : reader_(input, max_record), writer_(output), format_(format), report_(report) {}

    BatchSummary Run() {
        if (ReadHeader()) {
            // ReadRow does all the work and returns true for a rejected row too, so bad rows do
            // not stop the loop.
            while (!summary_.failed && ReadRow()) {
            }
        }
        // Rows below the flush limit are still in the buffer here. After a failure the flush is
        // left out, which also keeps the first message from being replaced.
        if (!summary_.failed && !writer_.Flush()) Fail("не удалось записать результат");
        return summary_;
    }

private:
    void Fail(std::string message) {
        summary_.failed = true;
        summary_.message = std::move(message);
    }
    // Unlike Fail, this lets the run go on: the row is counted and reported at once, and nothing
    // of it has reached the writer.
    void Reject(std::size_t line, const std::string& reason) {
        ++summary_.rejected;
        report_("строка " + std::to_string(line) + ": " + reason);
    }
    std::string AtLine(std::size_t line, const std::string& what) {
        return "строка " + std::to_string(line) + ": " + what;
    }

    static std::string ExpectedHeader() {
        std::string h;
        for (std::string_view c : kInputColumns) {
            if (!h.empty()) h += ',';
            h += c;
        }
        return h;
    }

    bool ReadHeader() {
        const CsvReader::Result r = reader_.Next();
        if (r == CsvReader::Result::End) {
            Fail("файл пуст: нет строки заголовка " + ExpectedHeader());
            return false;
        }
        // A header that is merely a bad record is as final as a failed read, since without it no
        // column can be found. The text for a NUL byte already speaks of the whole file and stands
        // without the prefix.
        if (r != CsvReader::Result::Record) {
            const std::string problem = ReaderProblem(reader_.Error(), reader_.MaxRecord());
            Fail(AtLine(reader_.Line(), reader_.Error() == CsvError::NotText
                                            ? problem
                                            : "заголовок не разобран: " + problem));
            return false;
        }
        const std::size_t line = reader_.Line();
        // Fields() hands out views, so the names are copied: they are needed for the CSV header
        // and for counting the fields of every later row.
        header_.assign(reader_.Fields().begin(), reader_.Fields().end());
        column_of_.fill(kNone);
        for (std::size_t i = 0; i < header_.size(); ++i) {
            if (!TakeColumn(i, line)) return false;
        }
        // The order matters. AllColumnsThere puts the known names in keys_ in their standard
        // spelling, KeysDistinct compares that final list, and PrepareKeys builds the JSON
        // prefixes from it.
        if (!AllColumnsThere(line) || !KeysDistinct(line)) return false;
        PrepareKeys();
        if (format_ == Format::Csv) WriteCsvHeader();
        return !summary_.failed;
    }

    // The header's column i: one of the inputs, or another the result carries over.
    bool TakeColumn(std::size_t i, std::size_t line) {
        // Spaces around a name and the case of its letters do not matter for recognising it: " Age
        // " is taken as age. header_ keeps the original spelling for CSV output.
        const std::string_view name = Trimmed(header_[i]);
        for (std::string_view out : kOutputColumns) {
            if (EqualsIgnoringCase(name, out)) {
                Fail(AtLine(line, "столбец " + std::string(out) +
                                      " уже есть во входных данных, а программа его добавляет"));
                return false;
            }
        }
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (!EqualsIgnoringCase(name, kInputColumns[c])) continue;
            if (column_of_[c] != kNone) {
                Fail(AtLine(line, "столбец " + std::string(kInputColumns[c]) +
                                      " встречается в заголовке дважды"));
                return false;
            }
            column_of_[c] = i;
        }
        // CSV output passes the name's bytes through, so their encoding matters for JSON alone.
        if (format_ == Format::JsonLines && !IsUtf8(name)) {
            Fail(AtLine(line, "название столбца не в кодировке UTF-8"));
            return false;
        }
        // One key is added per header column, in order, so keys_ and header_ share their
        // positions.
        keys_.emplace_back(name);
        return true;
    }

    // Gathers the missing inputs so that one message names them all. When none is missing, it
    // builds the reverse map from header position to input.
    bool AllColumnsThere(std::size_t line) {
        std::string list;
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            if (column_of_[c] != kNone) continue;
            if (!list.empty()) list += ", ";
            list += kInputColumns[c];
        }
        if (!list.empty()) {
            std::string message = "файл не похож на таблицу для расчета: в заголовке (строка " +
                                  std::to_string(line) + ") нет столбцов " + list +
                                  "; ожидается заголовок " + ExpectedHeader();
            // A single field with a semicolon in it suggests a table saved with that separator,
            // hence the hint.
            if (header_.size() == 1 && header_[0].find(';') != std::string::npos) {
                message += " (столбцы разделяются запятыми, а не точкой с запятой)";
            }
            Fail(message);
            return false;
        }
        // Columns that are not inputs keep kColumnCount. With a header starting "note,sex",
        // column_of_[kSex] is 1, column_at_[1] is kSex and column_at_[0] stays kColumnCount.
        column_at_.assign(header_.size(), kColumnCount);
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            column_at_[column_of_[c]] = c;
            keys_[column_of_[c]] = kInputColumns[c];
        }
        return true;
    }

    // Two columns of one name would be two equal keys in JSON, of which readers keep one,
    // and two columns a program reading the CSV result cannot tell apart.
    bool KeysDistinct(std::size_t line) {
        // The map holds views into keys_, which must not change while it is in use. Names are
        // compared exactly, so "Note" and "note" count as different.
        std::unordered_map<std::string_view, std::size_t> seen;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            // When the name is already there, emplace leaves the first entry alone and returns it,
            // which gives the earlier position. Both are shown counting from 1.
            const auto [at, fresh] = seen.emplace(keys_[i], i);
            if (fresh) continue;
            const std::string where =
                " (столбцы " + std::to_string(at->second + 1) + " и " + std::to_string(i + 1) + ")";
            Fail(AtLine(line, keys_[i].empty() ? "в заголовке два столбца без названия" + where
                                               : "столбец " + Quoted(keys_[i]) +
                                                     " встречается в заголовке дважды" + where));
            return false;
        }
        return true;
    }

    // What comes before each value of a row, the same in every row: in JSON the key.
    void PrepareKeys() {
        // In CSV the loop ends at once and before_value_ stays empty. In JSON the first prefix
        // also opens the object, such as {"sex": and then ,"age": for the next column.
        for (std::size_t i = 0; i < keys_.size() && format_ == Format::JsonLines; ++i) {
            std::string& before = before_value_.emplace_back(i == 0 ? "{" : ",");
            AppendJson(before, keys_[i]);
            before.push_back(':');
        }
        for (std::string_view out : kOutputColumns) {
            // A result column can always start with a comma, because the required inputs stand
            // before it in the row.
            std::string& before = before_result_.emplace_back(",");
            if (format_ == Format::JsonLines) {
                AppendJson(before, out);
                before.push_back(':');
            }
        }
    }

    void WriteCsvHeader() {
        for (std::size_t i = 0; i < header_.size(); ++i) {
            if (i > 0) writer_.Append(',');
            writer_.AppendCsvField(header_[i]);
        }
        for (std::string_view out : kOutputColumns) {
            writer_.Append(',');
            writer_.Append(out);
        }
        if (!writer_.EndRow()) Fail("не удалось записать результат");
    }

    // The row's reason for rejection, or nothing when the record is filled in. The checks are
    // inline, every row goes through them; the words of a rejection are made out of line.
    std::optional<std::string> Parse(const std::vector<std::string_view>& f, core::Assessment& a,
                                     std::array<long long, kColumnCount>& numbers) const {
        // ReadRow has already compared the number of fields with the header, and ReadHeader has
        // found every input, so these indexes are in range.
        const std::string_view sex = Trimmed(f[column_of_[kSex]]);
        if (sex == "m" || sex == "M") {
            a.Sex = core::Gender::Male;
        } else if (sex == "f" || sex == "F") {
            a.Sex = core::Gender::Female;
        } else {
            return "столбец sex: " + Quoted(sex) + " — ожидается m (мужской) или f (женский)";
        }
        for (const NumberColumn& n : kNumbers) {
            const std::string_view text = Trimmed(f[column_of_[n.column]]);
            // The value is kept in numbers as well as in the assessment, because WriteJsonRow
            // prints it from there.
            const NumberFault fault = ReadNumber(*n.range, text, numbers[n.column]);
            if (fault != NumberFault::None) return NumberProblem(n, text, fault);
            a.*n.field = static_cast<int>(numbers[n.column]);
        }
        const std::string_view answers = Trimmed(f[column_of_[kStatements]]);
        // The length is checked first, so the loop below cannot write past the expected number of
        // statements.
        if (answers.size() != static_cast<std::size_t>(core::kStatementCount)) {
            return AnswersProblem(answers, answers.size());
        }
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i] != '0' && answers[i] != '1') return AnswersProblem(answers, i);
            a.Statements[i] = answers[i] == '1';
        }
        // All columns are checked, including those merely carried over, because their bytes go
        // into the JSON strings too.
        if (format_ == Format::JsonLines) {
            for (std::size_t i = 0; i < f.size(); ++i) {
                if (!IsUtf8(f[i])) {
                    return "столбец " + Shown(keys_[i]) + ": текст не в кодировке UTF-8";
                }
            }
        }
        return std::nullopt;
    }

    enum class NumberFault { None, NotWhole, OutOfRange };

    static NumberFault ReadNumber(const core::InputRange& range, std::string_view text,
                                  long long& v) {
        // from_chars does not accept a leading plus, so it is removed here: "+70" reads as 70. A
        // lone "+" leaves nothing and is not a whole number.
        if (!text.empty() && text.front() == '+') text.remove_prefix(1);
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        // All of the text must be used up, so "4.5" and "12a" are not whole numbers. Digits too
        // many for a long long are still used up and come out as out of range instead.
        const bool whole = !text.empty() && r.ptr == text.data() + text.size();
        if (!whole || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
            return NumberFault::NotWhole;
        }
        // The limits are compared in long long before the cast to int. Otherwise 4294967301 would
        // wrap to 5 and could pass as a valid value.
        if (r.ec == std::errc::result_out_of_range || v < range.min || v > range.max ||
            !range.Contains(static_cast<int>(v))) {
            return NumberFault::OutOfRange;
        }
        return NumberFault::None;
    }

    static std::string NumberProblem(const NumberColumn& n, std::string_view shown,
                                     NumberFault fault) {
        const std::string start = "столбец " + std::string(kInputColumns[n.column]) + ": ";
        if (fault == NumberFault::NotWhole) return start + Quoted(shown) + " — не целое число";
        return start + Quoted(shown) + " — вне допустимых значений " + RangeText(*n.range);
    }

    // A wrong count of answers (at == its size), or the answer at `at` that is neither 0 nor 1.
    static std::string AnswersProblem(std::string_view answers, std::size_t at) {
        if (at == answers.size()) {
            return "столбец statements: " + std::to_string(answers.size()) + " знаков вместо " +
                   std::to_string(core::kStatementCount) +
                   " (по одному ответу 0 или 1 на утверждение)";
        }
        // Positions are shown counting from 1: for answers starting "01x" the fault is at 2 and
        // the message says 3.
        return "столбец statements: " + Quoted(answers.substr(at, 1)) + " на месте " +
               std::to_string(at + 1) + " — ответы пишутся цифрами 0 и 1";
    }

    // Handles one record. False ends the run, at the end of the input or after Fail; true asks for
    // the next record, whether this one was written or rejected.
    bool ReadRow() {
        switch (reader_.Next()) {
            case CsvReader::Result::End:
                return false;
            case CsvReader::Result::Failed:
                Fail(AtLine(reader_.Line(), ReaderProblem(reader_.Error(), reader_.MaxRecord())));
                return false;
            case CsvReader::Result::BadRecord:
                Reject(reader_.Line(), ReaderProblem(reader_.Error(), reader_.MaxRecord()));
                return true;
            case CsvReader::Result::Record:
                break;
        }
        const std::vector<std::string_view>& f = reader_.Fields();
        if (f.size() != header_.size()) {
            Reject(reader_.Line(), "столбцов " + std::to_string(f.size()) + ", а в заголовке " +
                                       std::to_string(header_.size()));
            return true;
        }
        core::Assessment a;
        std::array<long long, kColumnCount> numbers{};
        // Nothing goes to the writer before all checks have passed, so a rejected row leaves no
        // partial line. A half-filled assessment is simply dropped.
        if (const auto reason = Parse(f, a, numbers)) {
            Reject(reader_.Line(), *reason);
            return true;
        }
        const core::AgeResult result = core::ComputeAges(a);
        if (format_ == Format::Csv) {
            WriteCsvRow(f);
        } else {
            WriteJsonRow(f, a, numbers);
        }
        AppendResult(result);
        // Closes the brace opened by the first prefix in before_value_.
        if (format_ == Format::JsonLines) writer_.Append('}');
        if (!writer_.EndRow()) {
            Fail("не удалось записать результат");
            return false;
        }
        // Counts rows placed in the buffer; whether the sink took them all is told by the
        // summary's failed flag.
        ++summary_.written;
        return true;
    }

    void WriteCsvRow(const std::vector<std::string_view>& f) {
        if (const auto text = reader_.PlainText()) {
            writer_.Append(*text);  // no field was quoted: the row as it was written
            return;
        }
        // Fields are quoted afresh by need, so one that was quoted without reason comes out bare.
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (i > 0) writer_.Append(',');
            writer_.AppendCsvField(f[i]);
        }
    }

    // The inputs as the values they were read as; other columns as text.
    void WriteJsonRow(const std::vector<std::string_view>& f, const core::Assessment& a,
                      const std::array<long long, kColumnCount>& numbers) {
        for (std::size_t i = 0; i < f.size(); ++i) {
            writer_.Append(before_value_[i]);
            const std::size_t column = column_at_[i];
            if (column == kSex) {
                // Written from the parsed value, so "M" and "m" both give "m".
                writer_.AppendJsonString(a.Sex == core::Gender::Male ? "m" : "f");
            } else if (column == kStatements) {
                // The answers stay a string, because as a number they would lose their leading
                // zeros.
                writer_.AppendJsonString(Trimmed(f[i]));
            } else if (column < kColumnCount) {
                writer_.AppendInt(numbers[column]);
            } else {
                writer_.AppendJsonString(f[i]);
            }
        }
    }

    // The values of kOutputColumns, in its order, each after a comma and, in JSON, its name;
    // the CSV header and the JSON keys come from that one list.
    void AppendResult(const core::AgeResult& result) {
        static_assert(std::size(kOutputColumns) == 5, "a result column with no value written");
        // Each call of column() moves to the next prefix, so the values below must follow the
        // order of kOutputColumns. The assertion catches a changed count, not a changed order.
        std::size_t next = 0;
        const auto column = [&] { writer_.Append(before_result_[next++]); };
        column();
        writer_.AppendFixed4(result.BiologicalAge);
        column();
        writer_.AppendFixed4(result.DueBiologicalAge);
        column();
        writer_.AppendFixed4(result.AgeDifference);
        column();
        writer_.AppendInt(result.AgeBand);
        column();
        writer_.Append(VerdictField(result.VerdictText));
    }

    // The verdict's title as the format writes it (quoted should a title ever hold a comma),
    // made once for each of the few verdict texts.
    std::string_view VerdictField(std::string_view text) {
        for (const auto& [known, field] : verdicts_) {
            // Compares the address and length, not the letters, which is quick but needs verdict
            // texts that stay in place unchanged for the whole run. The list keeps views of them,
            // not copies.
            if (known.data() == text.data() && known.size() == text.size()) return field;
        }
        std::string field;
        if (format_ == Format::Csv) {
            AppendCsv(field, core::VerdictTitle(text));
        } else {
            AppendJson(field, core::VerdictTitle(text));
        }
        // Keeps the list short should texts keep arriving at new addresses; a dropped one is just
        // made again.
        if (verdicts_.size() >= kMaxVerdicts) verdicts_.clear();
        verdicts_.emplace_back(text, std::move(field));
        // The view points into the list and may be invalid after the next call, so AppendResult
        // copies it to the writer at once.
        return verdicts_.back().second;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    static constexpr std::size_t kMaxVerdicts = 16;

    CsvReader reader_;
    Writer writer_;
    Format format_;
    const std::function<void(std::string_view)>& report_;
    BatchSummary summary_;
    std::vector<std::string> header_;
    std::vector<std::string> keys_;           // JSON keys: the known names, others as written
    std::vector<std::string> before_value_;   // in JSON: "{" or ",", the key and ":"
    std::vector<std::string> before_result_;  // "," and, in JSON, each of kOutputColumns and ":"
    std::array<std::size_t, kColumnCount> column_of_{};  // header position of each input
    std::vector<std::size_t> column_at_;  // input column at each position, kColumnCount if none
    std::vector<std::pair<std::string_view, std::string>> verdicts_;
};

}  // namespace

// Makes text from the input fit for a one-line message: control characters become question marks
// and long text is cut with an ellipsis.
std::string Shown(std::string_view s) {
    constexpr std::size_t kMax = 40;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The cut waits for a byte that starts a character, so UTF-8 text is not split. After 39
        // Latin letters a two-byte letter is still finished, giving 41 bytes before the ellipsis.
        // Text of exactly 40 bytes gets none.
        if (out.size() >= kMax && (c & 0xC0) != 0x80) {
            out += "…";
            break;
        }
        // C0, DEL and the C1 controls (U+0080 ... U+009F, C2 80 ... C2 9F in UTF-8).
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80) {
            out.push_back('?');
            // Skips the second byte, so the pair gives one question mark.
            ++i;
            continue;
        }
        out.push_back(c < 0x20 || c == 0x7f ? '?' : s[i]);
    }
    return out;
}

BatchSummary RunBatch(ByteSource& input, ByteSink& output, Format format,
                      const std::function<void(std::string_view)>& report, std::size_t max_record) {
    // The Batch lives for this one statement, so the references to the input, output and report
    // need to last no longer than the call.
    return Batch(input, output, format, report, max_record).Run();
}

}  // namespace cli
