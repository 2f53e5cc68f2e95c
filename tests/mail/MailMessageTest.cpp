/*
 * Tests message composition and content encoding by comparing exact output text. FixedMessage pins
 * every header that would otherwise depend on the clock, the local zone or a generated identifier.
 * ComposeMessage always receives kTick, so boundaries are predictable and whole messages can be
 * compared byte for byte. Further tests cover the pieces that composition relies on: date and zone
 * formatting, Message-ID generation, encoding choice, 76-column wrapping, quoted-printable, dot
 * stuffing and Base64. HeaderValue, IsMailDate and IsMessageId parse the composed text back so
 * that the generated values can be checked when they cannot be predicted.
 */
#include "MailHeaderCheck.h"
#include "mail/Base64.h"
#include "mail/MailMessage.h"
#include "mail/MessageId.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// Passed to every ComposeMessage call. Its hex digits end every multipart boundary in the expected
// strings, so changing it changes those strings too.
constexpr std::uint32_t kTick = 0x1234ABCD;

// The fields are set by hand and never normalized through mktime, so tm_wday must match the
// weekday name in the expected strings on its own. DateHeaderHasTheRfc5322Form changes tm_mday but
// keeps the same weekday name, which shows the weekday is taken from tm_wday and not recomputed.
std::tm FixedTime()
{
    std::tm time{};
    // std::tm counts years from 1900 and months from zero, so these values must be read with those
    // offsets when matching the month and year in the expected text.
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 5;
    time.tm_wday = 6;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    return time;
}

// Sets everything kHeaders depends on. The offset is a signed number holding hours and minutes as
// decimal digits: -500 prints as -0500 and 530 as +0530, as the zone tests below show.
MailMessage FixedMessage()
{
    MailMessage message;
    message.SetCreationTime(FixedTime());
    message.SetTimeZoneOffset(-500);
    message.SetSender({"Ann Sender", "ann@example.com"});
    message.SetRecipient({"Bob", "bob@example.com"});
    message.SetSubject("Quorvalen Backup Complete");
    // The identifier is stored without angle brackets; the Message-ID header adds them.
    message.SetMessageId("20261205140507.1@example.com");
    return message;
}

// Every part uses the same charset and automatic encoding. For the short ASCII bodies used here,
// automatic encoding resolves to 7bit, which the expected Content-Transfer-Encoding lines confirm.
MailBodyPart TextPart(std::string text, std::string type = "text/plain")
{
    return MailBodyPart{std::move(type), "iso-8859-1", "", kMailEncodingAuto, std::move(text)};
}

// The header block ComposeMessage writes for FixedMessage, in this exact order and ending at
// MIME-Version. Content-Type lines and custom headers follow it. The Date line shows the -500
// offset printed as -0500.
const std::string kHeaders = "From: \"Ann Sender\" <ann@example.com>\r\n"
                             "To: \"Bob\" <bob@example.com>\r\n"
                             "Subject: Quorvalen Backup Complete\r\n"
                             "Date: Sat, 5 Dec 2026 09:05:07 -0500\r\n"
                             "Importance: Normal\r\n"
                             "X-Mailer: Quorvalen\r\n"
                             "X-MSMail-Priority: Normal\r\n"
                             "X-Priority: 3 (Normal)\r\n"
                             "Message-ID: <20261205140507.1@example.com>\r\n"
                             "MIME-Version: 1.0\r\n";

// With one body part there is no multipart wrapper. Its Content-Type and Content-Transfer-Encoding
// continue the top header block directly, and the empty line then starts the body unchanged.
TEST(ComposeMessageTest, SinglePartContinuesTheHeaderBlock)
{
    MailMessage message = FixedMessage();
    message.AddBodyPart(TextPart("Backup finished.\r\nFiles: 3\r\n"));
    EXPECT_EQ(ComposeMessage(message, kTick),
              kHeaders + "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                         "Content-Transfer-Encoding: 7bit\r\n\r\n"
                         "Backup finished.\r\nFiles: 3\r\n");
}

// Two body parts with no attachments become multipart/alternative. The boundary is a fixed prefix,
// a counter (000 for the first boundary) and kTick in hex. Each part is preceded by CR LF, two
// dashes and the boundary, and the closing delimiter adds two more dashes.
TEST(ComposeMessageTest, TwoPartsAreAlternatives)
{
    MailMessage message = FixedMessage();
    message.AddBodyPart(TextPart("plain\r\n"));
    message.AddBodyPart(TextPart("<p>html</p>\r\n", "text/html"));
    const std::string boundary = "CSmtpMsgPart123X456_000_1234ABCD";
    EXPECT_EQ(ComposeMessage(message, kTick),
              kHeaders + "Content-Type: multipart/alternative;\r\n\tboundary=\"" + boundary +
                  "\"\r\n"
                  "\r\nThis is a multipart message in MIME format\r\n"
                  "\r\n--" + boundary + "\r\n"
                  "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\nplain\r\n"
                  "\r\n--" + boundary + "\r\n"
                  "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\n<p>html</p>\r\n"
                  "\r\n--" + boundary + "--\r\n");
    // Two body parts and no attachments are reported as the alternative kind.
    EXPECT_EQ(message.MultipartKind(), kMultipartAlternative);
}

// An attachment moves the structure to multipart/mixed with boundary 000, and the alternatives
// nest inside it with boundary 001. The nested container gets no preamble line, only the outer one
// does. The four attachment bytes appear as the Base64 text "AQID/w==", with no line end before
// the closing boundary.
TEST(ComposeMessageTest, AttachmentNestsTheAlternativesInMixed)
{
    TempDir dir;
    WriteFile(dir / "notes.bin", std::string("\x01\x02\x03\xFF", 4));
    MailMessage message = FixedMessage();
    message.AddBodyPart(TextPart("plain\r\n"));
    message.AddBodyPart(TextPart("<p>html</p>\r\n", "text/html"));
    // An empty content type is written as application/octet-stream. The file name supplies both
    // the name and the filename parameters, and automatic encoding picks base64 for these bytes.
    message.AddAttachment(MailAttachment{"", "", "", kMailEncodingAuto, (dir / "notes.bin").string(),
                                         "", false});
    // This file is never written, and the expected text has no part for it: an unreadable
    // attachment is left out and composition still succeeds.
    message.AddAttachment(MailAttachment{"text/plain", "utf-8", "", kMailEncodingAuto,
                                         (dir / "missing.txt").string(), "", false});
    const std::string outer = "CSmtpMsgPart123X456_000_1234ABCD";
    const std::string inner = "CSmtpMsgPart123X456_001_1234ABCD";
    EXPECT_EQ(ComposeMessage(message, kTick),
              kHeaders + "Content-Type: multipart/mixed;\r\n\tboundary=\"" + outer + "\"\r\n"
                  "\r\nThis is a multipart message in MIME format\r\n"
                  "\r\n--" + outer + "\r\n"
                  "Content-Type: multipart/alternative;\r\n\tboundary=\"" + inner + "\"\r\n"
                  "\r\n--" + inner + "\r\n"
                  "Content-Type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\nplain\r\n"
                  "\r\n--" + inner + "\r\n"
                  "Content-Type: text/html;\r\n\tcharset=\"iso-8859-1\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\n<p>html</p>\r\n"
                  "\r\n--" + inner + "--\r\n"
                  "\r\n--" + outer + "\r\n"
                  "Content-Type: application/octet-stream;\r\n\tname=\"notes.bin\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment;\r\n\tfilename=\"notes.bin\"\r\n\r\n"
                  "AQID/w=="
                  "\r\n--" + outer + "--\r\n");
    EXPECT_EQ(message.MultipartKind(), kMultipartMixed);
}

// A custom header with the name of a default header replaces its value, so the default text
// vanishes entirely, and it moves after MIME-Version. The overridden X-Priority comes before X-Job
// even though X-Job was set first.
TEST(ComposeMessageTest, CustomHeadersAreWrittenLastAndKeepTheirValues)
{
    MailMessage message = FixedMessage();
    message.SetHeader("X-Job", "Daily");
    message.SetHeader("X-Priority", "1 (Highest)");
    std::string text = ComposeMessage(message, kTick);
    EXPECT_NE(text.find("MIME-Version: 1.0\r\nX-Priority: 1 (Highest)\r\nX-Job: Daily\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("3 (Normal)"), std::string::npos);
}

// A second To recipient is folded onto a continuation line that starts with a tab after the comma.
// An empty display name leaves only the bracketed address. A Bcc recipient appears nowhere in the
// composed text.
TEST(ComposeMessageTest, ToListIsFoldedAndBlindCopiesStayHidden)
{
    MailMessage message = FixedMessage();
    message.AddTo({"", "carl@example.com"});
    message.AddBcc({"Dora", "dora@example.com"});
    std::string text = ComposeMessage(message, kTick);
    EXPECT_NE(text.find("To: \"Bob\" <bob@example.com>,\r\n\t<carl@example.com>\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("dora"), std::string::npos);
}

// Checks how CR and LF in header values are handled. In display names and subjects each CR LF pair
// becomes one space. In the address, CR LF and the blank after the colon are both removed. Double
// quotes inside a display name are escaped with backslashes.
TEST(ComposeMessageTest, HeaderValuesCannotInjectHeaders)
{
    MailMessage message = FixedMessage();
    message.SetSender({"Eve\r\nBcc: victim@example.com", "eve@example.com\r\nX-Evil: 1"});
    message.SetRecipient({"Say \"hi\"", "bob@example.com"});
    message.SetSubject("Done\r\nBcc: victim@example.com");
    std::string text = ComposeMessage(message, kTick);
    // The header block ends at the first empty line, so the two checks below only look before the
    // body.
    std::string headers = text.substr(0, text.find("\r\n\r\n"));
    EXPECT_EQ(headers.find("\r\nBcc:"), std::string::npos) << text;
    EXPECT_EQ(headers.find("\r\nX-Evil"), std::string::npos) << text;
    EXPECT_NE(text.find("From: \"Eve Bcc: victim@example.com\" <eve@example.comX-Evil:1>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("To: \"Say \\\"hi\\\"\" <bob@example.com>\r\n"), std::string::npos);
    EXPECT_NE(text.find("Subject: Done Bcc: victim@example.com\r\n"), std::string::npos);
}

// Names and subjects with non-ASCII bytes are written as B encoded words with the utf-8 charset.
// Short texts fit in a single word.
TEST(ComposeMessageTest, NonAsciiNamesAndSubjectsAreEncodedWords)
{
    MailMessage message = FixedMessage();
    message.SetRecipient({"Zo\xC3\xAB M\xC3\xBCller", "zoe@example.com"});
    message.SetSubject("Sicherung f\xC3\xBCr Zo\xC3\xAB");
    std::string text = ComposeMessage(message, kTick);
    EXPECT_NE(text.find("To: =?utf-8?B?" + Base64Encode("Zo\xC3\xAB M\xC3\xBCller") +
                        "?= <zoe@example.com>\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Subject: =?utf-8?B?" + Base64Encode("Sicherung f\xC3\xBCr Zo\xC3\xAB") +
                        "?=\r\n"),
              std::string::npos);

    // A long name is split into several words, never inside a character.
    std::string longName;
    // 40 two-byte characters make 80 bytes, and their Base64 text alone is 108 characters. With
    // the 12 characters of word syntax that exceeds the 75-character limit, so two words are
    // expected.
    for (int i = 0; i < 40; ++i)
        longName += "\xC3\xA9";
    message.SetRecipient({longName, "zoe@example.com"});
    text = ComposeMessage(message, kTick);
    std::string to = text.substr(text.find("To: ") + 4);
    to = to.substr(0, to.find(" <"));
    std::string decoded;
    std::size_t words = 0;
    // The number 10 is the length of the "=?utf-8?B?" prefix. end - pos + 2 is the whole word
    // including the closing "?=". Decoding each word and concatenating must give back the original
    // bytes.
    for (std::size_t pos = to.find("=?utf-8?B?"); pos != std::string::npos;
         pos = to.find("=?utf-8?B?", pos + 1)) {
        std::size_t end = to.find("?=", pos + 10);
        ASSERT_LE(end - pos + 2, 75u);
        decoded += Base64Decode(to.substr(pos + 10, end - pos - 10));
        ++words;
    }
    EXPECT_EQ(words, 2u);
    EXPECT_EQ(decoded, longName);
}

// TimeZoneOffsetFromBias flips the sign and turns minutes into hours and minutes: bias 300 gives
// -500 (-0500), bias -345 gives +0545 and bias 210 gives -0330. A zero offset prints as -0000, not
// +0000.
TEST(ComposeMessageTest, DateZones)
{
    struct Case {
        int bias;  // minutes west of UTC
        const char* zone;
    } cases[] = {{300, "-0500"}, {0, "-0000"}, {-330, "+0530"}, {-345, "+0545"}, {210, "-0330"},
                 {-60, "+0100"}};
    for (const Case& c : cases) {
        std::string date = FormatMailDate(FixedTime(), TimeZoneOffsetFromBias(c.bias));
        EXPECT_EQ(date, std::string("Sat, 5 Dec 2026 09:05:07 ") + c.zone) << c.bias;
    }
}

// Hour, minute and second are each zero-padded to two digits. Offset 100 prints as +0100.
TEST(ComposeMessageTest, DateHourAlwaysHasTwoDigits)
{
    const struct {
        int hour, minute, second;
        const char* time;
    } cases[] = {{0, 0, 0, "00:00:00"}, {1, 38, 28, "01:38:28"}, {9, 5, 7, "09:05:07"},
                 {10, 0, 9, "10:00:09"}, {23, 59, 59, "23:59:59"}};
    for (const auto& c : cases) {
        std::tm time = FixedTime();
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(FormatMailDate(time, 100), std::string("Sat, 5 Dec 2026 ") + c.time + " +0100");
    }
}

// The day of the month is not padded (it stays "25", while kHeaders shows a single-digit day), but
// the hour is. IsMailDate rejects a one-digit hour.
TEST(ComposeMessageTest, DateHeaderHasTheRfc5322Form)
{
    MailMessage message = FixedMessage();
    std::tm time = FixedTime();
    time.tm_hour = 1;
    time.tm_mday = 25;
    message.SetCreationTime(time);
    const std::string date = HeaderValue(ComposeMessage(message, kTick), "Date");
    EXPECT_EQ(date, "Sat, 25 Dec 2026 01:05:07 -0500");
    EXPECT_TRUE(IsMailDate(date)) << date;
    EXPECT_FALSE(IsMailDate("Sat, 25 Dec 2026 1:05:07 -0500"));
}

// Clearing the identifier makes ComposeMessage generate one, using the domain of the sender's
// address. Fifty compositions with the same tick, time and sender still give fifty distinct
// identifiers.
TEST(ComposeMessageTest, EveryMessageGetsAUniqueMessageId)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        MailMessage message = FixedMessage();
        message.SetMessageId("");
        const std::string text = ComposeMessage(message, kTick);
        const std::string id = HeaderValue(text, "Message-ID");
        std::string domain;
        ASSERT_TRUE(IsMessageId(id, &domain)) << text;
        EXPECT_EQ(domain, "example.com");
        EXPECT_TRUE(seen.insert(id).second) << id;
        // Between X-Priority and MIME-Version, where a given one stands.
        EXPECT_NE(text.find("X-Priority: 3 (Normal)\r\nMessage-ID: " + id + "\r\nMIME-Version: 1.0"),
                  std::string::npos)
            << text;
        // Composing the same message again keeps its identifier.
        EXPECT_EQ(HeaderValue(ComposeMessage(message, kTick), "Message-ID"), id);
    }

    // Without a usable sender domain this computer's name stands in.
    for (const char* sender : {"", "ann", "ann@", "ann@localhost", "ann@bad_domain.org", "ann@.org"}) {
        MailMessage message = FixedMessage();
        message.SetMessageId("");
        message.SetSender({"Ann", sender});
        // MessageIdDomain yields nothing usable for each of these senders. The generated
        // identifier must still parse, with a non-empty domain other than the one in the fixed
        // sender.
        const std::string id = HeaderValue(ComposeMessage(message, kTick), "Message-ID");
        std::string domain;
        EXPECT_TRUE(IsMessageId(id, &domain)) << sender << ": " << id;
        EXPECT_FALSE(domain.empty()) << sender;
        EXPECT_NE(domain, "example.com");
    }
    // MessageIdDomain keeps the case of the domain and takes the text after the last @. It returns
    // an empty string for localhost and for a domain containing a space.
    EXPECT_EQ(MessageIdDomain("Ann@Mail.Example.org"), "Mail.Example.org");
    EXPECT_EQ(MessageIdDomain("a@b@example.org"), "example.org");
    EXPECT_EQ(MessageIdDomain("ann@localhost"), "");
    EXPECT_EQ(MessageIdDomain("ann@exa mple.org"), "");
}

// Each case sets TZ and calls tzset so that the C library reads it again. POSIX TZ strings count
// hours west of UTC, so EST5 is -500 and IST-5:30 is +530. A default-constructed MailMessage picks
// up the current local offset.
TEST(ComposeMessageTest, LocalZoneComesFromTheSystem)
{
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer returned by getenv. The
    // original value, or its absence, is restored at the end so that later tests see the same
    // zone.
    std::string saved = old ? old : "";
    struct Case {
        const char* tz;
        int offset;
    } cases[] = {{"EST5", -500}, {"UTC0", 0}, {"IST-5:30", 530}};
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(LocalTimeZoneOffset(std::time(nullptr)), c.offset) << c.tz;
        EXPECT_EQ(MailMessage().TimeZoneOffset(), c.offset) << c.tz;
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// The cases bracket a share of printable bytes, with CR and LF counted as printable. At 89 % the
// choice is base64. At 95 % it is 8bit, or quoted-printable when a terminated line exceeds 76
// characters. Pure ASCII, including the empty string, is 7bit.
TEST(EncodeContentTest, ChoosesTheEncodingFromTheContent)
{
    std::string longLine(80, 'a');
    // 95 printable bytes and 5 control bytes, with no line end: 95 % printable and no line to
    // measure, so the result is 8bit.
    std::string mostlyText = std::string(95, 'x') + std::string(5, '\x01');
    struct Case {
        std::string input;
        const char* name;
    } cases[] = {
        {"", "7bit"},
        {"plain text\r\n", "7bit"},
        {"caf\xC3\xA9 is ready for you\r\n", "8bit"},
        {longLine + "\r\n", "quoted-printable"},
        {longLine, "7bit"},  // an unterminated last line is not counted
        {std::string(15, 'x') + "\xFF\xFE\r\n", "base64"},  // 17 of 19 printable: 89 %
        {mostlyText, "8bit"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeContent(kMailEncodingAuto, c.input).encodingName, c.name) << c.input;

    // 95 % printable with one 80-character line: quoted-printable.
    std::string body = std::string(80, 'b') + "\r\n" + std::string(80, 'c') + "\r\n";
    // 173 bytes in total, of which 164 are printable when CR and LF are counted, which is about 95
    // %. The two 80-character terminated lines then push the choice to quoted-printable.
    body += std::string(9, '\x02');
    EXPECT_EQ(ChooseEncoding(body), kMailEncodingQuotedPrintable);
}

TEST(EncodeContentTest, WrapsAt76AtBreakCharacters)
{
    std::string hundred(100, 'x');
    // With no break character anywhere, a 100-character line is cut hard after 76 characters and
    // the remaining 24 move to a new line.
    EXPECT_EQ(WrapAt76(hundred + "\r\n"), std::string(76, 'x') + "\r\n" + std::string(24, 'x') +
                                              "\r\n");

    // A blank as the 76th character closes the first line.
    std::string words = std::string(75, 'a') + " " + std::string(10, 'b');
    EXPECT_EQ(WrapAt76(words), std::string(75, 'a') + " \r\n" + std::string(10, 'b'));

    // Otherwise the nearest break character before it.
    words = std::string(60, 'a') + "-" + std::string(30, 'b') + "\r\n";
    EXPECT_EQ(WrapAt76(words), std::string(60, 'a') + "-\r\n" + std::string(30, 'b') + "\r\n");

    // A break character only after the 76th is no reason to shred the line.
    words = std::string(90, 'a') + " b\r\n";
    EXPECT_EQ(WrapAt76(words), std::string(76, 'a') + "\r\n" + std::string(14, 'a') + " b\r\n");

    // Lone CR and lone LF end lines too; what goes out has CR LF only.
    EXPECT_EQ(WrapAt76("one\rtwo\nthree\r\n"), "one\r\ntwo\r\nthree\r\n");

    // 7bit turns bytes from 0x7F up into '?'.
    EXPECT_EQ(EncodeContent(kMailEncoding7bit, "a\x7F\xC3\xA9\r\n").text, "a???\r\n");
}

TEST(EncodeContentTest, QuotedPrintable)
{
    // '=' becomes =3D and each byte of the two-byte character is escaped separately. A blank
    // inside a line stays as it is.
    EXPECT_EQ(EncodeQuotedPrintable("a=b \xC3\xA9\r\n"), "a=3Db =C3=A9\r\n");
    // Trailing blanks and tabs are escaped.
    EXPECT_EQ(EncodeQuotedPrintable("end \r\ntab\t\r\n"), "end=20\r\ntab=09\r\n");

    // Soft breaks after 75 characters, never inside an escape group.
    std::string line(80, 'q');
    // 75 characters plus the soft-break '=' fill the 76-column limit. The remaining 5 characters
    // start the next line.
    EXPECT_EQ(EncodeQuotedPrintable(line + "\r\n"),
              std::string(75, 'q') + "=\r\n" + std::string(5, 'q') + "\r\n");
    std::string escapeAt74 = std::string(74, 'q') + "=" + std::string(10, 'r');
    // Writing "=3D" after 74 characters would need 77 columns with the soft break, so the break
    // goes before the escape. At 73 the escape would reach 76 and leave no room for the '=', so it
    // moves too.
    EXPECT_EQ(EncodeQuotedPrintable(escapeAt74),
              std::string(74, 'q') + "=\r\n=3D" + std::string(10, 'r'));
    std::string escapeAt73 = std::string(73, 'q') + "=" + std::string(10, 'r');
    EXPECT_EQ(EncodeQuotedPrintable(escapeAt73),
              std::string(73, 'q') + "=\r\n=3D" + std::string(10, 'r'));
    // A 76-character line ending in a blank grows by its escape and is cut.
    std::string blankEnd = std::string(75, 's') + " ";
    EXPECT_EQ(EncodeQuotedPrintable(blankEnd), std::string(75, 's') + "=\r\n=20");

    // Every encoded line stays within 76 characters and decodes back.
    std::string mixed;
    // 300 characters with every third one '=': 100 escapes of 3 bytes each force several soft
    // breaks, which the loop below undoes by hand.
    for (int i = 0; i < 300; ++i)
        mixed += static_cast<char>(i % 3 == 0 ? '=' : 'a' + i % 26);
    std::string encoded = EncodeQuotedPrintable(mixed + "\r\n");
    std::string decoded;
    std::size_t lineStart = 0;
    for (std::size_t pos = encoded.find("\r\n"); pos != std::string::npos;
         pos = encoded.find("\r\n", lineStart)) {
        std::string physical = encoded.substr(lineStart, pos - lineStart);
        EXPECT_LE(physical.size(), 76u);
        // A trailing '=' marks a soft break: the next physical line joins this one without a line
        // end. Otherwise CR LF is restored after the line.
        bool soft = !physical.empty() && physical.back() == '=';
        if (soft)
            physical.pop_back();
        for (std::size_t i = 0; i < physical.size(); ++i) {
            if (physical[i] == '=') {
                // An escape is '=' followed by two hex digits. Skipping two extra positions steps
                // over those digits.
                decoded += static_cast<char>(std::stoi(physical.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += physical[i];
            }
        }
        if (!soft)
            decoded += "\r\n";
        lineStart = pos + 2;
    }
    EXPECT_EQ(decoded, mixed + "\r\n");
}

TEST(EncodeContentTest, DotStuffing)
{
    // Line ends are normalized before stuffing, as the lone-LF case shows. Stuffing happens in
    // 7bit, 8bit and quoted-printable alike, and a line of two dots becomes three.
    EXPECT_EQ(EncodeContent(kMailEncoding7bit, "a\r\n.hidden\r\n..\r\n").text,
              "a\r\n..hidden\r\n...\r\n");
    // A dot at the very start and after a lone LF are stuffed as well:
    // either could otherwise end the DATA command early.
    EXPECT_EQ(EncodeContent(kMailEncoding8bit, ".\r\nMAIL FROM:<x>\r\n").text,
              "..\r\nMAIL FROM:<x>\r\n");
    EXPECT_EQ(EncodeContent(kMailEncoding8bit, "a\n.\nb").text, "a\r\n..\r\nb");
    EXPECT_EQ(EncodeContent(kMailEncodingQuotedPrintable, ".x\r\n").text, "..x\r\n");

    // The same stuffing applies to body parts inside a composed message.
    MailMessage message = FixedMessage();
    message.AddBodyPart(TextPart("line\r\n.\r\nafter\r\n"));
    std::string text = ComposeMessage(message, kTick);
    EXPECT_NE(text.find("line\r\n..\r\nafter\r\n"), std::string::npos);
}

TEST(EncodeContentTest, Base64IsWrappedEvery76)
{
    // 120 bytes give 160 Base64 characters, which are split into lines of 76, 76 and 8. The last
    // line has no line end after it.
    std::string bytes(120, '\xAB');
    EncodedContent encoded = EncodeContent(kMailEncodingBase64, bytes);
    EXPECT_EQ(encoded.encodingName, "base64");
    std::string plain = Base64Encode(bytes);
    ASSERT_EQ(plain.size(), 160u);
    EXPECT_EQ(encoded.text, plain.substr(0, 76) + "\r\n" + plain.substr(76, 76) + "\r\n" +
                                plain.substr(152));
}

TEST(Base64Test, RoundTripsAndIgnoresWhitespace)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                 {"Username:", "VXNlcm5hbWU6"}, {"Password:", "UGFzc3dvcmQ6"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.plain);
    }
    EXPECT_EQ(Base64Decode("Zm9v\r\nYm Fy\t"), "foobar");
    EXPECT_EQ(Base64Decode("Zm9vYg"), "foob");  // missing padding
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

} // namespace
