#pragma once
// A mail message held as addresses, subject, body parts, attachments and
// extra headers, and its composition into the text the SMTP client sends
// after DATA (everything but the final "\r\n.\r\n", which the client adds).
//
// Header values built from names, addresses and the subject are cleaned
// before they are written: line breaks and other control characters never
// reach the header block (they could forge headers), double quotes in a
// display name are escaped, and names or subjects with non-ASCII characters
// are written as RFC 2047 encoded words.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MailAddress {
    std::string name;     // display name, may be empty
    std::string address;  // "ann@example.com", may be empty
};

// Content transfer encodings; 0 lets EncodeContent choose from the content.
enum : int {
    kMailEncodingAuto = 0,
    kMailEncoding7bit = 1,
    kMailEncoding8bit = 2,
    kMailEncodingQuotedPrintable = 3,
    kMailEncodingBase64 = 4,
};

// Kinds of a multipart message; 0 lets ComposeMessage choose.
enum : int {
    kMultipartAutomatic = 0,
    kMultipartMixed = 1,
    kMultipartAlternative = 2,
    kMultipartRelated = 3,
};

struct MailBodyPart {
    std::string contentType;  // "text/plain"
    std::string charset;      // used only for "text/" types
    std::string contentId;    // may be empty
    int encoding = kMailEncodingAuto;
    std::string text;
};

struct MailAttachment {
    std::string contentType;  // empty: looked up from the name's extension
    std::string charset;
    std::string contentId;
    int encoding = kMailEncodingAuto;
    std::string filePath;
    std::string displayName;  // empty: the file name of filePath
    bool isInline = false;    // false gives "attachment", true "inline"
};

class MailMessage {
public:
    // Takes the creation time (local time now) and the time-zone offset in
    // force at that moment.
    MailMessage();

    void SetSender(MailAddress sender) { m_sender = std::move(sender); }
    const MailAddress& Sender() const { return m_sender; }
    void SetRecipient(MailAddress recipient) { m_recipient = std::move(recipient); }
    const MailAddress& Recipient() const { return m_recipient; }
    void SetSubject(std::string subject) { m_subject = std::move(subject); }
    const std::string& Subject() const { return m_subject; }

    void AddBodyPart(MailBodyPart part) { m_bodyParts.push_back(std::move(part)); }
    const std::vector<MailBodyPart>& BodyParts() const { return m_bodyParts; }
    void AddTo(MailAddress address) { m_toList.push_back(std::move(address)); }
    const std::vector<MailAddress>& ToList() const { return m_toList; }
    // Blind copies receive the mail but appear in no header.
    void AddBcc(MailAddress address) { m_bccList.push_back(std::move(address)); }
    const std::vector<MailAddress>& BccList() const { return m_bccList; }
    void AddAttachment(MailAttachment attachment) { m_attachments.push_back(std::move(attachment)); }
    const std::vector<MailAttachment>& Attachments() const { return m_attachments; }

    // Without the angle brackets. Empty: ComposeMessage makes one.
    void SetMessageId(std::string id) { m_messageId = std::move(id); }
    const std::string& MessageId() const { return m_messageId; }
    // One of the kMultipart values. ComposeMessage stores its choice here.
    void SetMultipartKind(int kind) { m_multipartKind = kind; }
    int MultipartKind() const { return m_multipartKind; }

    // Header list, written in reverse order by ComposeMessage. Names compare
    // exactly. SetHeader removes a header of that name and appends the new
    // one; AddHeaderIfAbsent appends only when the name is not there yet.
    // Values lose their line breaks and control characters.
    void SetHeader(const std::string& name, const std::string& value);
    void AddHeaderIfAbsent(const std::string& name, const std::string& value);
    void RemoveHeader(const std::string& name);
    bool HasHeader(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return m_headers; }

    // The local date and time written into the Date header, and the zone
    // as ±HHMM (hours × 100 + minutes east of UTC). Tests set both.
    void SetCreationTime(const std::tm& localTime) { m_creationTime = localTime; }
    const std::tm& CreationTime() const { return m_creationTime; }
    void SetTimeZoneOffset(int offset) { m_timeZoneOffset = offset; }
    int TimeZoneOffset() const { return m_timeZoneOffset; }

private:
    friend std::string ComposeMessage(MailMessage& message, std::uint32_t tickCount);
    // Appends a header whose value is already in its final form (folded
    // Content-Type values keep their line breaks).
    void AppendRawHeader(const std::string& name, const std::string& value);

    MailAddress m_sender;
    MailAddress m_recipient;
    std::string m_subject;
    std::vector<MailBodyPart> m_bodyParts;
    std::vector<MailAddress> m_toList;
    std::vector<MailAddress> m_bccList;
    std::vector<MailAttachment> m_attachments;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::tm m_creationTime{};
    int m_multipartKind = kMultipartAutomatic;
    std::string m_messageId;
    int m_timeZoneOffset = 0;
};

// The complete message text. Replaces the Content-Type, MIME-Version,
// Message-ID, Date, Subject, To and From headers and stores the chosen
// multipart kind, so compose a message once per send. A message without a
// message ID gets a new unique one (MakeMessageId), kept in the message.
// Boundaries carry the system tick count; the second form takes it from the
// caller (tests).
std::string ComposeMessage(MailMessage& message);
std::string ComposeMessage(MailMessage& message, std::uint32_t tickCount);

struct EncodedContent {
    std::string text;          // wrapped and dot-stuffed
    std::string encodingName;  // "7bit", "8bit", "quoted-printable", "base64"
};

// Encodes `bytes` with `encoding` (kMailEncodingAuto chooses from the
// content). A line starting with '.' is sent as "..", the first line
// included, so no body text can end the DATA command early.
EncodedContent EncodeContent(int encoding, std::string_view bytes);

// The encoding kMailEncodingAuto chooses for `bytes`.
int ChooseEncoding(std::string_view bytes);

// Building blocks, exposed for tests.
std::string WrapAt76(std::string_view text);
std::string EncodeQuotedPrintable(std::string_view bytes);
std::string DotStuff(std::string text);

// "Sat, 5 Dec 2026 09:05:07 -0500" for the Date header: the hour always has
// two digits, as RFC 5322 asks.
std::string FormatMailDate(const std::tm& localTime, int timeZoneOffset);
// ±HHMM from a bias in minutes west of UTC (the system's time-zone bias).
int TimeZoneOffsetFromBias(int biasMinutes);
// ±HHMM in force at `when` on this computer.
int LocalTimeZoneOffset(std::time_t when);

// Header text helpers: a display name and address as written in To and
// From ("\"Ann\" <ann@example.com>"); a free text such as the subject.
std::string FormatHeaderAddress(const MailAddress& address);
std::string FormatHeaderText(std::string_view text);
// The address without blanks, angle brackets, line breaks or control
// characters (what may go between '<' and '>').
std::string CleanMailAddress(std::string_view address);
