#include "app/model/DesktopExec.hpp"

namespace stowlark {

namespace {

// An Exec value is read in two steps: first as a string key, whose escapes are \s, \n, \t,
// \r and \\, then as a command line, whose arguments are bare or in double quotes.

// quotedArgument quotes one argument: inside double quotes '"', '`', '$' and '\' take a
// backslash, and '%' is doubled as a field code would otherwise start.
std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
        case '\\':
            quoted += '\\';
            quoted += c;
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

// escapedString escapes a value for a string key: a backslash is doubled. Line breaks never
// get here (the caller refuses them), and spaces need no escape inside a value.
std::string escapedString(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> unescapedString(std::string_view value) {
    std::string text;
    for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] != '\\') {
            text += value[at];
            continue;
        }
        if (++at == value.size()) {
            return std::nullopt;
        }
        switch (value[at]) {
        case 's':
            text += ' ';
            break;
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return text;
}

bool isSeparator(char c) {
    return c == ' ' || c == '\t';
}

// isReserved: the characters that the command-line rules allow only inside quotes.
bool isReserved(char c) {
    return std::string_view("\"'\\><~|&;$*?#()`\n").find(c) != std::string_view::npos;
}

} // namespace

std::string desktopExecValue(const std::vector<std::string>& arguments) {
    std::string line;
    for (const auto& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quotedArgument(argument);
    }
    return escapedString(line);
}

std::optional<std::vector<std::string>> desktopExecArguments(std::string_view value) {
    const auto line = unescapedString(value);
    if (!line) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (true) {
        while (at < line->size() && isSeparator((*line)[at])) {
            ++at;
        }
        if (at == line->size()) {
            return arguments;
        }
        std::string argument;
        const bool quoted = (*line)[at] == '"';
        if (quoted) {
            ++at;
        }
        while (true) {
            if (at == line->size()) {
                if (quoted) {
                    return std::nullopt;
                }
                break;
            }
            const char c = (*line)[at++];
            if (quoted && c == '"') {
                // A closing quote ends the argument; "a"b is no argument of ours.
                if (at < line->size() && !isSeparator((*line)[at])) {
                    return std::nullopt;
                }
                break;
            }
            if (!quoted && isSeparator(c)) {
                break;
            }
            if (c == '%') {
                if (at == line->size() || (*line)[at] != '%') {
                    return std::nullopt;
                }
                ++at;
                argument += '%';
                continue;
            }
            if (quoted && c == '\\') {
                if (at == line->size() ||
                    std::string_view("\"`$\\").find((*line)[at]) == std::string_view::npos) {
                    return std::nullopt;
                }
                argument += (*line)[at++];
                continue;
            }
            if (!quoted && isReserved(c)) {
                return std::nullopt;
            }
            argument += c;
        }
        arguments.push_back(std::move(argument));
    }
}

} // namespace stowlark
