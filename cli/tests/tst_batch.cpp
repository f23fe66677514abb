/*
 * Feeds tables held in memory to cli::RunBatch and checks the text it writes, the rows it reports
 * and the summary it returns. The usual path is RunText: a StringSource hands out the input in
 * pieces, a StringSink gathers the output, and both end up with the reports in an Outcome. The
 * tests share constants but no changing state, so they can run alone or in any order. One sample
 * row, whose figures are 51.4100, 31.1800, 20.2300 and band 5, serves wherever a test is about
 * reading or copying rather than about the calculation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "age_calc.h"
#include "batch.h"
#include "result_text.h"

namespace {

using cli::Format;

// Serves a string as a byte stream. The cursor pos_ stays within the text, so the subtraction in
// Read cannot wrap around, and at the end Read returns 0.
class StringSource : public cli::ByteSource {
public:
    explicit StringSource(std::string text) : text_(std::move(text)) {}
    std::ptrdiff_t Read(char* buffer, std::size_t n) override {
        // At most 1000 bytes go out at a time, however large the buffer, so rows, quoted fields
        // and multi-byte characters get split between two reads. 2500 bytes, for example, arrive
        // as 1000, 1000 and 500, and then 0 marks the end.
        const std::size_t k = std::min<std::size_t>({n, 1000, text_.size() - pos_});
        std::memcpy(buffer, text_.data() + pos_, k);
        pos_ += k;
        return static_cast<std::ptrdiff_t>(k);
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

// Collects what the batch writes. With refuse set, Write keeps nothing and returns false, which
// stands for a device that takes no more data.
class StringSink : public cli::ByteSink {
public:
    bool Write(const char* data, std::size_t n) override {
        if (refuse) return false;
        text.append(data, n);
        return true;
    }
    std::string text;
    bool refuse = false;
};

// What one batch left behind: the bytes that reached the sink, the report lines in the order they
// came, and the returned summary. The output is kept for a failed batch too, so a test can check
// that nothing was written.
struct Outcome {
    std::string output;
    std::vector<std::string> reports;
    cli::BatchSummary summary;
};

// Runs a whole batch in memory. The callback copies each line into a string of its own, since a
// string_view does not own its characters and the reports are read after RunBatch has returned.
Outcome RunText(const std::string& input, Format format = Format::Csv) {
    StringSource source(input);
    Outcome o;
    StringSink sink;
    o.summary = cli::RunBatch(source, sink, format,
                              [&](std::string_view line) { o.reports.emplace_back(line); });
    o.output = sink.text;
    return o;
}

// The nine required columns. Tests put further columns before or after this text, so the first one
// appended is column 10.
const std::string kHeader = "sex,age,mass,systolic,diastolic,breath_hold,balance,rating,statements";
// Built from kHeader, which has to be defined above it: constants of one source file are
// initialised in the order they stand in.
const std::string kOutHeader =
    kHeader + ",biological_age,due_biological_age,difference,band,verdict";
// 27 answers, one digit each. The first 24 are 0 here and in kGood, so the last three alone make
// the difference: 000 gives s = 3 and 111 gives s = 0.
const std::string kNone = std::string(24, '0') + "000";  // s = 3
const std::string kGood = std::string(24, '0') + "111";  // s = 0

// Ties the calculation to fixed figures, for both sexes and bands 1, 3, 4 and 5. In every row the
// third figure is the first minus the second, as in 51.4100 - 31.1800 = 20.2300 or 37.7000 -
// 46.9050 = -9.2050. The figures are compared as text, so the four decimals and the minus sign are
// checked as well.
TEST(Batch, WorkedExamplesOfTheCalculation) {
    const std::string s5 = "11111" + std::string(19, '0') + "111";
    const std::string s10 = "1111111111" + std::string(14, '0') + "111";
    const Outcome o = RunText(kHeader + "\n" + "m,20,65,110,80,10,3,1," + kNone + "\n" +  //
                              "m,45,65,110,80,60,30,0," + kGood + "\n" +                  //
                              "m,60,65,140,80,30,5,0," + s5 + "\n" +                      //
                              "f,20,65,110,80,10,3,1," + kNone + "\n" +                   //
                              "f,50,80,150,90,10,2,0," + s10 + "\n");
    EXPECT_EQ(o.output, kOutHeader + "\n" + "m,20,65,110,80,10,3,1," + kNone +
                            ",51.4100,31.1800,20.2300,5,Ускоренное старение.\n" +
                            "m,45,65,110,80,60,30,0," + kGood +
                            ",37.7000,46.9050,-9.2050,1,Замедленное старение.\n" +
                            "m,60,65,140,80,30,5,0," + s5 +
                            ",56.1500,56.3400,-0.1900,3,Соответствие биологического возраста "
                            "календарному.\n" +
                            "f,20,65,110,80,10,3,1," + kNone +
                            ",29.0700,28.9200,0.1500,3,Соответствие биологического возраста "
                            "календарному.\n" +
                            "f,50,80,150,90,10,2,0," + s10 +
                            ",50.4600,46.3500,4.1100,4,Ускоренное старение.\n");
    EXPECT_TRUE(o.reports.empty());
    EXPECT_EQ(o.summary.written, 5u);
    EXPECT_FALSE(o.summary.failed);
}

// Systolic 40 and diastolic 240 are each at the edge of their own range, and the two are not
// checked against each other. The row is therefore computed and written with band 0, not reported.
TEST(Batch, ImplausibleButAllowedValuesEndInBandZero) {
    const Outcome o = RunText(kHeader + "\nf,20,65,40,240,10,3,1," + kNone + "\n");
    EXPECT_NE(o.output.find(",0,Нет описания.\n"), std::string::npos) << o.output;
    EXPECT_TRUE(o.reports.empty());
}

// Other columns, any column order, a byte-order mark, CR LF and fields that need quotes.
TEST(Batch, OtherColumnsComeBackAsTheyWent) {
    // The header has Sex with a capital and the second row has spaces around 8, 1 and M. Names and
    // values are recognised in spite of that, while the copied columns keep their spelling and
    // spaces.
    const Outcome o = RunText(
        "\xEF\xBB\xBFid,statements,rating,balance,breath_hold,diastolic,systolic,mass,age,Sex,"
        "note\r\n"
        "7," +
        kNone +
        ",1,3,10,80,110,65,20,m,\"Иванов, \"\"И.\"\"\"\r\n"
        " 8 ," +
        kNone + ", 1 ,3,10,80,110,65,20, M ,\r\n");
    // The byte-order mark is gone and CR LF has become LF. The note with a comma and quotes is
    // quoted again, the empty note of the second row stays an empty field, and the result columns
    // follow the last input column.
    EXPECT_EQ(o.output,
              "id,statements,rating,balance,breath_hold,diastolic,systolic,mass,age,Sex,note,"
              "biological_age,due_biological_age,difference,band,verdict\n"
              "7," +
                  kNone +
                  ",1,3,10,80,110,65,20,m,\"Иванов, \"\"И.\"\"\","
                  "51.4100,31.1800,20.2300,5,Ускоренное старение.\n"
                  " 8 ," +
                  kNone +
                  ", 1 ,3,10,80,110,65,20, M ,,"
                  "51.4100,31.1800,20.2300,5,Ускоренное старение.\n");
    EXPECT_TRUE(o.reports.empty());
}

// A row that must be rejected, with the text its report must contain.
struct BadRow {
    std::string row;
    std::string reason;  // a part of the report
};

// Each bad row is reported at its own line and left out; the good rows around it are written.
TEST(Batch, BadRowsAreNamedAndSkipped) {
    const std::string good = "m,20,65,110,80,10,3,1," + kNone;
    // Every row but the ones with a wrong column count, a wrong number of answers or a stray quote
    // differs from the good row in one value. Limits are tried just outside: age 4 and 91 for
    // 5…90, systolic 370 for 40…360. Systolic 125 lies within its range but off the step of 10.
    // The age of twenty nines does not fit in 64 bits and must still be reported as out of range,
    // not as something other than a number.
    const std::vector<BadRow> bad = {
        {"m,20,65,110,80,10,3,1", "столбцов 8, а в заголовке 9"},
        {good + ",extra", "столбцов 10"},
        {"x,20,65,110,80,10,3,1," + kNone, "столбец sex: «x»"},
        {"m,abc,65,110,80,10,3,1," + kNone, "столбец age: «abc» — не целое число"},
        {"m,20.5,65,110,80,10,3,1," + kNone, "столбец age: «20.5» — не целое число"},
        {"m,,65,110,80,10,3,1," + kNone, "столбец age: «» — не целое число"},
        {"m,4,65,110,80,10,3,1," + kNone, "столбец age: «4» — вне допустимых значений 5…90"},
        {"m,91,65,110,80,10,3,1," + kNone, "столбец age: «91»"},
        {"m,99999999999999999999,65,110,80,10,3,1," + kNone, "вне допустимых значений 5…90"},
        {"m,20,201,110,80,10,3,1," + kNone, "столбец mass: «201»"},
        {"m,20,65,125,80,10,3,1," + kNone,
         "столбец systolic: «125» — вне допустимых значений "
         "40…360 с шагом 10"},
        {"m,20,65,370,80,10,3,1," + kNone, "столбец systolic: «370»"},
        {"m,20,65,110,250,10,3,1," + kNone, "столбец diastolic: «250»"},
        {"m,20,65,110,80,4,3,1," + kNone, "столбец breath_hold: «4»"},
        {"m,20,65,110,80,10,0,1," + kNone, "столбец balance: «0»"},
        {"m,20,65,110,80,10,3,4," + kNone, "столбец rating: «4» — вне допустимых значений 0…3"},
        {"m,20,65,110,80,10,3,-1," + kNone, "столбец rating: «-1»"},
        {"m,20,65,110,80,10,3,1," + kNone + "0", "столбец statements: 28 знаков вместо 27"},
        {"m,20,65,110,80,10,3,1,0101", "столбец statements: 4 знаков вместо 27"},
        {"m,20,65,110,80,10,3,1," + std::string(26, '0') + "2",
         "столбец statements: «2» на месте 27"},
        {"m,20,6\"5,110,80,10,3,1," + kNone, "кавычка внутри поля"},
    };
    std::string input = kHeader + "\n" + good + "\n";
    // A good row follows each bad one, so a bad row that swallowed the next line, as the stray
    // quote could, would show in the counts below.
    for (const BadRow& b : bad) input += b.row + "\n" + good + "\n";
    const Outcome o = RunText(input);
    ASSERT_EQ(o.reports.size(), bad.size());
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const std::string line = "строка " + std::to_string(3 + 2 * i) + ": ";
        EXPECT_EQ(o.reports[i].rfind(line, 0), 0u) << o.reports[i];
        EXPECT_NE(o.reports[i].find(bad[i].reason), std::string::npos)
            << o.reports[i] << "\nexpected: " << bad[i].reason;
    }
    // One good row comes before the first bad row and one after each, hence one more than there
    // are bad rows.
    EXPECT_EQ(o.summary.written, bad.size() + 1);
    EXPECT_EQ(o.summary.rejected, bad.size());
    EXPECT_FALSE(o.summary.failed);
    std::size_t rows = 0;
    for (char c : o.output) rows += c == '\n' ? 1 : 0;
    EXPECT_EQ(rows, bad.size() + 2);  // the header and every good row
}

// The sex field holds an escape sequence that sets a terminal's title, ended by BEL, and then
// U+009B, the one-character form of ESC [. The value is no valid sex, so the report quotes it, and
// none of the three control characters may come through.
TEST(Batch, AValueInAMessageCannotDriveTheTerminal) {
    const Outcome o =
        RunText(kHeader + "\n\"\x1b]0;x\x07\xc2\x9b" + "31m\",20,65,110,80,10,3,1," + kNone + "\n");
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_EQ(o.reports[0].find('\x1b'), std::string::npos);
    EXPECT_EQ(o.reports[0].find('\x07'), std::string::npos);
    EXPECT_EQ(o.reports[0].find("\xc2\x9b"), std::string::npos);
    // A long value is cut as well: 100 letters are shown as the first 40 and an ellipsis.
    EXPECT_EQ(cli::Shown(std::string(100, 'a')), std::string(40, 'a') + "…");
}

// An input that must fail as a whole. The name appears in the failure text, since several cases
// run in one loop.
struct BadFile {
    const char* name;
    std::string input;
    std::string message;
};

TEST(Batch, AFileThatIsNoTableFailsAsAWhole) {
    const std::vector<BadFile> cases = {
        {"empty", "", "файл пуст"},
        {"only blank lines", "\n\r\n", "файл пуст"},
        {"no header", "m,20,65,110,80,10,3,1," + kNone + "\n",
         "нет столбцов sex, age, mass, systolic, diastolic, breath_hold, balance, rating, "
         "statements"},
        {"a column missing", "sex,age,mass,systolic,diastolic,breath_hold,balance,statements\n",
         "нет столбцов rating;"},
        {"semicolons", "sex;age;mass;systolic;diastolic;breath_hold;balance;rating;statements\n",
         "а не точкой с запятой"},
        {"twice", kHeader + ",age\n", "столбец age встречается в заголовке дважды"},
        {"result column", kHeader + ",band\n", "столбец band уже есть"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "не похож на таблицу"},
        {"unterminated quote", kHeader + "\n\"m,20\n", "строка 2: кавычка открыта и не закрыта"},
    };
    for (const BadFile& c : cases) {
        const Outcome o = RunText(c.input);
        EXPECT_TRUE(o.summary.failed) << c.name;
        EXPECT_NE(o.summary.message.find(c.message), std::string::npos)
            << c.name << ": " << o.summary.message;
    }
}

// A NUL byte is no text: the batch fails as a whole at its line, rows before it or not, and
// leaves nothing it would have written after it.
TEST(Batch, ANulByteEndsTheBatchAtItsLine) {
    // Built by count, since a literal "\0" would convert to an empty string. In the bad row case
    // the x after a closing quote is already an error, yet the NUL decides: the batch fails
    // instead of reporting the row and going on.
    const std::string nul(1, '\0');
    const std::vector<BadFile> cases = {
        {"in the header", "sex,age" + nul + "\n", "строка 1: в строке байт NUL"},
        {"in a header field name", kHeader + ",no" + nul + "te\n", "строка 1: в строке байт NUL"},
        {"in a row", kHeader + "\nm,20,65,110,80,10,3,1," + kNone + "\nm" + nul + ",1\n",
         "строка 3: в строке байт NUL"},
        {"in a bad row", kHeader + "\n\"m\"x" + nul + "\n", "строка 2: в строке байт NUL"},
        {"only NUL bytes", std::string(5000, '\0'), "строка 1: в строке байт NUL"},
    };
    for (const BadFile& c : cases) {
        for (Format format : {Format::Csv, Format::JsonLines}) {
            const Outcome o = RunText(c.input, format);
            EXPECT_TRUE(o.summary.failed) << c.name;
            EXPECT_NE(o.summary.message.find(c.message), std::string::npos)
                << c.name << ": " << o.summary.message;
            // The line with the NUL is named in the summary's message alone, not in a row report
            // too.
            EXPECT_TRUE(o.reports.empty()) << c.name;
        }
    }
}

// The header of a spreadsheet that quotes every field and puts a byte-order mark first.
TEST(Batch, AByteOrderMarkBeforeAQuotedHeader) {
    // The mark has to be dropped before quotes are looked at; otherwise the first quote would
    // stand inside a field instead of opening it. The second input has a plain header, so quoted
    // rows are tried apart from quoted names.
    std::string quoted;
    for (std::string_view c : cli::kInputColumns) {
        quoted += quoted.empty() ? "\"" : ",\"";
        quoted += c;
        quoted += '"';
    }
    const std::string row =
        "\"m\",\"20\",\"65\",\"110\",\"80\",\"10\",\"3\",\"1\",\"" + kNone + "\"";
    for (const std::string& input : {"\xEF\xBB\xBF" + quoted + "\r\n" + row + "\r\n",
                                     "\xEF\xBB\xBF" + kHeader + "\n" + row + "\n"}) {
        const Outcome o = RunText(input);
        EXPECT_FALSE(o.summary.failed) << o.summary.message;
        // The quotes do not come back: none of these values needs them in CSV.
        EXPECT_EQ(o.output, kOutHeader + "\nm,20,65,110,80,10,3,1," + kNone +
                                ",51.4100,31.1800,20.2300,5,Ускоренное старение.\n");
    }
}

// A quoted field past the record limit is passed over to its real end: the rows written inside
// it are neither computed nor written, and the row after it is, at its own line number.
TEST(Batch, NoRowFromInsideAnOverlongField) {
    const std::string injected = "f,90,65,110,80,10,3,1," + kNone + ",INJECTED";
    const std::string input = kHeader + ",note\nm,20,65,110,80,10,3,1," + kNone + ",\"note\n" +
                              injected + "\n" + std::string(2 << 20, 'x') + "\"\n" +
                              "m,45,65,110,80,60,30,0," + kGood + ",after\n";
    for (Format format : {Format::Csv, Format::JsonLines}) {
        const Outcome o = RunText(input, format);
        EXPECT_FALSE(o.summary.failed) << o.summary.message;
        EXPECT_EQ(o.reports, std::vector<std::string>{"строка 2: строка длиннее 1024 КиБ"});
        EXPECT_EQ(o.output.find("INJECTED"), std::string::npos);
        EXPECT_EQ(o.summary.written, 1u);
        EXPECT_NE(o.output.find("after"), std::string::npos);
    }
}

// Two columns of one name would give two equal keys in a JSON object, one of which readers drop,
// and two columns nobody can tell apart in CSV: such a header is refused in either format.
TEST(Batch, TwoColumnsOfOneNameAreRefused) {
    // A refused header and a part of its message.
    struct Twice {
        std::string header;
        std::string message;
    };
    // Positions count from 1, and the nine required columns come first in most cases, hence 10 and
    // 11. Spaces around a name do not make it different, and two empty names clash as well. AGE
    // clashes with age because the required names are matched without regard to case.
    const Twice cases[] = {
        {kHeader + ",note,note",
         "строка 1: столбец «note» встречается в заголовке дважды "
         "(столбцы 10 и 11)"},
        {"note," + kHeader + ", note ",
         "столбец «note» встречается в заголовке дважды "
         "(столбцы 1 и 11)"},
        {kHeader + ",,", "строка 1: в заголовке два столбца без названия (столбцы 10 и 11)"},
        {kHeader + ",AGE", "столбец age встречается в заголовке дважды"},
    };
    for (const Twice& c : cases) {
        for (Format format : {Format::Csv, Format::JsonLines}) {
            const Outcome o = RunText(c.header + "\n", format);
            EXPECT_TRUE(o.summary.failed) << c.header;
            EXPECT_NE(o.summary.message.find(c.message), std::string::npos)
                << c.header << ": " << o.summary.message;
            // The header is checked before anything is written, so the sink stays empty.
            EXPECT_EQ(o.output, "");
        }
    }
    // Names that differ in case are different keys.
    const Outcome o = RunText(kHeader + ",Note,note\nm,20,65,110,80,10,3,1," + kNone + ",a,b\n",
                              Format::JsonLines);
    EXPECT_FALSE(o.summary.failed) << o.summary.message;
    EXPECT_EQ(o.output.rfind("{\"sex\":\"m\"", 0), 0u) << o.output;
    EXPECT_NE(o.output.find(",\"Note\":\"a\",\"note\":\"b\","), std::string::npos) << o.output;
}

// The batch's output is for programs: values that a spreadsheet would take for a formula are
// copied byte for byte, in both formats (the history's spreadsheet export is what guards them).
TEST(Batch, ValuesThatLookLikeFormulasPassThrough) {
    // One value as it stands in the CSV input and output, and as it must look in JSON.
    struct Value {
        std::string csv;
        std::string json;
    };
    const Value values[] = {
        {"=1+2", "\"=1+2\""},
        {"+7", "\"+7\""},
        {"-3", "\"-3\""},
        {"@SUM(A1)", "\"@SUM(A1)\""},
        {"=cmd|' /C calc'!A0", "\"=cmd|' /C calc'!A0\""},
        {"\t=1", "\"\\u0009=1\""},
        {"\"=HYPERLINK(\"\"x\"\")\"", "\"=HYPERLINK(\\\"x\\\")\""},
    };
    // The age is written +20. CSV output repeats it as given, while JSON holds the number 20,
    // which the last check of this test looks for.
    const std::string rest = ",m,+20,65,110,80,10,3,1," + kNone;
    std::string input = "note," + kHeader + "\n";
    for (const Value& v : values) input += v.csv + rest + "\n";
    const Outcome csv = RunText(input);
    const Outcome json = RunText(input, Format::JsonLines);
    ASSERT_TRUE(csv.reports.empty());
    ASSERT_TRUE(json.reports.empty());
    std::istringstream csv_lines(csv.output);
    std::istringstream json_lines(json.output);
    std::string line;
    // Skips the CSV header. JSON Lines has none, so its first line is already the first row.
    std::getline(csv_lines, line);
    for (const Value& v : values) {
        ASSERT_TRUE(std::getline(csv_lines, line));
        EXPECT_EQ(line, v.csv + rest + ",51.4100,31.1800,20.2300,5,Ускоренное старение.");
        ASSERT_TRUE(std::getline(json_lines, line));
        EXPECT_EQ(line.rfind("{\"note\":" + v.json + ",\"sex\":\"m\",\"age\":20,", 0), 0u) << line;
    }
}

// A table without rows is a valid, empty result, not an empty file: the output header is still
// written.
TEST(Batch, HeaderOnlyGivesHeaderOnly) {
    const Outcome o = RunText(kHeader + "\n");
    EXPECT_EQ(o.output, kOutHeader + "\n");
    EXPECT_FALSE(o.summary.failed);
    EXPECT_EQ(o.summary.written, 0u);
}

TEST(Batch, JsonLines) {
    const Outcome o = RunText(
        "note,sex,age,mass,systolic,diastolic,breath_hold,balance,rating,"
        "statements\n"
        "\"a \"\"b\"\"\\\tc\",f, 50 ,80,150,90,10,2,0,1111111111" +
            std::string(14, '0') + "111\n" + "\xff,m,20,65,110,80,10,3,1," + kNone + "\n",
        Format::JsonLines);
    EXPECT_EQ(o.output,
              "{\"note\":\"a \\\"b\\\"\\\\\\u0009c\",\"sex\":\"f\",\"age\":50,\"mass\":80,"
              "\"systolic\":150,\"diastolic\":90,\"breath_hold\":10,\"balance\":2,"
              "\"rating\":0,\"statements\":\"1111111111" +
                  std::string(14, '0') +
                  "111\",\"biological_age\":50.4600,\"due_biological_age\":46.3500,"
                  "\"difference\":4.1100,\"band\":4,\"verdict\":\"Ускоренное "
                  "старение.\"}\n");
    ASSERT_EQ(o.reports.size(), 1u);
    EXPECT_NE(o.reports[0].find("строка 3: столбец note: текст не в кодировке UTF-8"),
              std::string::npos)
        << o.reports[0];
}

TEST(Batch, AnOutputThatRefusesFailsTheBatch) {
    std::string input = kHeader + "\n";
    // Each row is 50 bytes with its line end, so this is 1.5 MB of input. The output would be
    // longer still, as every row gains five columns.
    for (int i = 0; i < 30000; ++i) input += "m,20,65,110,80,10,3,1," + kNone + "\n";
    StringSource source(input);
    StringSink sink;
    sink.refuse = true;
    const cli::BatchSummary s = cli::RunBatch(source, sink, Format::Csv, [](std::string_view) {});
    EXPECT_TRUE(s.failed);
    EXPECT_NE(s.message.find("не удалось записать"), std::string::npos);
}

// Random people in a shuffled column order: every figure is the one ComputeAges gives for the
// values of its own row, so no column is mixed up with another.
TEST(Batch, EveryRowIsComputedFromItsOwnColumns) {
    // The fixed seed repeats the same people and column order on every run with the same standard
    // library, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // Both ends are included, so pick(5, 90) can give 5 and 90.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::shuffle(order.begin(), order.end(), rng);
    std::string input;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // Two appends rather than ("," or "") + name: GCC 12 reports a -Wrestrict false positive
        // inside libstdc++ for that in a Release build.
        if (i > 0) input += ',';
        // order[i] is the index of the column placed at position i. The rows below use the same
        // order; if it is 8, 0, …, both header and rows begin with statements, then sex.
        input += cli::kInputColumns[order[i]];
    }
    input += "\n";
    std::vector<std::string> expected;
    for (int n = 0; n < 2000; ++n) {
        core::Assessment a;
        a.Sex = pick(0, 1) ? core::Gender::Female : core::Gender::Male;
        a.Age = pick(5, 90);
        a.BodyMass = pick(10, 200);
        // Drawn in tens, because a pressure off the step of 10 would be rejected: 4 to 36 gives 40
        // to 360.
        a.Systolic = 10 * pick(4, 36);
        a.Diastolic = 10 * pick(4, 24);
        a.BreathHold = pick(5, 300);
        a.Balance = pick(1, 60);
        a.HealthRating = pick(0, 3);
        std::string answers;
        for (int i = 0; i < 27; ++i) {
            a.Statements[static_cast<std::size_t>(i)] = pick(0, 1) == 1;
            answers += a.Statements[static_cast<std::size_t>(i)] ? '1' : '0';
        }
        // The values must stand in the order of kInputColumns, since order indexes both arrays.
        const std::string fields[] = {a.Sex == core::Gender::Male ? "m" : "f",
                                      std::to_string(a.Age),
                                      std::to_string(a.BodyMass),
                                      std::to_string(a.Systolic),
                                      std::to_string(a.Diastolic),
                                      std::to_string(a.BreathHold),
                                      std::to_string(a.Balance),
                                      std::to_string(a.HealthRating),
                                      answers};
        std::string row;
        for (std::size_t i = 0; i < order.size(); ++i) row += (i ? "," : "") + fields[order[i]];
        input += row + "\n";
        // The expected figures come from the same function the batch is meant to use, so this
        // shows that columns reach the right inputs. The figures themselves are checked in the
        // worked examples.
        const core::AgeResult r = core::ComputeAges(a);
        expected.push_back(row + "," + core::Fixed4Text(r.BiologicalAge) + "," +
                           core::Fixed4Text(r.DueBiologicalAge) + "," +
                           core::Fixed4Text(r.AgeDifference) + "," + std::to_string(r.AgeBand) +
                           "," + std::string(core::VerdictTitle(r.VerdictText)));
    }
    const Outcome o = RunText(input);
    std::istringstream lines(o.output);
    std::string line;
    std::getline(lines, line);
    for (const std::string& e : expected) {
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(line, e);
    }
    // No line may follow the last expected one.
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_TRUE(o.reports.empty());
}

}  // namespace
