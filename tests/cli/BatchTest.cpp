// The pieces of batch rendering that need no GL: reading CSV as spreadsheets
// write it, naming outputs, the shard argument and the summary's strings.
#include "Batch.h"
#include "Csv.h"
#include "Options.h"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

// Runs each text through parseCsv once and compares it record by record. Quoted fields keep their
// commas and line breaks, a doubled quote inside them becomes one, and a quote in the middle of an
// unquoted field is plain text.
TEST(Csv, ReadsWhatSpreadsheetsWrite)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<Fields> records;
        // Counts records from 1, not lines of text: after the quoted line break the record c,d is
        // row 3, although it starts on the fourth line. A blank line is a record with one empty
        // field and uses up a number.
        std::vector<int> rows;
    } cases[] = {
        {"plain, LF", "name,front\na,b.png\n", {{"name", "front"}, {"a", "b.png"}}, {1, 2}},
        {"CR LF, no final break", "name,front\r\na,b.png", {{"name", "front"}, {"a", "b.png"}}, {1, 2}},
        {"byte order mark", "\xEF\xBB\xBFname\nx\n", {{"name"}, {"x"}}, {1, 2}},
        {"quoted comma, quote and line break", "n,f\n\"a, \"\"b\"\"\",\"two\r\nlines\"\nc,d\n",
         {{"n", "f"}, {"a, \"b\"", "two\r\nlines"}, {"c", "d"}}, {1, 2, 3}},
        {"empty fields and blank line", "n,f,g\n,,\n\nx,,\n", {{"n", "f", "g"}, {"", "", ""}, {""}, {"x", "", ""}},
         {1, 2, 3, 4}},
        {"quote inside an unquoted field", "n\nsay \"hi\"\n", {{"n"}, {"say \"hi\""}}, {1, 2}},
        {"empty quoted field", "a,\"\",b\n", {{"a", "", "b"}}, {1}},
        {"nothing", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cli::CsvRecord> records;
        std::string error;
        ASSERT_TRUE(cli::parseCsv(c.text, records, &error)) << error;
        // Stops on a mismatch, since the loop indexes the expected values by the parsed count.
        ASSERT_EQ(records.size(), c.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].fields, c.records[i]) << i;
            EXPECT_EQ(records[i].row, c.rows[i]) << i;
        }
    }
}

// The second text breaks a line inside a quoted field, so its bad record is row 3 while it stands
// on the fourth line.
TEST(Csv, BrokenQuotingNamesTheRow)
{
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"n\n\"open\n", "row 2: a quoted field is not closed"},
        {"n,f\n\"a\nb\",c\n\"x\"y,z\n", "row 3: text after the closing quote of a field"},
    };
    for (const Case& c : cases) {
        std::vector<cli::CsvRecord> records;
        std::string error;
        EXPECT_FALSE(cli::parseCsv(c.text, records, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(BatchNames, OutputTemplatesAndShards)
{
    struct Case {
        std::string pattern;
        std::string name;
        int frame;
        // 0 means a still: {n} becomes 0, and without {n} no number is added. Otherwise a pattern
        // without {n} gets the number before the extension, padded: 3 of 12 gives -03, 1 of 2
        // gives -1.
        int frames;
        std::string file;
    } cases[] = {
        {"out/{name}.png", "a b", 0, 0, "out/a b.png"},
        {"{name}/{name}.png", "x", 0, 0, "x/x.png"},
        {"out/{name}-{n:03}.png", "x", 0, 0, "out/x-000.png"},   // a still among turntables
        {"out/{name}-{n:03}.png", "x", 7, 12, "out/x-007.png"},
        {"out/{name}.png", "x", 3, 12, "out/x-03.png"},
        {"out/{name}.png", "{n}", 1, 2, "out/{n}-1.png"},   // names are not templates
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::batchFileName(c.pattern, c.name, c.frame, c.frames), c.file) << c.pattern;

    int k = -1, n = -1;
    EXPECT_TRUE(cli::parseShard("3/4", k, n));
    EXPECT_EQ(k, 3);
    EXPECT_EQ(n, 4);
    // The first number counts from 0, so 3/4 is the last of four shards and 4/4 is out of range.
    for (const char* bad : {"4/4", "-1/4", "0/0", "1", "1/", "/2", "a/b", "1/2/3"})
        EXPECT_FALSE(cli::parseShard(bad, k, n)) << bad;
}

TEST(BatchSummary, StringsAreValidJson)
{
    struct Case {
        std::string text;
        // Valid UTF-8 passes through unescaped; a lone FF byte is not valid and becomes the
        // replacement character, EF BF BD.
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"line\nbreak\ttab\r", R"("line\nbreak\ttab\r")"},
        {std::string("bell\x07", 5), R"("bell\u0007")"},
        {"caf\xC3\xA9 \xE2\x80\xA6", "\"caf\xC3\xA9 \xE2\x80\xA6\""},
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cli::jsonString(c.text), c.json);
}

}  // namespace
