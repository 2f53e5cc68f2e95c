/*
 * Builds the wire text of a mail message for the DATA phase. ComposeMessage first rewrites the
 * message's own header list and writes that list in reverse. It then emits the body parts and
 * attachments, nesting several body parts in an inner multipart/alternative when attachments are
 * also present. Every part body goes through EncodeContent, which chooses or applies a transfer
 * encoding, wraps lines at 76 characters with CR LF ends and doubles leading dots. Names,
 * addresses and the subject pass through the cleaning helpers, and non-ASCII text becomes RFC 2047
 * encoded words.
 */
#include "mail/MailMessage.h"

#include "app/Log.h"
#include "app/ProductNames.h"
#include "app/RunMode.h"
#include "mail/Base64.h"
#include "mail/MessageId.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// This line limit is shared by ChooseEncoding's long-line test, WrapAt76 and the soft breaks of
// EncodeQuotedPrintable.
constexpr std::size_t kWrapWidth = 76;
// Bounds that keep every header line well inside the 998 characters a
// mail line may hold, encoded words included.
constexpr std::size_t kMaxDisplayNameBytes = 256;
constexpr std::size_t kMaxSubjectBytes = 512;
// Bytes of UTF-8 per RFC 2047 encoded word: 45 bytes give 60 base64
// characters, so a word stays within 75 characters.
constexpr std::size_t kEncodedWordBytes = 45;

// Indexed by tm_wday and tm_mon. FormatMailDate clamps both values, so an out-of-range tm cannot
// index past the end.
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Calls `visit(content, terminated)` for every line of `text`. A line ends
// at a CR (an LF right after it belongs to the same line end) or at a lone
// LF: SMTP knows only CR LF, and a bare LF passed through could be read as
// a line end by one server and not by the next.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit)
{
    // For a CR LF b LF, the visits are ("a", true) and ("b", true). For a CR CR b, they are ("a",
    // true), ("", true) and ("b", false). Empty text makes no visit, and text that ends in a line
    // end gives no trailing empty line.
    std::size_t start = 0;
    while (start < text.size()) {
        auto lineEnd = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                                    [](char c) { return c == '\r' || c == '\n'; });
        if (lineEnd == text.end()) {
            visit(text.substr(start), false);
            return;
        }
        const auto end = static_cast<std::size_t>(lineEnd - text.begin());
        visit(text.substr(start, end - start), true);
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
}

// Tab, CR and LF count as printable for ChooseEncoding. DEL and every byte of 0x80 and above do
// not, so UTF-8 text lowers the printable share.
bool IsPrintable(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7E);
}

bool IsBreakCharacter(char c)
{
    return c == ' ' || c == '-' || c == ';' || c == '.' || c == ',' || c == '?' || c == '!';
}

// Characters to keep in the first piece of a line longer than 76: after the
// 76th when it is a break character, else after the nearest break character
// before it, else after 76.
std::size_t WrapCut(std::string_view rest)
{
    // Requires rest.size() > 76, which WrapAt76 checks before calling, so rest[75] exists. With a
    // blank at index 60 and no break character from 61 to 75, the first piece keeps 61 characters.
    if (IsBreakCharacter(rest[kWrapWidth - 1]))
        return kWrapWidth;
    for (std::size_t i = kWrapWidth - 1; i-- > 0;) {
        if (IsBreakCharacter(rest[i]))
            return i + 1;
    }
    return kWrapWidth;
}

bool StartsWithTextType(std::string_view contentType)
{
    // Only the first five bytes are compared, in lower case, so "TEXT/HTML" also gets a charset
    // parameter. Types shorter than five bytes never do.
    if (contentType.size() < 5)
        return false;
    std::string prefix(contentType.substr(0, 5));
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return prefix == "text/";
}

bool IsAscii(std::string_view text)
{
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string BoundUtf8(std::string text, std::size_t limit)
{
    // Once the size exceeds limit, text[limit] exists. Stepping back over continuation bytes
    // (10xxxxxx) lands the cut on a lead byte. For example, a three-byte character at 255 to 257
    // with limit 256 is dropped whole, and the text ends at 255.
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Line breaks become one blank; other control characters go.
std::string CleanHeaderValue(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    // A run of CR and LF becomes one blank, added only before the next kept character and only
    // when the text so far is non-empty and not already ending in a blank. So "Hi", CR LF, "there"
    // gives "Hi there", while leading or trailing breaks add nothing. Tabs are kept.
    bool lineBreak = false;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            lineBreak = true;
            continue;
        }
        if ((byte < 0x20 && c != '\t') || byte == 0x7F)
            continue;
        if (lineBreak && !clean.empty() && clean.back() != ' ')
            clean += ' ';
        lineBreak = false;
        clean += c;
    }
    return clean;
}

std::string Trim(std::string text)
{
    // Only blanks and tabs are stripped, so a value made of nothing else becomes empty.
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// RFC 2047 "B" words, split on UTF-8 character boundaries.
std::string EncodeWords(std::string_view text)
{
    std::string words;
    std::size_t start = 0;
    while (start < text.size()) {
        // Backing off while text[end] is a continuation byte keeps each character inside one word.
        // The end > start + 1 test keeps at least one byte per word, so the loop always advances.
        // A 100-byte ASCII text gives words of 45, 45 and 10 bytes.
        std::size_t end = std::min(text.size(), start + kEncodedWordBytes);
        while (end < text.size() && end > start + 1 &&
               (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        if (!words.empty())
            words += ' ';
        words += "=?utf-8?B?" + Base64Encode(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return words;
}

std::string QuoteDisplayName(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name) {
        // A quote or backslash in the name gets a backslash before it, so it cannot close the
        // quoted string early.
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Parameter values between double quotes (charset, file name): no quotes,
// backslashes or line breaks inside.
std::string CleanParameter(std::string_view text)
{
    std::string clean = CleanHeaderValue(text);
    // Quotes and backslashes are dropped rather than escaped, which keeps the charset, name and
    // filename parameters plain quoted strings.
    std::erase_if(clean, [](char c) { return c == '"' || c == '\\'; });
    return clean;
}

std::string CleanToken(std::string_view text)
{
    // Header names, content IDs and the message ID follow the same rules as addresses: no blanks,
    // controls or angle brackets.
    return CleanMailAddress(text);
}

const char* MultipartKindName(int kind)
{
    // Any value without its own case is written as "mixed", whether it is kMultipartMixed or an
    // unknown kind.
    switch (kind) {
    case kMultipartAlternative:
        return "alternative";
    case kMultipartRelated:
        return "related";
    default:
        return "mixed";
    }
}

std::uint32_t SystemTickCount()
{
    // Milliseconds of the steady clock, cut to their low 32 bits, which ComposeMessage prints as
    // eight hex digits in its boundaries.
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The media type registered for the extension that starts at the first '.'
// of `name`, from the system's table of types; empty when there is none.
std::string LookUpContentType(const std::string& name)
{
    // The extension starts at the first dot, so "report.tar.gz" looks up "tar.gz". A name with no
    // dot, or one ending in a dot, gives empty.
    std::size_t dot = name.find('.');
    if (dot == std::string::npos || dot + 1 >= name.size())
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Each table line holds a type followed by its extensions, and the first line listing the
    // lowercased extension wins. An unreadable table yields empty.
    std::ifstream table("/etc/mime.types");
    std::string line;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string type;
        std::string candidate;
        fields >> type;
        while (fields >> candidate) {
            if (candidate == extension)
                return type;
        }
    }
    return {};
}

bool ReadWholeFile(const std::string& path, std::string& contents)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string FileNameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteAttachment(const MailAttachment& attachment, const std::string& outerBoundary,
                     std::string& out)
{
    std::string data;
    // An unreadable file adds nothing at all, not even its boundary line.
    if (!ReadWholeFile(attachment.filePath, data))
        return;
    if (!outerBoundary.empty())
        out += "\r\n--" + outerBoundary + "\r\n";
    // The same cleaned name fills both the name parameter of Content-Type and the filename
    // parameter of Content-Disposition.
    std::string name = CleanParameter(
        attachment.displayName.empty() ? FileNameOf(attachment.filePath) : attachment.displayName);
    std::string contentType = CleanParameter(attachment.contentType);
    // Types are tried in order: the caller's cleaned type, then the system table by extension,
    // then application/octet-stream.
    if (contentType.empty())
        contentType = LookUpContentType(name);
    if (contentType.empty())
        contentType = "application/octet-stream";
    out += "Content-Type: " + contentType;
    if (StartsWithTextType(contentType))
        out += ";\r\n\tcharset=\"" + CleanParameter(attachment.charset) + "\"";
    out += ";\r\n\tname=\"" + name + "\"\r\n";
    EncodedContent encoded = EncodeContent(attachment.encoding, data);
    out += "Content-Transfer-Encoding: " + encoded.encodingName + "\r\n";
    out += std::string("Content-Disposition: ") + (attachment.isInline ? "inline" : "attachment");
    out += ";\r\n\tfilename=\"" + name + "\"";
    if (!attachment.contentId.empty())
        out += "\r\nContent-ID: <" + CleanToken(attachment.contentId) + ">";
    out += "\r\n\r\n" + encoded.text;
}

void WriteBodyPart(const MailBodyPart& part, const std::string& boundary, std::string& out)
{
    // With an empty boundary (a single-part message), no delimiter is written. The part's
    // Content-Type and Content-Transfer-Encoding lines then continue the message header block, and
    // the blank line before the body ends it.
    if (!boundary.empty())
        out += "\r\n--" + boundary + "\r\n";
    std::string contentType = CleanParameter(part.contentType);
    out += "Content-Type: " + contentType;
    if (StartsWithTextType(contentType))
        out += ";\r\n\tcharset=\"" + CleanParameter(part.charset) + "\"";
    out += "\r\n";
    EncodedContent encoded = EncodeContent(part.encoding, part.text);
    out += "Content-Transfer-Encoding: " + encoded.encodingName;
    if (!part.contentId.empty())
        out += "\r\nContent-ID: <" + CleanToken(part.contentId) + ">";
    out += "\r\n\r\n" + encoded.text;
}

} // namespace

MailMessage::MailMessage()
{
    // Local time is captured once, here, so every compose of this object writes the same Date.
    std::time_t now = std::time(nullptr);
    localtime_r(&now, &m_creationTime);
    m_timeZoneOffset = LocalTimeZoneOffset(now);
}

void MailMessage::SetHeader(const std::string& name, const std::string& value)
{
    // Removal matches the name exactly as given, while the appended entry carries the cleaned name
    // and value.
    RemoveHeader(name);
    AppendRawHeader(CleanToken(name), CleanHeaderValue(value));
}

void MailMessage::AddHeaderIfAbsent(const std::string& name, const std::string& value)
{
    if (HasHeader(name))
        return;
    AppendRawHeader(CleanToken(name), CleanHeaderValue(value));
}

void MailMessage::RemoveHeader(const std::string& name)
{
    std::erase_if(m_headers, [&](const auto& header) { return header.first == name; });
}

bool MailMessage::HasHeader(const std::string& name) const
{
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [&](const auto& header) { return header.first == name; });
}

void MailMessage::AppendRawHeader(const std::string& name, const std::string& value)
{
    m_headers.emplace_back(name, value);
}

std::string ComposeMessage(MailMessage& message)
{
    return ComposeMessage(message, SystemTickCount());
}

std::string ComposeMessage(MailMessage& message, std::uint32_t tickCount)
{
    std::string out;
    // Drops any Content-Type, including one left by an earlier compose. A single-part message then
    // gets its type only from the part written below.
    message.RemoveHeader("Content-Type");

    std::string outerBoundary;
    const std::size_t partCount = message.m_bodyParts.size() + message.m_attachments.size();
    if (partCount > 1) {
        // A tick of 0x1A2B gives CSmtpMsgPart123X456_000_00001A2B. The inner boundary differs by
        // using 001, so the two boundaries never match within one message.
        outerBoundary = FormatText("CSmtpMsgPart123X456_000_%8.8X", tickCount);
        // Body parts only gives alternative, and any attachment gives mixed. The choice is stored
        // back, so a later compose keeps it.
        if (message.m_multipartKind == kMultipartAutomatic)
            message.m_multipartKind =
                message.m_attachments.empty() ? kMultipartAlternative : kMultipartMixed;
        message.AppendRawHeader("Content-Type",
                                std::string("multipart/") +
                                    MultipartKindName(message.m_multipartKind) +
                                    ";\r\n\tboundary=\"" + outerBoundary + "\"");
    }

    message.SetHeader("MIME-Version", "1.0");
    // Every message leaves with an identifier; one made here stays with the
    // message, so composing it again keeps the same one.
    message.RemoveHeader("Message-ID");
    // An ID that cleans to nothing counts as missing, and MakeMessageId is given the sender's
    // address to make a new one.
    if (CleanToken(message.m_messageId).empty())
        message.m_messageId = MakeMessageId(message.m_sender.address);
    message.AppendRawHeader("Message-ID", "<" + CleanToken(message.m_messageId) + ">");

    // These four keep any value the caller set, along with its position in the list.
    message.AddHeaderIfAbsent("X-Priority", "3 (Normal)");
    message.AddHeaderIfAbsent("X-MSMail-Priority", "Normal");
    message.AddHeaderIfAbsent("X-Mailer", kProductName);
    message.AddHeaderIfAbsent("Importance", "Normal");
    message.RemoveHeader("Date");
    message.AppendRawHeader("Date",
                            FormatMailDate(message.m_creationTime, message.m_timeZoneOffset));
    message.RemoveHeader("Subject");
    message.AppendRawHeader("Subject", FormatHeaderText(message.m_subject));
    // The recipient comes first, then the To list, folded onto tab-indented lines. An empty
    // recipient leaves no leading separator, and Bcc addresses are written nowhere.
    std::string to = FormatHeaderAddress(message.m_recipient);
    for (const MailAddress& entry : message.m_toList) {
        if (!to.empty())
            to += ",\r\n\t";
        to += FormatHeaderAddress(entry);
    }
    message.RemoveHeader("To");
    message.AppendRawHeader("To", to);
    message.RemoveHeader("From");
    message.AppendRawHeader("From", FormatHeaderAddress(message.m_sender));

    // Reverse order puts the last-appended headers first: From, To, Subject, Date, any defaults
    // added here, Message-ID, MIME-Version and Content-Type. Headers set before composing follow,
    // newest first.
    for (auto it = message.m_headers.rbegin(); it != message.m_headers.rend(); ++it)
        out += it->first + ": " + it->second + "\r\n";

    if (!outerBoundary.empty())
        out += "\r\nThis is a multipart message in MIME format\r\n";

    std::string innerBoundary;
    // For text, HTML and one file, the outer mixed part holds an alternative part with both texts,
    // which is closed before the file is written. A single body part with attachments sits
    // directly under the outer boundary.
    if (!outerBoundary.empty() && !message.m_attachments.empty() &&
        message.m_bodyParts.size() > 1) {
        innerBoundary = FormatText("CSmtpMsgPart123X456_001_%8.8X", tickCount);
        out += "\r\n--" + outerBoundary + "\r\n";
        out += "Content-Type: multipart/alternative;\r\n\tboundary=\"" + innerBoundary + "\"\r\n";
    }

    const std::string& partBoundary = innerBoundary.empty() ? outerBoundary : innerBoundary;
    for (const MailBodyPart& part : message.m_bodyParts)
        WriteBodyPart(part, partBoundary, out);
    if (!innerBoundary.empty())
        out += "\r\n--" + innerBoundary + "--\r\n";

    for (const MailAttachment& attachment : message.m_attachments)
        WriteAttachment(attachment, outerBoundary, out);

    if (!outerBoundary.empty())
        out += "\r\n--" + outerBoundary + "--\r\n";
    return out;
}

int ChooseEncoding(std::string_view bytes)
{
    // Empty content is 7bit at once, which also keeps the percentage below from dividing by zero.
    if (bytes.empty())
        return kMailEncoding7bit;
    std::size_t printable = 0;
    for (char c : bytes) {
        if (IsPrintable(static_cast<unsigned char>(c)))
            ++printable;
    }
    bool longLines = false;
    ForEachLine(bytes, [&](std::string_view line, bool terminated) {
        if (terminated && line.size() > kWrapWidth)
            longLines = true;
    });
    // Under 90 percent printable means base64; for example, 85 printable bytes out of 100 give 85.
    // Otherwise, a terminated line over 76 means quoted-printable, any non-printable byte means
    // 8bit, and anything else is 7bit. An unterminated last line is never counted as long.
    if (printable * 100 / bytes.size() < 90)
        return kMailEncodingBase64;
    if (longLines)
        return kMailEncodingQuotedPrintable;
    if (printable != bytes.size())
        return kMailEncoding8bit;
    return kMailEncoding7bit;
}

std::string WrapAt76(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    // Every line end (CR, LF or CR LF) comes out as CR LF, and a last line without one stays
    // without. A 160-character line with no break characters becomes pieces of 76, 76 and 8.
    ForEachLine(text, [&](std::string_view line, bool terminated) {
        std::string_view rest = line;
        while (rest.size() > kWrapWidth) {
            std::size_t cut = WrapCut(rest);
            out.append(rest.substr(0, cut));
            out += "\r\n";
            rest.remove_prefix(cut);
        }
        out.append(rest);
        if (terminated)
            out += "\r\n";
    });
    return out;
}

std::string EncodeQuotedPrintable(std::string_view bytes)
{
    std::string escaped;
    escaped.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte <= 0x3C) ||
            (byte >= 0x3E && byte <= 0x7E)) {
            escaped += c;
            continue;
        }
        constexpr char kHex[] = "0123456789ABCDEF";
        escaped += '=';
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0x0F];
    }

    std::string out;
    out.reserve(escaped.size() + escaped.size() / 32 + 2);
    ForEachLine(escaped, [&](std::string_view line, bool terminated) {
        std::string rest(line);
        for (;;) {
            if (rest.size() > kWrapWidth) {
                // Never split an "=XX" group over a soft line break.
                std::size_t cut = rest[74] == '=' ? 74 : rest[73] == '=' ? 73 : 75;
                out.append(rest, 0, cut);
                out += "=\r\n";
                rest.erase(0, cut);
                continue;
            }
            // A blank or tab ending a hard line is escaped as =20 or =09. The loop runs again
            // because the two added characters can push the line past 76.
            if (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) {
                const char* escape = rest.back() == ' ' ? "=20" : "=09";
                rest.pop_back();
                rest += escape;
                continue;
            }
            break;
        }
        out += rest;
        if (terminated)
            out += "\r\n";
    });
    return out;
}

std::string DotStuff(std::string text)
{
    std::string out;
    out.reserve(text.size() + 16);
    // A dot at the very start of the text is doubled too: ".x" CR LF ".y" becomes "..x" CR LF
    // "..y".
    if (!text.empty() && text[0] == '.')
        out += '.';
    std::size_t start = 0;
    for (std::size_t pos = text.find("\r\n.", start); pos != std::string::npos;
         pos = text.find("\r\n.", start)) {
        // Copies up to and including the dot, then adds the second dot. Only CR LF counts as a
        // line end here, which is the only line end WrapAt76 and EncodeQuotedPrintable produce.
        out.append(text, start, pos + 3 - start);
        out += '.';
        start = pos + 3;
    }
    out.append(text, start, std::string::npos);
    return out;
}

EncodedContent EncodeContent(int encoding, std::string_view bytes)
{
    auto started = std::chrono::steady_clock::now();
    if (encoding == kMailEncodingAuto)
        encoding = ChooseEncoding(bytes);

    EncodedContent result;
    switch (encoding) {
    case kMailEncoding7bit: {
        std::string sevenBit(bytes);
        for (char& c : sevenBit) {
            // DEL and every byte above it become '?', so text sent as 7bit holds only ASCII even
            // when a caller forced 7bit.
            if (static_cast<unsigned char>(c) >= 0x7F)
                c = '?';
        }
        result.text = WrapAt76(sevenBit);
        result.encodingName = "7bit";
        break;
    }
    case kMailEncodingQuotedPrintable:
        result.text = EncodeQuotedPrintable(bytes);
        result.encodingName = "quoted-printable";
        break;
    case kMailEncodingBase64:
        result.text = WrapAt76(Base64Encode(bytes));
        result.encodingName = "base64";
        break;
    default:
        result.text = WrapAt76(bytes);
        result.encodingName = "8bit";
        break;
    }
    // Stuffing comes after wrapping, once every line end is the CR LF that DotStuff searches for.
    result.text = DotStuff(std::move(result.text));

    if (g_bExtendedLogging) {
        auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        LogMessage("Encoding took %dms", static_cast<int>(elapsed.count()));
    }
    return result;
}

std::string FormatMailDate(const std::tm& localTime, int timeZoneOffset)
{
    int day = std::clamp(localTime.tm_wday, 0, 6);
    int month = std::clamp(localTime.tm_mon, 0, 11);
    std::string date = FormatText("%s, %d %s %d", kDayNames[day], localTime.tm_mday,
                                  kMonthNames[month], localTime.tm_year + 1900);
    std::string time =
        FormatText("%02d:%02d:%02d", localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
    // An offset of -500 gives "-0500", and 530 gives "+0530" (%4.4d pads to four digits). An
    // offset of 0 is written "-0000".
    char sign = timeZoneOffset > 0 ? '+' : '-';
    return FormatText("%s %s %c%4.4d", date.c_str(), time.c_str(), sign,
                      timeZoneOffset > 0 ? timeZoneOffset : -timeZoneOffset);
}

int TimeZoneOffsetFromBias(int biasMinutes)
{
    // Each whole hour of the bias adds 40, turning minutes into HHMM. A bias of 300 gives -300 -
    // 200 = -500, and -330 gives 330 + 200 = 530. Division truncates toward zero, so the carry
    // follows the bias's sign.
    return -biasMinutes - (biasMinutes / 60) * 40;
}

int LocalTimeZoneOffset(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    // tm_gmtoff is in seconds east of UTC at that moment, so negating it and dividing by 60 gives
    // the minutes-west bias that the conversion expects.
    return TimeZoneOffsetFromBias(static_cast<int>(-local.tm_gmtoff / 60));
}

std::string FormatHeaderAddress(const MailAddress& address)
{
    std::string name = BoundUtf8(Trim(CleanHeaderValue(address.name)), kMaxDisplayNameBytes);
    std::string mailbox = CleanMailAddress(address.address);
    std::string value;
    if (!name.empty())
        value += (IsAscii(name) ? QuoteDisplayName(name) : EncodeWords(name)) + " ";
    if (!mailbox.empty())
        value += "<" + mailbox + ">";
    return value;
}

std::string FormatHeaderText(std::string_view text)
{
    std::string clean = BoundUtf8(CleanHeaderValue(text), kMaxSubjectBytes);
    // Any non-ASCII byte left after the 512-byte cap turns the whole text into encoded words.
    return IsAscii(clean) ? clean : EncodeWords(clean);
}

std::string CleanMailAddress(std::string_view address)
{
    std::string clean;
    clean.reserve(address.size());
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        // Drops blanks, every control character, DEL and angle brackets. Bytes of 0x80 and above
        // pass through unchanged.
        if (byte <= 0x20 || byte == 0x7F || c == '<' || c == '>')
            continue;
        clean += c;
    }
    return clean;
}
