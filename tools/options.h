// Command-line options shared by the subcommands of verdanta-tool.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "inputs/source.h"

namespace vdt::tool {

struct Options;

// One subcommand of verdanta-tool: each cmd_*.cpp defines one and main.cpp lists them.
struct Subcommand {
    const char* name;
    int (*run)(const Options&);
    const char* usage;
};

// "--name value" and "--name=value" pairs; a bare "--flag" maps to "".
struct Options {
    std::map<std::string, std::string> values;

    bool has(const std::string& name) const { return values.count(name) != 0; }
    std::string text(const std::string& name, const std::string& fallback) const;
    double number(const std::string& name, double fallback) const;
    // --seconds: more than 0 and at most a day.
    double seconds(double fallback) const;
};

// Throws std::runtime_error with a whole sentence on bad input.
Options parseOptions(const std::vector<std::string>& arguments);

// "demo", "file:PATH", "stream:URL", "device:LINK" or "device:LINK#MODE", "ndi:NAME".
InputChoice parseInput(const std::string& text);

// "1280x720" into width and height.
void parseSize(const std::string& text, int* width, int* height);

// The password receivers of the built-in RTSP server log in with, from the
// environment variable VDT_RTSP_PASSWORD (never from the command line, which
// every user of the computer can read). Throws when it is not set.
std::string receiverPassword();

// One JSON object on one line, built field by field in order.
class JsonLine {
public:
    JsonLine& add(const std::string& key, double value);
    JsonLine& add(const std::string& key, const std::string& value);
    std::string str() const { return "{" + body + "}"; }

private:
    void key(const std::string& name);
    std::string body;
};

} // namespace vdt::tool
