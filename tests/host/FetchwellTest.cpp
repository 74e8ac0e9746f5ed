// The reference download manager, spoken to as any client would: it answers every
// item, takes only well-formed requests for the schemes it handles, records them in
// order, and keeps serving after bad ones.
#include "HostFixture.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

#include <string>

namespace lf {
namespace {

using test::RawRequest;
using test::TFetchwell;

// The reply's text, or the error's name.
std::string Answer(const QDBusMessage& Reply)
{
    if (Reply.type() == QDBusMessage::ErrorMessage)
        return "error " + Reply.errorName().toStdString();
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.signature() != QLatin1String("ay"))
        return "(no reply of bytes)";
    return Reply.arguments().value(0).toByteArray().toStdString();
}

TEST(Fetchwell, AnswersBadItemsAndKeepsServing)
{
    TFetchwell Manager;
    ASSERT_TRUE(Manager.Offered());
    QByteArray Binary;
    for (int I = 0; I < 512; ++I)
        Binary += static_cast<char>((I * 37) & 0xFF);
    const QByteArray Long = "\"http://h/" + QByteArray(1 << 20, 'x') + "\"";
    const struct {
        QByteArray Item;
        std::string Reply;
    } Cases[] = {
        {"\"http://www.example.com/a.zip\",\"/dl/a.zip\"", ""},
        {"", "Malformed request"},
        {"\"http://h/a", "Malformed request"},
        {"\"http://h/a\",\"/dl/a", "Malformed request"},
        {"\"http://h/a\" \"x\"", "Malformed request"},
        {"http://h/a", "Malformed request"},
        {"\"\"", "No URL"},
        {"\"\",\"/dl/a\"", "No URL"},
        {"\"file:///etc/passwd\"", "Unsupported URL scheme \"file\" (only http, https and ftp)"},
        {"\"javascript:alert(1)\"", "Unsupported URL scheme \"javascript\" (only http, https and ftp)"},
        {"\"www.example.com/a\"", "No URL scheme (only http, https and ftp)"},
        {"\"http:/h/a\"", "No host in URL"},
        {"\"http:///a\"", "No host in URL"},
        {Long, "Request too long"},
        {Binary, "Malformed request"},
        {QByteArray("\"http://h/a\0b\"", 14), "Malformed request"},
        // A line break or TAB would break the record's lines.
        {"\"http://h/a\",\"x\ny\"", "Malformed request"},
        {"\"http://h/a\tb\"", "Malformed request"},
        {"\"HTTPS://H/b\"", ""},
        {"\"ftp://h/c\",\"na\"me\"", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Item.left(80).toStdString());
        EXPECT_EQ(Answer(RawRequest(C.Item)), C.Reply);
    }
    EXPECT_EQ(Answer(RawRequest("\"http://h/a\"", QStringLiteral("s"))),
        "error org.freedesktop.DBus.Error.InvalidSignature");
    EXPECT_TRUE(Manager.Running());
    EXPECT_EQ(Answer(RawRequest("\"http://h/last\"")), "");
    EXPECT_EQ(Manager.Recorded(),
        "http://www.example.com/a.zip\t/dl/a.zip\n"
        "HTTPS://H/b\t\n"
        "ftp://h/c\tna\"me\n"
        "http://h/last\t\n");
}

} // namespace
} // namespace lf
