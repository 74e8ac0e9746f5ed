#include "Conversation.h"

#include "Downloads.h"
#include "Requests.h"

#include "hostcontract/HostContract.h"
#include "platform/DdeManBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace lf::fetchwell {

namespace {

bool IsControl(char C)
{
    const auto B = static_cast<unsigned char>(C);
    return B < 0x20 || B == 0x7F;
}

QByteArray Bytes(const std::string& S)
{
    return QByteArray(S.data(), static_cast<qsizetype>(S.size()));
}

} // namespace

bool TRecordFile::Write(std::string_view Data)
{
    while (!Data.empty()) {
        const ssize_t N = ::write(FFd, Data.data(), Data.size());
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            return false;
        Data.remove_prefix(static_cast<std::size_t>(N));
    }
    return true;
}

TConversation::TConversation(TConversationOptions Options, TRecordFile& Record, TDownloads* Downloads)
    : FOptions(std::move(Options))
    , FRecord(Record)
    , FDownloads(Downloads)
{
}

QString TConversation::introspect(const QString&) const
{
    return QStringLiteral("<interface name=\"%1\">"
                          "<method name=\"%2\">"
                          "<arg name=\"item\" type=\"ay\" direction=\"in\"/>"
                          "<arg name=\"reply\" type=\"ay\" direction=\"out\"/>"
                          "</method></interface>")
        .arg(QLatin1String(DdeInterface), QLatin1String(DdeRequestMethod));
}

std::optional<std::string> TConversation::Refusal(std::string_view Item)
{
    if (Item.size() > DdeMaxItemLength)
        return "Request too long";
    const std::optional<THostRequest> Request = ParseHostItem(Item);
    // A control character would break the record's lines.
    if (!Request || std::any_of(Item.begin(), Item.end(), IsControl))
        return "Malformed request";
    return URLFault(Request->URL);
}

bool TConversation::handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection)
{
    if (Message.type() != QDBusMessage::MethodCallMessage
        || Message.interface() != QLatin1String(DdeInterface)
        || Message.member() != QLatin1String(DdeRequestMethod))
        return false;
    const QDBusConnection& Bus = Connection;
    if (Message.signature() != QLatin1String("ay")) {
        Bus.send(Message.createErrorReply(QDBusError::InvalidSignature, QStringLiteral("Request takes ay")));
        return true;
    }
    if (FOptions.NoReply)
        return true;
    const QByteArray Data = Message.arguments().value(0).toByteArray();
    const std::string_view Item(Data.constData(), static_cast<std::size_t>(Data.size()));
    auto Answer = [Message, Bus, Delay = FOptions.ReplyDelayMs](const std::string& Text) mutable {
        const QDBusMessage Reply = Message.createReply(QVariant(Bytes(Text)));
        if (Delay <= 0)
            Bus.send(Reply);
        else
            QTimer::singleShot(
                Delay, QCoreApplication::instance(), [Bus, Reply]() mutable { Bus.send(Reply); });
    };
    if (const std::optional<std::string> Refused = Refusal(Item)) {
        Answer(*Refused);
        return true;
    }
    if (!FOptions.ErrorText.empty()) {
        Answer(FOptions.ErrorText);
        return true;
    }
    const THostRequest Request = *ParseHostItem(Item);
    if (!FDownloads) {
        Answer(FRecord.Write(Request.URL + '\t' + Request.LocalName + '\n') ? std::string()
                                                                            : "Cannot record the request");
        return true;
    }
    // Answered later, when aria2 has answered; the bus goes on delivering meanwhile.
    FDownloads->Take(Request.URL, Request.LocalName, std::move(Answer));
    return true;
}

} // namespace lf::fetchwell
