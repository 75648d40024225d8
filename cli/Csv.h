#pragma once
// Comma-separated records as spreadsheets write them (RFC 4180): fields in
// double quotes may hold commas, line breaks and doubled quotes; lines end
// in CR LF or LF. A UTF-8 byte order mark at the start is dropped.

#include <string>
#include <vector>

namespace cli {

struct CsvRecord {
    int row = 0;   // 1 for the first record, as a spreadsheet numbers its rows
    std::vector<std::string> fields;
};

// Every record of `text`, the empty last line left out. False with the row
// and the reason in *error when a quoted field is not closed or text
// follows its closing quote.
bool parseCsv(const std::string& text, std::vector<CsvRecord>& records, std::string* error);

}  // namespace cli
