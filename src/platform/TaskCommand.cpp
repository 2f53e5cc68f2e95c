/*
 * Converts a task's command between an argument vector and three kinds of text: a quoted parameter
 * string, a systemd ExecStart= value and a crontab command line. Each writer has a reader meant to
 * undo it. Readers refuse, by returning false or none, whatever they cannot map back to exact
 * arguments: shell expansion and operators, systemd specifiers and variables, ExecStart= prefixes
 * and unbalanced quotes. The crontab reader works in layers: first cron's "%" handling, then shell
 * word splitting, then a second split that keeps the raw text, so that only unquoted NAME= words
 * count as assignments.
 */
#include "platform/TaskCommand.h"

#include <cctype>
#include <optional>

namespace {

// systemd refuses to run a program whose path holds these; such a program
// is started through env, which takes its path as an ordinary argument.
constexpr const char* kUnsafeForProgramPath = "\"'\\";
// Added in front of a program whose path holds one of the characters above, and removed again when
// the command is read back.
constexpr const char* kEnvProgram = "/usr/bin/env";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Returns -1 for any character that is not a hex digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One C escape after a backslash at `text[i]`; advances `i` past it.
bool CUnescape(std::string_view text, std::size_t& i, std::string& out)
{
    // Moves from the backslash to the character after it; a backslash at the very end fails.
    if (++i >= text.size())
        return false;
    const char c = text[i];
    switch (c) {
    case 'n': out += '\n'; return true;
    case 't': out += '\t'; return true;
    case 'r': out += '\r'; return true;
    case 's': out += ' '; return true;
    case '\\': case '"': case '\'': out += c; return true;
    // Exactly two hex digits are needed; for example, "\x41" gives "A". i is left on the last
    // digit so the caller's ++i steps past it.
    case 'x': {
        if (i + 2 >= text.size())
            return false;
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        return true;
    }
    // Any other escape, octal and Unicode forms among them, is refused, since its meaning here
    // would be a guess.
    default: return false;
    }
}

// Undoes "%%" (and refuses any other specifier) and, for arguments, "$$"
// (refusing variables).
bool UndoSystemdExpansion(const std::string& word, bool argument, std::string& out)
{
    // For example, "50%%" gives "50%" and "%h" fails. In arguments "$$HOME" gives "$HOME" while
    // "$HOME" fails; in the program word "$" stays as it is, matching SystemdExecStart, which
    // doubles "$" only after the first word.
    out.clear();
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '%' || (argument && c == '$')) {
            if (i + 1 >= word.size() || word[i + 1] != c)
                return false;
            ++i;
        }
        out += c;
    }
    return true;
}

// Wraps the word in single quotes; for example, "it's" becomes 'it'\''s', and "50%" becomes
// '50\%', which cron turns back into '50%' before the shell sees it.
std::string ShellQuoted(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '\\')
            out += "'\"\\\\\"'"; // '"\\"': cron never sees a backslash before "%"
        else if (c == '%')
            out += "\\%";
        else
            out += c;
    }
    out += "'";
    return out;
}

// cron's own step: "\%" is "%", an unescaped "%" ends the command.
std::optional<std::string> UndoCronPercent(std::string_view command)
{
    std::string out;
    bool escaped = false;
    for (char c : command) {
        if (escaped) {
            if (c != '%')
                out += '\\';
            out += c;
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (c == '%')
            return std::nullopt;
        out += c;
    }
    if (escaped)
        out += '\\';
    return out;
}

// Splits a shell command that uses only quoting into words. None for
// anything the shell would expand or treat as an operator.
std::optional<std::vector<std::string>> ShellWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        while (i < text.size() && !IsBlank(text[i])) {
            const char c = text[i];
            // Single quotes take every character up to the next quote literally; an unclosed quote
            // gives none.
            if (c == '\'') {
                const std::size_t close = text.find('\'', i + 1);
                if (close == std::string_view::npos)
                    return std::nullopt;
                word.append(text.substr(i + 1, close - i - 1));
                i = close + 1;
            } else if (c == '"') {
                ++i;
                for (;; ++i) {
                    if (i >= text.size())
                        return std::nullopt;
                    const char d = text[i];
                    if (d == '"')
                        break;
                    if (d == '$' || d == '`')
                        return std::nullopt;
                    if (d == '\\' && i + 1 < text.size() &&
                        std::string_view("\\\"$`").find(text[i + 1]) != std::string_view::npos)
                        ++i;
                    word += text[i];
                }
                ++i;
            } else if (c == '\\') {
                if (i + 1 >= text.size())
                    return std::nullopt;
                word += text[i + 1];
                i += 2;
            } else if (std::string_view("$`;&|<>(){}*?[~#").find(c) != std::string_view::npos) {
                return std::nullopt;
            } else {
                word += c;
                ++i;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

// Checked on the raw text, so "A=1" is an assignment while "'A'=1" is not, since the quote fails
// the name test.
bool IsAssignment(std::string_view word, std::string_view raw)
{
    // Only an unquoted NAME= starts an assignment.
    const std::size_t equals = raw.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return false;
    for (std::size_t i = 0; i < equals; ++i) {
        const char c = raw[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    return word.size() >= equals;
}

// The raw (unprocessed) text of each blank-separated word, quotes kept.
std::vector<std::string_view> RawWords(std::string_view text)
{
    std::vector<std::string_view> raws;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i >= text.size())
            break;
        const std::size_t start = i;
        char quote = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quote) {
                // A backslash skips the next character outside quotes and inside double quotes,
                // but not inside single quotes.
                if (c == '\\' && quote == '"')
                    ++i;
                else if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '\'' || c == '"')
                quote = c;
            else if (IsBlank(c))
                break;
        }
        // std::min is needed because a backslash at the very end moves i one past the text.
        raws.push_back(text.substr(start, std::min(i, text.size()) - start));
    }
    return raws;
}

} // namespace

// Double quotes toggle quoting and are dropped, even in the middle of a word, and a quote cannot
// itself be part of an argument. For example, a "b c"d gives ["a", "b cd"], and "" gives one empty
// argument.
std::vector<std::string> SplitTaskParameters(std::string_view parameters)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < parameters.size()) {
        while (i < parameters.size() && IsBlank(parameters[i]))
            ++i;
        if (i >= parameters.size())
            break;
        std::string argument;
        bool quoted = false;
        for (; i < parameters.size(); ++i) {
            const char c = parameters[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && IsBlank(c))
                break;
            argument += c;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

// Fails for any argument holding a quote, since SplitTaskParameters could not give it back. Empty
// arguments and those holding blanks are quoted; for example, ["a", "b c", ""] gives a "b c" "".
bool JoinTaskParameters(const std::vector<std::string>& arguments, std::string& parameters)
{
    std::string joined;
    for (const std::string& argument : arguments) {
        if (argument.find('"') != std::string::npos)
            return false;
        if (!joined.empty())
            joined += ' ';
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        joined += quote ? "\"" + argument + "\"" : argument;
    }
    parameters = joined;
    return true;
}

// Only control bytes and DEL are refused; bytes above 0x7F pass.
bool IsSchedulableWord(std::string_view word)
{
    for (char c : word) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// For example, T=50% becomes "T=50%%" with the quotes; backslashes and quotes get a backslash in
// front.
std::string SystemdQuoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::string SystemdExecStart(const std::vector<std::string>& command)
{
    std::vector<std::string> argv = command;
    if (!argv.empty() && argv[0].find_first_of(kUnsafeForProgramPath) != std::string::npos)
        argv.insert(argv.begin(), kEnvProgram);
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += '"';
        for (char c : argv[i]) {
            if (c == '\\' || c == '"')
                line += '\\';
            if (c == '%' || (i > 0 && c == '$'))
                line += c;
            line += c;
        }
        line += '"';
    }
    return line;
}

// Words are split on whitespace, honoring both kinds of quote, and C escapes are read inside and
// outside quotes. Then the prefix check runs, specifiers and variables are undone, and an added
// env is removed. argv is changed only on success.
bool ParseSystemdExecStart(std::string_view value, std::vector<std::string>& argv)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
            ++i;
        if (i >= value.size())
            break;
        std::string word;
        char quote = 0;
        for (; i < value.size(); ++i) {
            const char c = value[i];
            if (!quote && std::isspace(static_cast<unsigned char>(c)))
                break;
            if (c == '\\') {
                if (!CUnescape(value, i, word))
                    return false;
                continue;
            }
            if (quote && c == quote) {
                quote = 0;
                continue;
            }
            if (!quote && (c == '"' || c == '\'')) {
                quote = c;
                continue;
            }
            word += c;
        }
        if (quote)
            return false;
        words.push_back(std::move(word));
    }
    if (words.empty())
        return false;
    // A leading prefix ("-", "@", "+", "!", ":") changes how the command
    // runs; such a line is a person's, and we leave it to them.
    const char first = value.find_first_not_of(" \t") < value.size() ? value[value.find_first_not_of(" \t")] : 0;
    if (std::string_view("-@+!:").find(first) != std::string_view::npos)
        return false;
    argv.clear();
    for (std::size_t w = 0; w < words.size(); ++w) {
        std::string plain;
        if (!UndoSystemdExpansion(words[w], w > 0, plain))
            return false;
        argv.push_back(std::move(plain));
    }
    // env is removed only when the next word would have needed it, so a command that really is
    // "/usr/bin/env foo" comes back unchanged.
    if (argv.size() > 1 && argv[0] == kEnvProgram && argv[1].find_first_of(kUnsafeForProgramPath) != std::string::npos)
        argv.erase(argv.begin());
    return true;
}

// For example, variable T, value "a b" and argv ["/bin/x"] give T='a b' '/bin/x'.
std::string CrontabCommand(const std::vector<std::string>& argv, std::string_view variable,
                           std::string_view value)
{
    std::string command;
    if (!variable.empty())
        command = std::string(variable) + "=" + ShellQuoted(value);
    for (const std::string& word : argv) {
        if (!command.empty())
            command += ' ';
        command += ShellQuoted(word);
    }
    return command;
}

bool ParseCrontabCommand(std::string_view command, std::string_view variable,
                         std::vector<std::string>& argv, std::string& value)
{
    const auto shell = UndoCronPercent(command);
    if (!shell)
        return false;
    const auto words = ShellWords(*shell);
    if (!words)
        return false;
    const auto raws = RawWords(*shell);
    // Words are paired with their raw text by index, which works only when both splits find the
    // same number of words.
    if (raws.size() != words->size())
        return false;
    std::size_t first = 0;
    value.clear();
    // Leading assignments are skipped; only the named variable's value is kept (the last one
    // wins), and value stays empty when it is absent.
    for (; first < words->size() && IsAssignment((*words)[first], raws[first]); ++first) {
        const std::string& word = (*words)[first];
        const std::size_t equals = word.find('=');
        if (word.substr(0, equals) == variable)
            value = word.substr(equals + 1);
    }
    // A line made only of assignments runs no command, so it is refused.
    if (first == words->size())
        return false;
    argv.assign(words->begin() + static_cast<std::ptrdiff_t>(first), words->end());
    return true;
}
