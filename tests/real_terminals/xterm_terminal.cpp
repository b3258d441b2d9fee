// xterm, read through its printer: a key of the test's own runs print(), and the
// printer command puts the screen's text in a file. The key goes through the same X
// event queue as the typed keys, so each dump shows xterm after every key sent before.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "terminals.hpp"

namespace real {
namespace {

class XtermTerminal : public RealTerminal {
public:
    XtermTerminal(const std::string& directory, const Environment& shell_environment)
        : RealTerminal(directory, "xterm"), dump_(directory + "/screen.txt")
    {
        // Renamed into place, so that a dump is never read half written.
        const std::string printer = "cat > " + dump_ + ".part && mv " + dump_ + ".part " + dump_;
        const std::vector<std::string> resources = {
            "XTerm*printerCommand: " + printer,
            "XTerm*printAttributes: 0",
            "XTerm*printerExtent: true",  // the whole screen, not only the scrolling region
            "XTerm*printerFormFeed: false",
            "XTerm*printerAutoClose: true",
            "XTerm*deleteIsDEL: false",  // Delete sends CSI 3 ~, whatever the system's defaults
            "XTerm*VT100.translations: #override <Key>F12: print()",
        };
        std::vector<std::string> command{"xterm", "-geometry", "80x24"};
        for (const auto& resource : resources) {
            command.insert(command.end(), {"-xrm", resource});
        }
        command.insert(command.end(), {"-e", "bash", "--norc", "--noprofile"});
        Environment environment = shell_environment;
        environment.set["XENVIRONMENT"] = "/dev/null";  // no user resources
        start(command, environment);
    }

    Screen screen() override
    {
        std::filesystem::remove(dump_);
        keys().press({"F12"});
        if (!poll_until([&] { return std::filesystem::exists(dump_); }, kHangGuard)) {
            throw std::runtime_error("xterm printed no screen\n" + logs());
        }
        std::ifstream file(dump_);
        std::stringstream text;
        text << file.rdbuf();
        std::string printed = text.str();
        if (!printed.empty() && printed.back() == '\n') {
            printed.pop_back();  // each printed row ends with a line end
        }
        Screen rows = rows_of(printed);
        remember(rows);
        return rows;
    }

protected:
    bool wait_until_keys_taken() override
    {
        screen();
        return true;
    }

    void ask_for_rows(int rows) override
    {
        keys().xdotool({"windowsize", "--usehints", window(), "80", std::to_string(rows)});
    }

private:
    std::string dump_;
};

}  // namespace

std::unique_ptr<RealTerminal> open_xterm(const std::string& directory, const Environment& shell_environment)
{
    return std::make_unique<XtermTerminal>(directory, shell_environment);
}

}  // namespace real
