/*
 * Turns the line-based text of a console dump into a Snapshot, and a Snapshot back into text that
 * a failed check can show. The parser takes the first word of each line as its name and leaves the
 * remaining words, in the same stream, to the branch or helper that knows their form. A result is
 * given only for a dump that is whole and in order, so a caller can read a file that is still
 * being written and simply try again.
 */
#include "console_snapshot.hpp"

#include <algorithm>
#include <sstream>

namespace console_window {
namespace {

// A row's rest after "row Y ": its text, which may itself hold spaces.
std::string rest_of(std::istringstream& words)
{
    std::string rest;
    std::getline(words, rest);
    // The stream stands right after the number, so the first character is the separating space;
    // only that one goes, and blanks that belong to the row stay. The empty case is apart because
    // substr(1) throws on an empty string.
    return rest.empty() ? rest : rest.substr(1);
}

std::string hex(unsigned value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// An "other" record keeps its defaults, so its `key` stays false. False means the line could not
// be read, and parse_snapshot then rejects the whole dump.
bool read_record(std::istringstream& words, InputRecord& record)
{
    std::string kind;
    words >> kind;
    if (kind == "other") {
        return true;
    }
    int down = 0;
    record.key = true;
    // The first two numbers are decimal and the next four hexadecimal: "key 1 1 58 2d 78 0" gives
    // virtual key 0x58.
    words >> down >> record.repeat >> std::hex >> record.virtual_key >> record.scan_code >>
        record.character >> record.control_keys >> std::dec;
    record.down = down != 0;
    return kind == "key" && !words.fail();
}

}  // namespace

void PrintTo(const Position& position, std::ostream* out)
{
    *out << "(" << position.x << "," << position.y << ")";
}

void PrintTo(const Rectangle& rectangle, std::ostream* out)
{
    *out << "(" << rectangle.left << "," << rectangle.top << ")-(" << rectangle.right << ","
         << rectangle.bottom << ")";
}

std::vector<std::string> Snapshot::rows_between(int first, int last) const
{
    std::vector<std::string> between;
    // A range that goes past the buffer gives fewer rows instead of failing, so a comparison with
    // the expected rows is just unequal. `first` must not be negative, since it becomes an index.
    for (int y = first; y <= last && y < static_cast<int>(rows.size()); ++y) {
        between.push_back(rows[static_cast<std::size_t>(y)]);
    }
    return between;
}

// Counts records, not repeats: one record with a repeat of 3 counts once.
int Snapshot::key_presses_queued() const
{
    return static_cast<int>(
        std::count_if(records.begin(), records.end(), [](const InputRecord& r) { return r.key && r.down; }));
}

std::string Snapshot::describe() const
{
    std::ostringstream text;
    if (status) {
        text << "status " << *status << "\n";
    }
    text << "buffer " << width << "x" << height << ", window " << window.left << "," << window.top << "-"
         << window.right << "," << window.bottom << ", cursor " << cursor.x << "," << cursor.y
         << ", attribute " << hex(attribute) << ", output code page " << output_code_page
         << ", input code page " << input_code_page << "\n";
    for (std::size_t y = 0; y < rows.size(); ++y) {
        // A blank row is still shown when its colours differ from those of row 0. The size check
        // comes first, so front() is not reached when there are no attributes.
        if (!rows[y].empty() || (y < attributes.size() && attributes[y] != attributes.front())) {
            text << (y < 10    ? "  "
                     : y < 100 ? " "
                               : "")
                 << y << "|" << rows[y] << "|  " << (y < attributes.size() ? attributes[y] : "") << "\n";
        }
    }
    text << records.size() << " records queued\n";
    for (const InputRecord& record : records) {
        if (!record.key) {
            text << "  other\n";
            continue;
        }
        text << "  key " << (record.down ? "down" : "up") << " x" << record.repeat << " vk "
             << hex(record.virtual_key) << " scan " << hex(record.scan_code) << " char "
             << hex(record.character) << " state " << hex(record.control_keys) << "\n";
    }
    return text.str();
}

std::optional<Snapshot> parse_snapshot(const std::string& dump)
{
    Snapshot snapshot;
    std::istringstream lines(dump);
    std::string line;
    bool complete = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        if (name == "status") {
            int status = 0;
            words >> status;
            snapshot.status = status;
        } else if (name == "buffer") {
            words >> snapshot.width >> snapshot.height;
        } else if (name == "window") {
            words >> snapshot.window.left >> snapshot.window.top >> snapshot.window.right >>
                snapshot.window.bottom;
        } else if (name == "cursor") {
            words >> snapshot.cursor.x >> snapshot.cursor.y;
        } else if (name == "attribute") {
            // The hex mode ends with this line, as each line has a stream of its own.
            words >> std::hex >> snapshot.attribute;
        } else if (name == "output_code_page") {
            words >> snapshot.output_code_page;
        } else if (name == "input_code_page") {
            words >> snapshot.input_code_page;
        } else if (name == "row" || name == "attributes") {
            int y = 0;
            words >> y;
            auto& target = name == "row" ? snapshot.rows : snapshot.attributes;
            // Rows must come numbered 0, 1, 2 and so on: a row 3 when only two are stored rejects
            // the dump, as its text would land at the wrong index.
            if (y != static_cast<int>(target.size())) {
                return std::nullopt;
            }
            target.push_back(rest_of(words));
        } else if (name == "record") {
            InputRecord record;
            if (!read_record(words, record)) {
                return std::nullopt;
            }
            snapshot.records.push_back(record);
        } else if (name == "end") {
            complete = true;
        }
    }
    // The number of attribute rows is not compared with the height, which is why describe checks
    // their size before it reads one.
    if (!complete || static_cast<int>(snapshot.rows.size()) != snapshot.height) {
        return std::nullopt;
    }
    return snapshot;
}

std::string cells(unsigned attribute, int count) { return hex(attribute) + "*" + std::to_string(count); }

}  // namespace console_window
