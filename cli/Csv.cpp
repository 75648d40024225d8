/*
 * Splits CSV text into numbered records in one forward pass, a single index moving over quoted and
 * unquoted fields alike, and gives up at the first malformed quoted field.
 */
#include "Csv.h"

namespace cli {

bool parseCsv(const std::string& text, std::vector<CsvRecord>& records, std::string* error)
{
    records.clear();
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const size_t end = text.size();
    int row = 1;
    // A line break at the very end leaves nothing to read and adds no record; a blank line
    // elsewhere becomes a record with one empty field.
    while (i < end) {
        CsvRecord record;
        record.row = row;
        for (;;) {
            std::string field;
            if (i < end && text[i] == '"') {
                const int opened = row;
                ++i;
                for (;;) {
                    if (i >= end) {
                        *error = "row " + std::to_string(opened) + ": a quoted field is not closed";
                        return false;
                    }
                    if (text[i] == '"') {
                        // Two quotes in a row stand for one: "a""b" in the text gives a"b.
                        if (i + 1 < end && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
                if (i < end && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    *error = "row " + std::to_string(opened) + ": text after the closing quote of a field";
                    return false;
                }
            } else {
                // A quote inside an unquoted field is taken as it stands, as
                // spreadsheets read it.
                while (i < end && text[i] != ',' && text[i] != '\n' && text[i] != '\r')
                    field += text[i++];
            }
            record.fields.push_back(std::move(field));
            // After a comma another field always follows, even at the end of the text, so "a," has
            // two fields, the second empty.
            if (i < end && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (i < end && text[i] == '\r')
            ++i;
        if (i < end && text[i] == '\n')
            ++i;
        records.push_back(std::move(record));
        // Counts records, not lines: a line break inside a quoted field does not advance it.
        ++row;
    }
    return true;
}

}  // namespace cli
